#include "Debug.h"

#include "NSLog.h"
#include "StandardError.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

bool enabledByEnvironment() {
    const char* value = std::getenv("CLATTERBOX_DEBUG");
    return value && *value && std::strcmp(value, "0") != 0;
}

std::atomic<bool>& enabledFlag() {
    static std::atomic<bool> flag(enabledByEnvironment());
    return flag;
}

std::mutex sinkMutex;
Debug::Sink& debugSink() {
    static Debug::Sink sink;
    return sink;
}

} // namespace

bool Debug::enabled() {
    return enabledFlag().load(std::memory_order_relaxed);
}

void Debug::setEnabled(bool enabled) {
    enabledFlag().store(enabled, std::memory_order_relaxed);
}

void Debug::log(std::string_view message) {
    if (!enabled())
        return;
    std::string line = "clatterbox[debug]: " + NSLogEscape(message);
    std::lock_guard lock(sinkMutex);
    if (debugSink()) {
        debugSink()(line);
        return;
    }
    writeLineToStandardError(line);
}

Debug::Sink Debug::setSink(Sink sink) {
    std::lock_guard lock(sinkMutex);
    Sink previous = std::move(debugSink());
    debugSink() = std::move(sink);
    return previous;
}
