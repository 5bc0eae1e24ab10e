#pragma once

#include "platform/foundation/Geometry.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Input for the headless host, with the times to give it. One step a line; times in seconds from
// the start of the run, not going backwards; '#' starts a comment (outside quotes); blank lines
// are skipped:
//
//   at 1.5 tap 160 240                  a finger down and up again kTapDuration later
//   at 2 drag 20 300 300 300 0.5        down at (20, 300), moving to (300, 300) over 0.5 s, up
//   at 3 key a                          a key press (names as HostScene::keyDown takes them)
//   at 4 type "hello \"world\""         text for the first responder (escapes \" \\ \n \t)
//   at 5 screenshot home.png            the screen as a PNG file in the output directory
//   at 60 quit                          the end of the run
//
// Points are screen points (0...320, 0...480). Touches are one finger, so a touch may not begin
// before the one before it has ended. Screenshot names are plain file names (letters, digits,
// '.', '-', '_', ending in ".png", not starting with '.'), so a script can write only into the
// output directory. Nothing may follow quit. Bounds keep a script's run finite: times up to
// kMaxTime, drags up to kMaxDragDuration, at most kMaxSteps steps.
//
// Any mistake rejects the whole script with the line number and what is wrong.
class InputScript {
public:
    static constexpr double kTapDuration = 0.05;
    static constexpr double kMaxTime = 86400;
    static constexpr double kMaxDragDuration = 60;
    static constexpr std::size_t kMaxSteps = 10000;
    static constexpr std::size_t kMaxTextLength = 4096;
    static constexpr std::size_t kMaxFileSize = 1 << 20;

    struct Step {
        enum class Kind { Tap, Drag, Key, Type, Screenshot, Quit };
        Kind kind;
        std::size_t line = 0;
        double at = 0;
        CGPoint from;        // tap, drag
        CGPoint to;          // drag
        double duration = 0; // drag; kTapDuration for a tap
        std::string text;    // key name, typed text, screenshot file name
    };

    struct Error {
        std::size_t line = 0; // 0: the file as a whole
        std::string message;
        // "line 3: ..." (or the message alone for line 0).
        std::string description() const;
    };

    static std::variant<InputScript, Error> parse(std::string_view text);
    // Reads and parses the file; a file that cannot be read, or is larger than kMaxFileSize, is an
    // error of line 0.
    static std::variant<InputScript, Error> load(const std::string& path);

    const std::vector<Step>& steps() const { return steps_; }
    // When the last step, touches included, is over; 0 for no steps.
    double endTime() const;
    bool endsWithQuit() const { return !steps_.empty() && steps_.back().kind == Step::Kind::Quit; }
    // Unless the script ends with quit already, adds a quit at endTime() (line 0).
    void appendQuitAtEnd();

private:
    std::vector<Step> steps_;
};
