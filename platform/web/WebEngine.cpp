#include "WebEngine.h"

#include "platform/web/ScriptedWebEngine.h"

namespace {

std::shared_ptr<WebEngine>& installedEngine() {
    static std::shared_ptr<WebEngine> engine;
    return engine;
}

std::size_t& loadCount() {
    static std::size_t count = 0;
    return count;
}

} // namespace

WebEngine::LoadInFlight::LoadInFlight() {
    ++loadCount();
}

WebEngine::LoadInFlight::~LoadInFlight() {
    --loadCount();
}

std::size_t WebEngine::loadsInFlight() {
    return loadCount();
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

void WebEngine::setShared(std::shared_ptr<WebEngine> engine) {
    installedEngine() = std::move(engine);
}
