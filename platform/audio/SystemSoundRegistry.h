#pragma once

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioFormat.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

// The system sounds behind their identifiers: each identifier names a clip decoded once from its
// file.
//
// The soundboard creates a system sound on every tap and never disposes of it, so creating one for
// a file that already has one (and has not changed since: same size and modification time) gives
// back the same identifier with one more reference instead of decoding again; disposing drops one
// reference. The table stays as small as the set of files played, and a tap after the first costs
// no decoding.
class SystemSoundRegistry {
public:
    using Identifier = std::uint32_t;

    explicit SystemSoundRegistry(const AudioFormat& format);
    // The process's table, decoding into the shared mixer's format.
    static SystemSoundRegistry& shared();

    // The identifier (never 0) of the sound in the file, or why there is none.
    std::variant<Identifier, std::string> create(const std::string& path);
    // The clip of an identifier; none for 0, unknown and disposed identifiers.
    std::shared_ptr<const AudioClip> clip(Identifier identifier) const;
    // False for an identifier that is not in the table.
    bool dispose(Identifier identifier);

private:
    struct Sound {
        std::shared_ptr<const AudioClip> clip;
        std::string path;
        std::uintmax_t size = 0;
        std::int64_t modified = 0;
        std::uint64_t references = 0;
    };

    AudioFormat format_;
    mutable std::mutex mutex_;
    std::map<Identifier, Sound> sounds_;
    std::map<std::string, Identifier> byPath_;
    Identifier nextIdentifier_ = 1;
};
