#pragma once

#include "platform/host/HostKeyResponder.h"
#include "platform/uikit/UINibConnectable.h"
#include "platform/uikit/UIViewController.h"

#include <optional>
#include <string>
#include <string_view>

// The soundboard: 22 buttons, each playing one short sound from the app's resources. The view,
// the buttons and their connections to the actions sound1 ... sound22 come from the interface
// file "ClatterboxViewController".
//
// On the desktop the keyboard plays the sounds too, along the keyboard's top rows: 1 ... 9 and 0
// for sound1 ... sound10, q w e r t y u i o p for sound11 ... sound20, a and s for sound21 and
// sound22. Each button's label starts with its key.
class ClatterboxViewController : public UIViewController, public UINibConnectable, public HostKeyResponder {
public:
    static constexpr int kSoundCount = 22;

    ClatterboxViewController() = default;
    std::string className() const override { return "ClatterboxViewController"; }

    void sound1();
    void sound2();
    void sound3();
    void sound4();
    void sound5();
    void sound6();
    void sound7();
    void sound8();
    void sound9();
    void sound10();
    void sound11();
    void sound12();
    void sound13();
    void sound14();
    void sound15();
    void sound16();
    void sound17();
    void sound18();
    void sound19();
    void sound20();
    void sound21();
    void sound22();

    // Nothing is held that could be given back.
    void viewDidUnload() override {}

    bool hasAction(const std::string& name) const override;
    bool performAction(const std::string& name) override;
    bool keyPressed(const std::string& key) override;

    // The action a key plays ("1" gives "sound1", "s" gives "sound22"); none for other keys.
    static std::optional<std::string> actionForKey(std::string_view key);

private:
    // Plays the resource "<name>.wav" from the main bundle; a missing or unusable file is silence.
    static void playSound(const char* resourceName);
};
