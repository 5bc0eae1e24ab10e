#pragma once

#include "adnet/AdRecorder.h"

#include <string>
#include <string_view>
#include <vector>

// The records as a plain HTML page for people. Everything shown came from outside, so every
// value is escaped (& < > " ') after being repaired to UTF-8; the page runs no script.
class RecordsPage {
public:
    static std::string render(const std::vector<AdRecorder::Record>& records);
    static std::string escaped(std::string_view text);
};
