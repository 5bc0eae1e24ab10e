#pragma once

#include <string_view>

// Writes the line and a line feed to standard error in one write when it can, retrying short and
// interrupted writes, so that lines of the log and the debug channel never interleave mid-line.
void writeLineToStandardError(std::string_view line);
