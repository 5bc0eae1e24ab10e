#pragma once

#include "platform/foundation/Value.h"

#include <string>
#include <string_view>

// A fresh directory under the system's temporary directory, removed with everything in it.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string readWholeFile(const std::string& path);
Bytes bytesOf(std::string_view text);

// Path of a file in the source tree (test fixtures) or the shared data beside the checkout.
inline std::string sourcePath(std::string_view relative) {
    return std::string(CLATTERBOX_SOURCE_DIR) + "/" + std::string(relative);
}
