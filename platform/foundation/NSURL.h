#pragma once

#include "NSObject.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// An immutable URL, as the phone platform's URL object: formed from text that must be a
// well-formed URI reference by RFC 2396 (with RFC 2732's bracketed IPv6 hosts), optionally
// resolved against a base URL (RFC 3986), and taken apart into its components.
//
// Text is refused (no URL) when it is empty, holds a character a URI may not carry (space,
// control and non-ASCII characters, " < > \ ^ ` { | }, a second "#", brackets outside the host),
// has a "%" without two hexadecimal digits, starts with something that is neither a scheme nor a
// relative path (":x", "1a:x"), or has a port that is not a number up to 65535.
class NSURL : public NSObject {
public:
    // URLWithString: none when the text is not a well-formed URL. Absent text raises an
    // NSException named NSInvalidArgumentException, as the platform does.
    static std::shared_ptr<NSURL> URLWithString(std::optional<std::string_view> text);

    // URLWithString:relativeToURL: the text as a reference resolved against the base (RFC 3986,
    // with dot segments removed), as a new absolute URL. Without a base this is URLWithString.
    static std::shared_ptr<NSURL> URLWithString(std::optional<std::string_view> text,
                                                const std::shared_ptr<const NSURL>& base);

    // fileURLWithPath: a "file" URL for a file-system path, escaped as a path; a relative path is
    // taken from the current directory.
    static std::shared_ptr<NSURL> fileURLWithPath(std::string_view path);

    std::string className() const override { return "NSURL"; }

    // The whole URL as text (for a URL formed against a base, the resolved text).
    const std::string& absoluteString() const { return absoluteString_; }
    const std::string& description() const { return absoluteString_; }

    // The components as written in the text, with no escapes decoded and no case changed. Each
    // is none when the URL has no such part; query and fragment are present but empty when the
    // text has "?" or "#" with nothing after it.
    const std::optional<std::string>& scheme() const { return scheme_; }
    const std::optional<std::string>& user() const { return user_; }
    const std::optional<std::string>& password() const { return password_; }
    // The host name; an IPv6 literal without its brackets. None when there is no authority or
    // its host is empty ("file:///x").
    const std::optional<std::string>& host() const { return host_; }
    std::optional<int> port() const { return port_; }
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }

    // The path as the platform's `path` gives it: percent-escapes decoded as UTF-8 and a trailing
    // "/" removed (the root "/" stays). Empty when the URL has no path; none when the escapes do
    // not decode to UTF-8 text.
    std::optional<std::string> path() const;
    // The path exactly as written.
    const std::string& percentEncodedPath() const { return path_; }

    // True when the scheme is "file" in any case.
    bool isFileURL() const;

    // The five parts of a URI reference, as the parser and the resolution work on them.
    struct Components;

private:
    NSURL() = default;
    static std::shared_ptr<NSURL> fromComponents(const Components& parts);

    std::string absoluteString_;
    std::optional<std::string> scheme_;
    std::optional<std::string> user_;
    std::optional<std::string> password_;
    std::optional<std::string> host_;
    std::optional<int> port_;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
    std::optional<std::string> authority_;
};
