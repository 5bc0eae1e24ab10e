#pragma once

#include "ads/core/RaVezImageCache.h"
#include "ads/core/RaVezLocalizer.h"
#include "ads/core/RaVezLocationManager.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/Paths.h"
#include "tests/support/TestSupport.h"

#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

// A fresh documents directory and user defaults from the given command line (and the given
// environment), with the process-wide services set up again from them on first use, as in a new
// run of the program.
class ServiceSandbox {
public:
    explicit ServiceSandbox(std::vector<std::string> arguments = {},
                            std::map<std::string, std::string, std::less<>> environment = {}) {
        Paths::setDocumentsDirectory(documents_.path());
        setArguments(std::move(arguments), std::move(environment));
        restart();
    }
    ~ServiceSandbox() {
        restart();
        NSUserDefaults::setStandardUserDefaults(nullptr);
        Paths::setDocumentsDirectory("");
    }
    ServiceSandbox(const ServiceSandbox&) = delete;
    ServiceSandbox& operator=(const ServiceSandbox&) = delete;

    const std::string& documents() const { return documents_.path(); }

    void setArguments(std::vector<std::string> arguments,
                      std::map<std::string, std::string, std::less<>> environment = {}) {
        NSUserDefaults::setStandardUserDefaults(std::make_shared<NSUserDefaults>(
            NSUserDefaults::Options{"", std::move(arguments), ProcessEnvironment(std::move(environment))}));
    }

    // What a new start of the program sees: the files stay, the services forget everything.
    static void restart() {
        RaVezLocationManager::resetForTesting();
        RaVezLocalizer::resetForTesting();
        RaVezImageCache::resetForTesting();
    }

private:
    TemporaryDirectory documents_;
};

inline mode_t permissionsOf(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}
