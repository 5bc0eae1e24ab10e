#pragma once

#include <string>
#include <string_view>

// The alerts' titles are formats that come from downloaded translations ("Call %@?" may arrive as
// "%@ anrufen?"), so a format is outside text: only "%@" is a placeholder, and each one becomes the
// argument. Every other "%" sequence ("%s", "%d", "%n", "%1$@", "%%") stays in the title as it is
// written, so no translation can make the title read arguments that are not there.
std::string stringWithObjectFormat(std::string_view format, std::string_view argument);

// The localizer's translation of `key` used as such a format.
std::string localizedStringWithFormat(const std::string& key, std::string_view argument);
