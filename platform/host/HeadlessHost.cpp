#include "HeadlessHost.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Debug.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/NSURLConnection.h"
#include "platform/web/WebEngine.h"

#include <cmath>
#include <iostream>

namespace {

InputScript defaultScript() {
    std::string seconds = std::to_string(static_cast<int>(HostOptions::kDefaultHeadlessSeconds));
    return std::get<InputScript>(
        InputScript::parse("at " + seconds + " screenshot screen.png\nat " + seconds + " quit\n"));
}

} // namespace

HeadlessHost::HeadlessHost(std::shared_ptr<HostScene> scene, Configuration configuration)
    : Host(std::move(scene), configuration.scale, configuration.outputDirectory),
      configuration_(std::move(configuration)) {
    if (configuration_.virtualClock && !std::dynamic_pointer_cast<ManualClock>(Clock::sharedPointer())) {
        // Carries on from the clock in use, so timers already scheduled keep their times.
        previousClock_ = Clock::sharedPointer();
        auto clock = std::make_shared<ManualClock>(previousClock_->wallTime() - previousClock_->now());
        clock->set(previousClock_->now());
        Clock::setShared(clock);
    }
    if (!(configuration_.realPollPerStep >= 0) || !std::isfinite(configuration_.realPollPerStep))
        configuration_.realPollPerStep = 0;
    if (!(configuration_.networkPollPerStep >= 0) || !std::isfinite(configuration_.networkPollPerStep))
        configuration_.networkPollPerStep = 0;
}

HeadlessHost::~HeadlessHost() {
    player_.reset();
    scene()->stopDisplay();
    if (previousClock_)
        Clock::setShared(previousClock_);
}

int HeadlessHost::run() {
    if (running_)
        return 1;
    running_ = true;
    quitRequested_ = false;
    InputScript script = configuration_.script ? *configuration_.script : defaultScript();
    script.appendQuitAtEnd();
    player_ = std::make_unique<ScriptPlayer>(
        std::move(script), scene(),
        ScriptPlayer::Handlers{[this](const std::string& name) { writeScreenshot(name); },
                               [this] { quit(); }});

    // The display tick runs as on a screen (animations move on, delegates hear of them), but
    // pixels are only wanted for screenshots, which draw for themselves.
    scene()->startDisplay([] {}, kFrameInterval);
    if (auto& audio = audioOutput())
        Debug::log("headless host: sound goes to " + audio->name());
    startAudio();
    // The sound's timeline starts with the run.
    pumpAudio();
    player_->start(Clock::shared().now());

    if (configuration_.virtualClock) {
        runVirtually();
    } else {
        RunLoop::ObserverId audioObserver =
            audioOutput() ? RunLoop::main().addBeforeWaitingObserver([this] { pumpAudio(); }) : 0;
        RunLoop::main().run();
        if (audioObserver)
            RunLoop::main().removeBeforeWaitingObserver(audioObserver);
    }

    pumpAudio();
    stopAudio();
    scene()->stopDisplay();
    player_.reset();
    running_ = false;
    return failed() ? 1 : 0;
}

void HeadlessHost::runVirtually() {
    RunLoop& loop = RunLoop::main();
    while (!quitRequested_) {
        // Time stands still while a browser loads a page (in real time, each load within its
        // bound), so that what the script shows next is the loaded page.
        while (!quitRequested_ && WebEngine::loadsInFlight() > 0)
            loop.runOnce(configuration_.networkPollPerStep > 0 ? configuration_.networkPollPerStep : 0.005);
        loop.advance(kFrameInterval);
        pumpAudio();
        // Lets replies from sockets and threads arrive; whatever does arrive is handled at once,
        // and more is waited for, before time moves on.
        for (int rounds = 0; !quitRequested_ && rounds < 1000; ++rounds) {
            double poll = NSURLConnection::connectionsInFlight() > 0 ? configuration_.networkPollPerStep
                                                                     : configuration_.realPollPerStep;
            if (!loop.runOnce(poll))
                break;
        }
    }
}

void HeadlessHost::quit() {
    if (quitRequested_)
        return;
    quitRequested_ = true;
    if (!configuration_.virtualClock)
        RunLoop::main().stop();
}

void HeadlessHost::pumpAudio() {
    if (auto& audio = audioOutput())
        audio->pump(Clock::shared().now());
}

bool HeadlessHost::handOver(const std::string& url) {
    std::cout << "clatterbox: the app asked to open " << NSLogEscape(url) << " (recorded only)" << std::endl;
    return false;
}
