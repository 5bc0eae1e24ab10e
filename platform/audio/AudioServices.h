#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

class NSURL;

// System sounds, as the phone's audio toolbox offers them: a short sound file is made into a
// system sound once and can then be played any number of times. Playing returns at once; the
// sound plays on the process's mixer as a new voice, over whatever is already playing.
//
// A file that is missing or does not decode gives no system sound (an error status, identifier
// 0), and playing identifier 0 or any unknown one is silence.

using SystemSoundID = std::uint32_t;
using OSStatus = std::int32_t;

constexpr OSStatus kAudioServicesNoError = 0;
// An argument that cannot be used: no place for the identifier, a URL that is not a file URL.
constexpr OSStatus kAudio_ParamError = -50;
// The file is missing or cannot be decoded.
constexpr OSStatus kAudioServicesSystemSoundUnspecifiedError = -1500;
// An identifier that names no system sound.
constexpr OSStatus kAudioServicesBadSpecifierError = 0x73706563; // 'spec'

// AudioServicesCreateSystemSoundID: the system sound of the file at a file URL (or a path).
OSStatus AudioServicesCreateSystemSoundID(const std::shared_ptr<const NSURL>& fileURL,
                                          SystemSoundID* outSystemSoundID);
OSStatus AudioServicesCreateSystemSoundID(std::string_view path, SystemSoundID* outSystemSoundID);

// AudioServicesPlaySystemSound: starts the sound, stamped with the shared clock's time.
void AudioServicesPlaySystemSound(SystemSoundID systemSoundID);

// AudioServicesDisposeSystemSoundID.
OSStatus AudioServicesDisposeSystemSoundID(SystemSoundID systemSoundID);
