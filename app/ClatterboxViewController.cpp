#include "ClatterboxViewController.h"

#include "platform/audio/AudioServices.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSURL.h"

namespace {

struct SoundAction {
    const char* name;
    void (ClatterboxViewController::*play)();
    const char* key;
};

const SoundAction soundActions[ClatterboxViewController::kSoundCount] = {
    {"sound1", &ClatterboxViewController::sound1, "1"},
    {"sound2", &ClatterboxViewController::sound2, "2"},
    {"sound3", &ClatterboxViewController::sound3, "3"},
    {"sound4", &ClatterboxViewController::sound4, "4"},
    {"sound5", &ClatterboxViewController::sound5, "5"},
    {"sound6", &ClatterboxViewController::sound6, "6"},
    {"sound7", &ClatterboxViewController::sound7, "7"},
    {"sound8", &ClatterboxViewController::sound8, "8"},
    {"sound9", &ClatterboxViewController::sound9, "9"},
    {"sound10", &ClatterboxViewController::sound10, "0"},
    {"sound11", &ClatterboxViewController::sound11, "q"},
    {"sound12", &ClatterboxViewController::sound12, "w"},
    {"sound13", &ClatterboxViewController::sound13, "e"},
    {"sound14", &ClatterboxViewController::sound14, "r"},
    {"sound15", &ClatterboxViewController::sound15, "t"},
    {"sound16", &ClatterboxViewController::sound16, "y"},
    {"sound17", &ClatterboxViewController::sound17, "u"},
    {"sound18", &ClatterboxViewController::sound18, "i"},
    {"sound19", &ClatterboxViewController::sound19, "o"},
    {"sound20", &ClatterboxViewController::sound20, "p"},
    {"sound21", &ClatterboxViewController::sound21, "a"},
    {"sound22", &ClatterboxViewController::sound22, "s"},
};

const SoundAction* actionNamed(std::string_view name) {
    for (const SoundAction& action : soundActions)
        if (name == action.name)
            return &action;
    return nullptr;
}

} // namespace

void ClatterboxViewController::sound1() {
    playSound("yehaw");
}
void ClatterboxViewController::sound2() {
    playSound("train");
}
void ClatterboxViewController::sound3() {
    playSound("toilet");
}
void ClatterboxViewController::sound4() {
    playSound("boing");
}
void ClatterboxViewController::sound5() {
    playSound("cartoon");
}
void ClatterboxViewController::sound6() {
    playSound("applaus");
}
void ClatterboxViewController::sound7() {
    playSound("blip");
}
void ClatterboxViewController::sound8() {
    playSound("boom");
}
void ClatterboxViewController::sound9() {
    playSound("cartoonrun");
}
void ClatterboxViewController::sound10() {
    playSound("chirps");
}
void ClatterboxViewController::sound11() {
    playSound("fart");
}
void ClatterboxViewController::sound12() {
    playSound("floop");
}
void ClatterboxViewController::sound13() {
    playSound("fox");
}
void ClatterboxViewController::sound14() {
    playSound("glass");
}
void ClatterboxViewController::sound15() {
    playSound("gong");
}
void ClatterboxViewController::sound16() {
    playSound("gunshots");
}
void ClatterboxViewController::sound17() {
    playSound("hallelujah");
}
void ClatterboxViewController::sound18() {
    playSound("intel");
}
void ClatterboxViewController::sound19() {
    playSound("lightsaber");
}
void ClatterboxViewController::sound20() {
    playSound("ooo");
}
void ClatterboxViewController::sound21() {
    playSound("siren");
}
void ClatterboxViewController::sound22() {
    playSound("rooster");
}

void ClatterboxViewController::playSound(const char* resourceName) {
    auto path = NSBundle::mainBundle()->pathForResource(resourceName, "wav");
    if (!path)
        return;
    // Each tap makes its system sound again and never disposes of it: the audio layer hands back
    // the one it already decoded for the file, and every play is a voice of its own, so taps
    // overlap instead of cutting each other off.
    SystemSoundID soundID = 0;
    if (AudioServicesCreateSystemSoundID(NSURL::fileURLWithPath(*path), &soundID) != kAudioServicesNoError)
        return;
    AudioServicesPlaySystemSound(soundID);
}

bool ClatterboxViewController::hasAction(const std::string& name) const {
    return actionNamed(name) != nullptr;
}

bool ClatterboxViewController::performAction(const std::string& name) {
    const SoundAction* action = actionNamed(name);
    if (!action)
        return false;
    (this->*action->play)();
    return true;
}

bool ClatterboxViewController::keyPressed(const std::string& key) {
    auto action = actionForKey(key);
    return action && performAction(*action);
}

std::optional<std::string> ClatterboxViewController::actionForKey(std::string_view key) {
    for (const SoundAction& action : soundActions)
        if (key == action.key)
            return action.name;
    return std::nullopt;
}
