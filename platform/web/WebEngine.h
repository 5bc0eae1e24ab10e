#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

class WebPage;
class WebPageClient;

// A web engine: one per process serves every web view, each of which has one page in it. The
// process's engine is chosen here: the app's main installs the browser engine (unless told to
// show plain pages), tests install their own, and without one web views get the scripted engine
// with a plain page for every address.
class WebEngine {
public:
    virtual ~WebEngine() = default;

    virtual std::string name() const = 0;
    // A new, empty page reporting to `client`.
    virtual std::shared_ptr<WebPage> createPage(std::weak_ptr<WebPageClient> client) = 0;

    // The process's engine; web views take it when they are made.
    static std::shared_ptr<WebEngine> shared();
    // Installs `engine` for web views made from now on; null goes back to the default.
    static void setShared(std::shared_ptr<WebEngine> engine);

    // Loads that run outside this process's clock (a browser's), so that a host running on
    // virtual time knows to wait for them. A page holds one token for each such load; a token
    // counts for at most `realSecondsBound` seconds of real time, so that a load that never ends
    // cannot hold such a host forever.
    class LoadInFlight {
    public:
        explicit LoadInFlight(double realSecondsBound);
        ~LoadInFlight();
        LoadInFlight(const LoadInFlight&) = delete;
        LoadInFlight& operator=(const LoadInFlight&) = delete;
        bool counts() const;

    private:
        std::chrono::steady_clock::time_point until_;
    };
    static std::size_t loadsInFlight();
};
