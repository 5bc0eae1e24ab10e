/*
 * Holds the pages a test has described, by address, serves them to the pages it creates, and logs
 * every requested address. A page calls noteRequest and pageForURL on each hop and copies the
 * description it gets, since the map and the fallback may change inside any callback. Created
 * pages are tracked only through weak pointers, so the engine never keeps a page alive.
 */
#include "ScriptedWebEngine.h"

#include "platform/foundation/NSURL.h"
#include "platform/web/ScriptedWebPage.h"

#include <algorithm>
#include <cctype>

namespace {

// Bounded like the pages' own logs, for an app that runs on this engine for long.
constexpr std::size_t maximumLogLength = 4096;

} // namespace

// The constructor is private, so make_shared cannot reach it.
std::shared_ptr<ScriptedWebEngine> ScriptedWebEngine::create() {
    return std::shared_ptr<ScriptedWebEngine>(new ScriptedWebEngine());
}

std::shared_ptr<WebPage> ScriptedWebEngine::createPage(std::weak_ptr<WebPageClient> client) {
    auto page = std::make_shared<ScriptedWebPage>(weak_from_this(), std::move(client));
    // Expired entries are pruned on each creation, so the list grows only with pages still alive,
    // and erase_if keeps the oldest first.
    std::erase_if(created_, [](const std::weak_ptr<ScriptedWebPage>& p) { return p.expired(); });
    created_.push_back(page);
    return page;
}

void ScriptedWebEngine::addPage(const std::string& url, ScriptedPage page) {
    pages_[url] = std::move(page);
}

void ScriptedWebEngine::removePage(const std::string& url) {
    pages_.erase(url);
}

const ScriptedPage* ScriptedWebEngine::pageForURL(const NSURL& url) const {
    const std::string& text = url.absoluteString();
    // The pointer refers into pages_ or fallback_ and stays valid only until that entry is changed
    // or removed.
    if (auto it = pages_.find(text); it != pages_.end())
        return &it->second;
    if (auto hash = text.find('#'); hash != std::string::npos)
        if (auto it = pages_.find(text.substr(0, hash)); it != pages_.end())
            return &it->second;
    std::string scheme = url.scheme().value_or("");
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The fallback serves only http and https, in any letter case; every other scheme gets null.
    if (fallback_ && (scheme == "http" || scheme == "https"))
        return &*fallback_;
    return nullptr;
}

void ScriptedWebEngine::noteRequest(const std::string& url) {
    // Uses the same bound as the pages' logs: at 4096 entries the oldest 2048 go, leaving 2049
    // once this one is added.
    if (requested_.size() >= maximumLogLength)
        requested_.erase(requested_.begin(),
                         requested_.begin() + static_cast<std::ptrdiff_t>(maximumLogLength / 2));
    requested_.push_back(url);
}

std::vector<std::shared_ptr<ScriptedWebPage>> ScriptedWebEngine::pages() const {
    std::vector<std::shared_ptr<ScriptedWebPage>> open;
    for (const auto& weak : created_)
        if (auto page = weak.lock())
            open.push_back(page);
    return open;
}
