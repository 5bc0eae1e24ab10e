#pragma once

#include <optional>
#include <string>
#include <string_view>

// The text encodings that percent-escapes are made in and read back in: ASCII, where a character
// outside the 7-bit range cannot be represented, and UTF-8, where each byte of a character's
// encoding becomes one escape.
enum class PercentEscapeEncoding { ASCII, UTF8 };

// True for the characters a URI may carry as they stand (RFC 2396): letters, digits and
// - _ . ! ~ * ' ( ) ; / ? : @ & = + $ ,
bool isURILegalCharacter(unsigned char c);

// stringByAddingPercentEscapesUsingEncoding: every byte of the text in the given encoding that is
// not URI-legal becomes "%" and two upper-case hexadecimal digits. Reserved characters ("&", "=",
// "/", "?", ...) stay as they are, so the result is safe inside a URL but not inside one query
// value. "%" and "#" are escaped. None when the text cannot be represented in the encoding (a
// non-ASCII character for ASCII; text that is not well-formed UTF-8, lone surrogates included,
// for UTF-8).
std::optional<std::string> stringByAddingPercentEscapes(std::string_view text,
                                                        PercentEscapeEncoding encoding);

// stringByReplacingPercentEscapesUsingEncoding: every "%" with two hexadecimal digits becomes the
// byte they spell; each run of consecutive escapes must decode to text in the encoding. "+" stays
// "+", and characters that were not escaped are kept as they are. None when a "%" is not followed
// by two hexadecimal digits or a run of escapes is not valid in the encoding.
std::optional<std::string> stringByReplacingPercentEscapes(std::string_view text,
                                                           PercentEscapeEncoding encoding);
