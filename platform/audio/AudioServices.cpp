#include "AudioServices.h"

#include "platform/audio/Mixer.h"
#include "platform/audio/SystemSoundRegistry.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Debug.h"
#include "platform/foundation/NSURL.h"

#include <string>
#include <variant>

OSStatus AudioServicesCreateSystemSoundID(const std::shared_ptr<const NSURL>& fileURL,
                                          SystemSoundID* outSystemSoundID) {
    if (outSystemSoundID)
        *outSystemSoundID = 0;
    if (!outSystemSoundID || !fileURL || !fileURL->isFileURL()) {
        Debug::log("audio: no system sound from " +
                   (fileURL ? fileURL->absoluteString() : std::string("no URL")) + ": not a file URL");
        return kAudio_ParamError;
    }
    std::optional<std::string> path = fileURL->path();
    if (!path || path->empty()) {
        Debug::log("audio: no system sound from " + fileURL->absoluteString() + ": no path");
        return kAudio_ParamError;
    }
    return AudioServicesCreateSystemSoundID(*path, outSystemSoundID);
}

OSStatus AudioServicesCreateSystemSoundID(std::string_view path, SystemSoundID* outSystemSoundID) {
    if (!outSystemSoundID)
        return kAudio_ParamError;
    *outSystemSoundID = 0;
    if (path.empty() || path.find('\0') != std::string_view::npos)
        return kAudio_ParamError;
    auto created = SystemSoundRegistry::shared().create(std::string(path));
    if (auto* problem = std::get_if<std::string>(&created)) {
        Debug::log("audio: no system sound from " + std::string(path) + ": " + *problem);
        return kAudioServicesSystemSoundUnspecifiedError;
    }
    *outSystemSoundID = std::get<SystemSoundRegistry::Identifier>(created);
    return kAudioServicesNoError;
}

void AudioServicesPlaySystemSound(SystemSoundID systemSoundID) {
    if (auto clip = SystemSoundRegistry::shared().clip(systemSoundID))
        Mixer::shared()->play(std::move(clip), Clock::shared().now());
}

OSStatus AudioServicesDisposeSystemSoundID(SystemSoundID systemSoundID) {
    return SystemSoundRegistry::shared().dispose(systemSoundID) ? kAudioServicesNoError
                                                                : kAudioServicesBadSpecifierError;
}
