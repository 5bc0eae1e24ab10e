#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/host/AudioOutput.h"
#include "platform/host/Compositor.h"
#include "platform/host/HostOptions.h"
#include "platform/host/HostScene.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// What runs the app: shows its screen somewhere (a window, PNG files), feeds it input (mouse and
// keyboard, a script) and answers its openURL. The desktop and headless hosts share this base and
// the compositor; the app's main makes one with create() and calls run().
class Host {
public:
    virtual ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The host the options ask for, playing the script they name: the desktop host, or the
    // headless one when asked for or when there is no display (said on standard error and on the
    // debug channel, in one line). A script that cannot be read or parsed gives its error.
    static std::variant<std::unique_ptr<Host>, std::string> create(const HostOptions& options,
                                                                   std::shared_ptr<HostScene> scene);

    // "desktop" or "headless".
    virtual std::string name() const = 0;
    // Runs the main run loop until the app quits (window closed, the script's end); the process's
    // exit status: 0, or 1 when a file that was asked for could not be written.
    virtual int run() = 0;
    virtual void quit() = 0;

    Compositor& compositor() { return *compositor_; }
    const std::shared_ptr<HostScene>& scene() const { return scene_; }
    std::uint64_t framesDrawn() const { return compositor_->framesDrawn(); }

    // Brings the scene to the clock's time, draws the screen if it changed and writes it as a PNG
    // file of that name in the output directory (made if missing); a name with a '/' (or "..") is
    // refused. Says on standard output where
    // it wrote; on failure says so on standard error. The path written, or none.
    std::optional<std::string> writeScreenshot(const std::string& fileName);
    const std::vector<std::string>& writtenFiles() const { return writtenFiles_; }
    const std::string& outputDirectory() const { return outputDirectory_; }

    // Every URL the app asked to open, in order. A tel: URL is confirmed with the user first
    // (HostScene::confirmCall) and handed over only if they agree; openURL answers true for it,
    // or false when it is dropped because a confirmation is up already.
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }

    // Sound output; none plays nothing. create() gives the desktop host the audio device and the
    // headless one a WAV file in the output directory; run() starts it, pulling from the shared
    // mixer, and stops it at the end. A device is looked at every kAudioRetryInterval seconds
    // while the host runs: one that could not start is tried again, so a sound server that starts
    // after the app is used from the next try on, and one that went away is stopped and tried
    // again at once (another device may be there) and then at every look.
    static constexpr double kAudioRetryInterval = 2;
    void setAudioOutput(std::shared_ptr<AudioOutput> output) { audioOutput_ = std::move(output); }
    const std::shared_ptr<AudioOutput>& audioOutput() const { return audioOutput_; }

protected:
    Host(std::shared_ptr<HostScene> scene, double scale, std::string outputDirectory);

    // Draws a frame if anything changed; true when one was drawn.
    bool drawFrameIfChanged();
    // Shows the screen at another scale from the next frame on: the compositor draws at it, and
    // the main screen takes it, so that pictures of views and web pages are drawn at it too.
    void setScreenScale(CGFloat scale);
    // Starts the audio output on the shared mixer. One that cannot play is said on standard error in
    // one line ("no audio device (...), silent", or the file that cannot be written, which fails the
    // run) and the run goes on silent; a device is tried again on a run-loop timer.
    void startAudio();
    // Stops it, or its tries; a file it wrote is said on standard output and listed with the
    // screenshots.
    void stopAudio();
    // What this host does with a URL the app asked to open, after it has been recorded.
    virtual bool handOver(const std::string& url) = 0;
    bool failed() const { return failed_; }

private:
    bool startAudioOutput(std::string& whyNot);
    void watchAudio();
    bool retryAudio();

    std::shared_ptr<HostScene> scene_;
    std::unique_ptr<Compositor> compositor_;
    // The main screen's scale before this host set it, given back when the host goes.
    CGFloat screenScaleBefore_;
    std::string outputDirectory_;
    std::vector<std::string> writtenFiles_;
    std::vector<std::string> openedURLs_;
    std::shared_ptr<AudioOutput> audioOutput_;
    bool audioStarted_ = false;
    RunLoop::TimerHandle audioWatchTimer_;
    bool failed_ = false;
    // Lets a pending call confirmation know whether the host is still there.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};
