/*
 * Runs the ad network server from the command line: it parses the options, starts the server, then
 * blocks the main thread until an ending signal arrives and stops the server. The exit status is 2
 * for unusable options, 1 when the server cannot start or throws, and 0 otherwise, help included.
 */
#include "adnet/AdnetOptions.h"
#include "adnet/AdnetServer.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <pthread.h>

int main(int argc, char** argv) {
    std::string problem;
    auto options = AdnetOptions::parse(std::vector<std::string>(argv + 1, argv + argc), problem);
    if (!options) {
        std::fprintf(stderr, "adnet: %s\n\n%s", problem.c_str(), AdnetOptions::usage().c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(AdnetOptions::usage().c_str(), stdout);
        return 0;
    }

    // The server's threads inherit this mask, so the signals that end adnet reach only the wait
    // below, which then stops the server in order.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGINT);
    sigaddset(&endSignals, SIGTERM);
    sigaddset(&endSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

    try {
        AdnetServer server({.port = options->port,
                            .contentFolder = options->contentFolder,
                            .databasePath = options->databasePath,
                            .storeHost = options->storeHost,
                            .affiliateClickHost = options->affiliateClickHost,
                            .hostileSeed = options->hostileSeed});
        if (!server.start(problem)) {
            std::fprintf(stderr, "adnet: %s\n", problem.c_str());
            return 1;
        }
        std::printf("adnet listening on %s\n", server.baseURL().c_str());
        if (options->hostileSeed)
            std::printf("adnet is hostile, seed %llu\n",
                        static_cast<unsigned long long>(*options->hostileSeed));
        // stdout may be a pipe and fully buffered, and the program next blocks in sigwait, so
        // without the flush the listening line could stay unwritten.
        std::fflush(stdout);
        int signal = 0;
        // This returns on the first of SIGINT, SIGTERM or SIGHUP; which one arrived does not
        // change the shutdown.
        sigwait(&endSignals, &signal);
        server.stop();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
