#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

// The platform log: the system's own plain lines, one per call, on standard error, with no
// time stamp, level or prefix. Diagnostics of the platform and the hosts never go here (see
// Debug.h).
//
// Logged text often carries outside data (organisation names and phone numbers from the ad
// network), so every control character is escaped before writing and no value can start a line
// of its own: line feed, carriage return and tab become \n, \r and \t; other C0 controls, DEL and
// bytes that are not UTF-8 become \xNN; C1 controls, the Unicode line and paragraph separators and
// lone surrogates become \uNNNN. Backslashes are kept as they are, so ordinary lines stay exact.

// Logs the message as it stands (no format processing).
void NSLog(std::string_view message);

// Logs the format with each "%@" replaced by the next object, in order, and "%%" by "%". A "%@"
// without an object left becomes "(null)", as the phone's log shows a nil object.
void NSLog(std::string_view format, std::initializer_list<std::string_view> objects);

// The substitution NSLog does, without logging.
std::string NSLogFormat(std::string_view format, std::initializer_list<std::string_view> objects);

// The escaping NSLog does.
std::string NSLogEscape(std::string_view text);

// Where lines go instead of standard error (tests capture them); each line is handed over escaped
// and without its line end. An empty sink goes back to standard error. Returns the previous sink.
using NSLogSink = std::function<void(const std::string& line)>;
NSLogSink setNSLogSink(NSLogSink sink);
