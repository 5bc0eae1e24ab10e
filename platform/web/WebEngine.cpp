/*
 * Keeps the process's engine and the list of live load tokens in function-local statics, so each
 * is created on first use. shared() installs a scripted engine with an empty fallback page when
 * none was set, and loadsInFlight() counts only the tokens whose real-time bound has not yet
 * passed.
 */
#include "WebEngine.h"

#include "platform/web/ScriptedWebEngine.h"

#include <algorithm>
#include <vector>

namespace {

std::shared_ptr<WebEngine>& installedEngine() {
    static std::shared_ptr<WebEngine> engine;
    return engine;
}

// The tokens alive (main thread only).
std::vector<const WebEngine::LoadInFlight*>& loadTokens() {
    static std::vector<const WebEngine::LoadInFlight*> tokens;
    return tokens;
}

} // namespace

// The bound is clamped to 0..3600 seconds before conversion, so a negative bound gives a token
// that never counts, and any larger one counts for an hour at most.
WebEngine::LoadInFlight::LoadInFlight(double realSecondsBound)
    : until_(std::chrono::steady_clock::now() +
             std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                 std::chrono::duration<double>(std::clamp(realSecondsBound, 0.0, 3600.0)))) {
    loadTokens().push_back(this);
}

WebEngine::LoadInFlight::~LoadInFlight() {
    // The token leaves the list before it is freed, so loadsInFlight never reads a destroyed
    // token.
    std::erase(loadTokens(), this);
}

bool WebEngine::LoadInFlight::counts() const {
    return std::chrono::steady_clock::now() < until_;
}

std::size_t WebEngine::loadsInFlight() {
    const auto& tokens = loadTokens();
    return static_cast<std::size_t>(std::count_if(tokens.begin(), tokens.end(),
                                                  [](const LoadInFlight* token) { return token->counts(); }));
}

std::shared_ptr<WebEngine> WebEngine::shared() {
    auto& engine = installedEngine();
    if (!engine) {
        // Nobody chose an engine: every address shows as a plain page of its own, with no browser.
        auto scripted = ScriptedWebEngine::create();
        scripted->setFallbackPage(ScriptedPage{});
        engine = scripted;
    }
    return engine;
}

// Setting null leaves the slot empty, so the next shared() call builds a fresh default engine.
void WebEngine::setShared(std::shared_ptr<WebEngine> engine) {
    installedEngine() = std::move(engine);
}
