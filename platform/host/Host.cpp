#include "Host.h"

#include "platform/audio/Mixer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Debug.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/PNGEncoder.h"
#include "platform/host/CairoCompositor.h"
#include "platform/host/CallConfirmationAlert.h"
#include "platform/host/DesktopHost.h"
#include "platform/host/HeadlessHost.h"
#include "platform/host/InputScript.h"
#include "platform/host/SDLAudioOutput.h"
#include "platform/host/WAVFileOutput.h"
#include "platform/uikit/UIScreen.h"

#include <filesystem>
#include <iostream>
#include <system_error>

Host::Host(std::shared_ptr<HostScene> scene, double scale, std::string outputDirectory)
    : scene_(std::move(scene)), compositor_(std::make_unique<CairoCompositor>(scale)),
      screenScaleBefore_(UIScreen::mainScreen()->scale()),
      outputDirectory_(outputDirectory.empty() ? "." : std::move(outputDirectory)) {
    UIScreen::mainScreen()->setScale(compositor_->scale());
    scene_->setOpenURLHandler([this](const std::string& url) {
        openedURLs_.push_back(url);
        if (!CallConfirmationAlert::isTelephoneURL(url))
            return handOver(url);
        // The number is dialled only once the user says so, if this host is still there then.
        std::weak_ptr<const bool> alive = alive_;
        return scene_->confirmCall(url, [this, alive, url] {
            if (alive.lock())
                handOver(url);
        });
    });
}

Host::~Host() {
    audioWatchTimer_.invalidate();
    scene_->setOpenURLHandler(nullptr);
    UIScreen::mainScreen()->setScale(screenScaleBefore_);
}

void Host::setScreenScale(CGFloat scale) {
    compositor_->setScale(scale);
    UIScreen::mainScreen()->setScale(compositor_->scale());
}

std::variant<std::unique_ptr<Host>, std::string> Host::create(const HostOptions& options,
                                                              std::shared_ptr<HostScene> scene) {
    std::optional<InputScript> script;
    if (options.scriptPath) {
        auto loaded = InputScript::load(*options.scriptPath);
        if (auto* error = std::get_if<InputScript::Error>(&loaded))
            return "script " + *options.scriptPath + ": " + error->description();
        script = std::move(std::get<InputScript>(loaded));
    }
    if (!options.headless) {
        std::string whyNot;
        if (auto desktop =
                DesktopHost::open(scene, {options.scale, script, options.outputDirectory}, whyNot)) {
            desktop->setAudioOutput(std::make_shared<SDLAudioOutput>());
            return std::unique_ptr<Host>(std::move(desktop));
        }
        std::string line = "no display (" + whyNot + "), running headless";
        Debug::log(line);
        std::cerr << "clatterbox: " << NSLogEscape(line) << std::endl;
    }
    HeadlessHost::Configuration configuration;
    configuration.scale = options.scale.value_or(HostOptions::kDefaultScale);
    configuration.outputDirectory = options.outputDirectory;
    configuration.script = std::move(script);
    configuration.virtualClock = options.virtualClock;
    auto headless = std::make_unique<HeadlessHost>(std::move(scene), std::move(configuration));
    // Like screenshots, the sound file stays inside the output directory.
    if (Paths::isPlainFileName(options.audioOutputFileName)) {
        std::error_code error;
        std::filesystem::path path =
            std::filesystem::path(headless->outputDirectory()) / options.audioOutputFileName;
        std::filesystem::path absolute = std::filesystem::absolute(path, error);
        headless->setAudioOutput(std::make_shared<WAVFileOutput>((error ? path : absolute).string()));
    }
    return std::unique_ptr<Host>(std::move(headless));
}

void Host::startAudio() {
    if (!audioOutput_ || audioStarted_)
        return;
    std::string whyNot;
    audioStarted_ = startAudioOutput(whyNot);
    const auto file = audioOutput_->file();
    if (!file)
        audioWatchTimer_ = RunLoop::main().scheduleRepeating(kAudioRetryInterval, [this] { watchAudio(); });
    if (audioStarted_)
        return;
    std::string line;
    if (file) {
        failed_ = true;
        line = "could not write " + *file + " (" + whyNot + "), silent";
    } else {
        line = "no audio device (" + whyNot + "), silent";
    }
    Debug::log(line);
    std::cerr << "clatterbox: " << NSLogEscape(line) << std::endl;
}

bool Host::startAudioOutput(std::string& whyNot) {
    const std::shared_ptr<Mixer>& mixer = Mixer::shared();
    AudioOutput::Format format{mixer->format().sampleRate, mixer->format().channels};
    return audioOutput_->start(
        format,
        [mixer](std::int16_t* samples, std::size_t frames, std::optional<double> time) {
            mixer->render(samples, frames, time);
        },
        whyNot);
}

void Host::watchAudio() {
    if (!audioOutput_)
        return;
    if (audioStarted_) {
        if (audioOutput_->isPlaying())
            return;
        audioOutput_->stop();
        audioStarted_ = false;
        if (retryAudio())
            return;
        const std::string line = "the audio device went away, silent until one appears";
        Debug::log(line);
        std::cerr << "clatterbox: " << line << std::endl;
        return;
    }
    retryAudio();
}

bool Host::retryAudio() {
    // Taps made while nothing played are not saved up to burst out when the device appears.
    Mixer::shared()->stopAll();
    std::string whyNot;
    audioStarted_ = startAudioOutput(whyNot);
    if (audioStarted_)
        Debug::log("an audio device appeared: sound on " + audioOutput_->name());
    return audioStarted_;
}

void Host::stopAudio() {
    audioWatchTimer_.invalidate();
    if (!audioOutput_ || !audioStarted_)
        return;
    audioStarted_ = false;
    bool kept = audioOutput_->stop();
    auto file = audioOutput_->file();
    if (!file)
        return;
    if (!kept) {
        failed_ = true;
        std::cerr << "clatterbox: could not write " << NSLogEscape(*file) << std::endl;
        return;
    }
    writtenFiles_.push_back(*file);
    std::cout << "clatterbox: wrote " << NSLogEscape(*file) << std::endl;
}

bool Host::drawFrameIfChanged() {
    return compositor_->renderIfChanged(scene_->rootLayers(), Clock::shared().now());
}

std::optional<std::string> Host::writeScreenshot(const std::string& fileName) {
    // Screenshots stay inside the output directory.
    if (fileName.empty() || fileName == "." || fileName == ".." || fileName.find('/') != std::string::npos ||
        fileName.find('\0') != std::string::npos) {
        failed_ = true;
        std::cerr << "clatterbox: not a plain file name for a screenshot: " << NSLogEscape(fileName)
                  << std::endl;
        return std::nullopt;
    }
    scene_->updateNow();
    drawFrameIfChanged();
    std::error_code error;
    std::filesystem::path directory(outputDirectory_);
    std::filesystem::create_directories(directory, error);
    std::filesystem::path path = std::filesystem::absolute(directory / fileName, error);
    if (error)
        path = directory / fileName;
    CGImageRef image = compositor_->snapshot();
    // Written whole or not at all: a script watching the directory never reads half a picture.
    const std::optional<Bytes> png = image ? PNGEncoder::encode(*image) : std::nullopt;
    if (!png || !NSFileManager::defaultManager().writeToFile(path.string(), *png, true)) {
        failed_ = true;
        std::cerr << "clatterbox: could not write " << NSLogEscape(path.string()) << std::endl;
        return std::nullopt;
    }
    writtenFiles_.push_back(path.string());
    std::cout << "clatterbox: wrote " << NSLogEscape(path.string()) << std::endl;
    return path.string();
}
