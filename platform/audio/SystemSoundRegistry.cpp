#include "SystemSoundRegistry.h"

#include "platform/audio/Mixer.h"

#include <filesystem>
#include <system_error>

SystemSoundRegistry::SystemSoundRegistry(const AudioFormat& format) : format_(format) {}

SystemSoundRegistry& SystemSoundRegistry::shared() {
    static SystemSoundRegistry registry(Mixer::shared()->format());
    return registry;
}

std::variant<SystemSoundRegistry::Identifier, std::string>
SystemSoundRegistry::create(const std::string& path) {
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::canonical(path, error);
    if (error)
        return "no file " + path;
    if (!std::filesystem::is_regular_file(canonical, error))
        return "not a file: " + path;
    std::uintmax_t size = std::filesystem::file_size(canonical, error);
    if (error)
        return "cannot read " + path;
    auto modified = std::filesystem::last_write_time(canonical, error).time_since_epoch().count();
    if (error)
        return "cannot read " + path;
    std::string key = canonical.string();

    {
        std::lock_guard lock(mutex_);
        if (auto known = byPath_.find(key); known != byPath_.end()) {
            Sound& sound = sounds_.at(known->second);
            if (sound.size == size && sound.modified == modified) {
                ++sound.references;
                return known->second;
            }
        }
    }
    // Decoded outside the lock: playing (on any thread) never waits for a decode.
    AudioClip::Result decoded = AudioClip::load(key, format_);
    if (auto* problem = std::get_if<std::string>(&decoded))
        return *problem;

    std::lock_guard lock(mutex_);
    // Identifiers are not reused while their sound is in the table; after 2^32 - 1 of them the
    // count starts again at 1, skipping those still in use.
    while (nextIdentifier_ == 0 || sounds_.count(nextIdentifier_))
        ++nextIdentifier_;
    Identifier identifier = nextIdentifier_++;
    sounds_[identifier] = {std::get<std::shared_ptr<const AudioClip>>(decoded), key, size,
                           static_cast<std::int64_t>(modified), 1};
    byPath_[key] = identifier;
    return identifier;
}

std::shared_ptr<const AudioClip> SystemSoundRegistry::clip(Identifier identifier) const {
    std::lock_guard lock(mutex_);
    auto found = sounds_.find(identifier);
    return found == sounds_.end() ? nullptr : found->second.clip;
}

bool SystemSoundRegistry::dispose(Identifier identifier) {
    std::lock_guard lock(mutex_);
    auto found = sounds_.find(identifier);
    if (found == sounds_.end())
        return false;
    if (--found->second.references == 0) {
        auto byPath = byPath_.find(found->second.path);
        if (byPath != byPath_.end() && byPath->second == identifier)
            byPath_.erase(byPath);
        sounds_.erase(found);
    }
    return true;
}
