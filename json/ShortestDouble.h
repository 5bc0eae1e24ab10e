#pragma once

#include <cstddef>

// Room writeShortestDouble needs at its output: a sign and up to 22 digits, a point and an
// exponent, with slack for the fixed-size copies it makes.
inline constexpr std::size_t kShortestDoubleRoom = 48;

// Writes a finite double as the JSON writer writes it: the shortest text that reads back to the
// same value, with the digits and the notation std::to_chars chooses (the shorter of fixed and
// scientific, fixed on a tie, an integer in fixed notation with its exact digits), but with an
// exponent that has no '+' sign and no leading zeros ("1e21", "5e-324"), as our scanner reads
// it. Returns the end of the text.
char* writeShortestDouble(char* out, double value);
