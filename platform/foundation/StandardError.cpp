#include "StandardError.h"

#include <cerrno>
#include <string>
#include <unistd.h>

void writeLineToStandardError(std::string_view line) {
    std::string buffer(line);
    buffer += '\n';
    const char* p = buffer.data();
    std::size_t left = buffer.size();
    while (left > 0) {
        ssize_t written = ::write(STDERR_FILENO, p, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        p += written;
        left -= static_cast<std::size_t>(written);
    }
}
