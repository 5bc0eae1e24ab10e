// The ad client's own files (the image cache, the location cache, the strings files) are replaced
// atomically: a writer killed anywhere leaves the old file or the new one, whole, and the temporary
// a killed write leaves beside the file goes with the next write.
#include "ServiceSandbox.h"
#include "ads/core/RaVezImageCache.h"
#include "ads/core/RaVezLocalizer.h"
#include "ads/core/RaVezLocationManager.h"
#include "ads/core/RaVezURLDownload.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "tests/platform/foundation/KillMidWrite.h"
#include "tests/support/http/TestHttpServer.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <random>

namespace {

// The names in the file's directory that are not the file itself (a temporary left behind).
std::vector<std::string> strangersBeside(const std::string& path) {
    std::vector<std::string> strangers;
    const auto names = NSFileManager::defaultManager().contentsOfDirectoryAtPath(Paths::directoryOf(path));
    for (const auto& name : names.value_or(std::vector<std::string>{}))
        if (name != Paths::lastComponent(path))
            strangers.push_back(name);
    return strangers;
}

// Leaves a temporary of `path` as a write killed after creating it would: written by a process
// that is gone.
void leaveTemporaryOfADeadWriter(const std::string& path) {
    const pid_t child = ::fork();
    const std::string temporary = Paths::join(
        Paths::directoryOf(path), "." + Paths::lastComponent(path) + ".tmp-" +
                                      std::to_string(child == 0 ? ::getpid() : child) + "-0-4242");
    if (child == 0) {
        std::ofstream(temporary) << "half a file";
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(NSFileManager::defaultManager().fileExistsAtPath(temporary));
}

// Kills `write` in the middle of rewriting `path` with the contents marked "A" and "B" (`read`
// tells which of them the file holds): the file is whole after every kill. Then the next write
// takes away what a killed write left beside the file.
void expectSurvivesKills(const std::string& path, const KillMidWrite::Writer& write,
                         const std::function<std::optional<std::string>()>& read, int rounds = 16) {
    EXPECT_GT(KillMidWrite::run(path, "A", "B", write, rounds, read), 0) << "no kill landed inside a write";
    leaveTemporaryOfADeadWriter(path);
    EXPECT_TRUE(write("B"));
    EXPECT_EQ(read(), "B");
    EXPECT_EQ(strangersBeside(path), std::vector<std::string>{}) << "a killed write's temporary stays";
}

// Which of the two contents the file holds: its mark, or what is wrong.
std::function<std::optional<std::string>()> markOf(const std::string& path,
                                                   std::map<std::string, std::string> marks) {
    return [path, marks = std::move(marks)]() -> std::optional<std::string> {
        const auto contents = KillMidWrite::contentsOf(path);
        if (!contents)
            return std::nullopt;
        for (const auto& [mark, expected] : marks)
            if (*contents == expected)
                return mark;
        return "a mix of " + std::to_string(contents->size()) + " bytes";
    };
}

// Noise, so that the two images differ everywhere; small, so that encoding takes little time and
// kills land in the file's write as well.
std::shared_ptr<UIImage> noiseImage(unsigned seed) {
    constexpr double side = 24;
    std::mt19937 random(seed);
    UIGraphicsBeginImageContext({side, side});
    const auto context = UIGraphicsGetCurrentContext();
    for (double y = 0; y < side; y += 2) {
        for (double x = 0; x < side; x += 2) {
            CGContextSetRGBFillColor(context, (random() % 256) / 255.0, (random() % 256) / 255.0,
                                     (random() % 256) / 255.0, 1);
            CGContextFillRect(context, {x, y, 2, 2});
        }
    }
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

std::string stringOf(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST(CacheDurability, ImageCacheFileSurvivesAKillAnywhere) {
    ServiceSandbox sandbox;
    const auto cache = RaVezImageCache::sharedCache();
    const std::map<std::string, std::shared_ptr<UIImage>> images{{"A", noiseImage(1)}, {"B", noiseImage(2)}};
    std::map<std::string, std::string> pngs;
    for (const auto& [mark, image] : images)
        pngs[mark] = stringOf(UIImagePNGRepresentation(image).value_or(Bytes()));
    ASSERT_NE(pngs["A"], pngs["B"]);

    const std::string path = Paths::join(RaVezImageCache::cacheDirectory(), "action_icon");
    const auto store = [&](const std::string& mark) {
        cache->storeImage(images.at(mark), "action_icon");
        return true;
    };
    expectSurvivesKills(path, store, markOf(path, pngs), 32);
    EXPECT_TRUE(cache->imageIsInCache("action_icon"));
}

TEST(CacheDurability, LocationCacheFileSurvivesAKillAnywhere) {
    ServiceSandbox sandbox;
    const auto manager = RaVezLocationManager::sharedManager();
    const std::map<std::string, std::string> positions{{"A", "52.520000,13.405000"},
                                                       {"B", "48.856600,2.352200"}};
    const std::string path = RaVezLocationManager::locationCachePath();
    const auto remember = [&](const std::string& mark) {
        manager->setLocationString(positions.at(mark));
        manager->writeLocationStringToCache();
        return true;
    };
    // A tiny file: what takes the time is flushing it to the disk, and the kills land there.
    expectSurvivesKills(path, remember, markOf(path, positions), 24);

    // What the next run of the program reads.
    ServiceSandbox::restart();
    EXPECT_EQ(RaVezLocationManager::sharedManager()->locationString(), positions.at("B"));
    EXPECT_EQ(permissionsOf(path), 0600u);
}

TEST(CacheDurability, StringsFileSurvivesAKillAnywhere) {
    ServiceSandbox sandbox({"-AppleLanguages", "(fr)"});
    const auto localizer = RaVezLocalizer::sharedLocalizer();
    std::map<std::string, std::string> tables;
    for (const std::string mark : {"A", "B"}) {
        std::string& table = tables[mark];
        table = "\"Cancel\" = \"Annuler " + mark + "\";\n";
        for (int i = 0; table.size() < 256 * 1024; ++i)
            table += "\"key" + std::to_string(i) + "\" = \"" + std::string(100, mark[0]) + "\";\n";
    }
    TestHttpServer server;
    for (const auto& [mark, table] : tables)
        server.setReply("/" + mark + ".strings", {.status = 200, .body = table});

    // Each write is the localizer taking in a finished download of its language. The downloads
    // are made here, before the writer is forked, enough for every write one writer gets to.
    std::map<std::string, std::deque<std::shared_ptr<RaVezURLDownload>>> finished;
    for (const auto& [mark, table] : tables) {
        for (int i = 0; i < 8; ++i) {
            const auto download = RaVezURLDownload::create();
            bool done = false;
            download->setDelegate(localizer);
            download->setIdentifier("fr");
            download->setSuccessSelector([&](const std::shared_ptr<RaVezURLDownload>&) { done = true; });
            download->setFailureSelector([&](const std::shared_ptr<RaVezURLDownload>&) { done = true; });
            download->loadContentsOfURLAtString(server.url("/" + mark + ".strings"));
            ASSERT_TRUE(RunLoop::main().runUntil([&] { return done; }, 20));
            ASSERT_TRUE(download->data());
            ASSERT_EQ(stringOf(*download->data()), table);
            finished[mark].push_back(download);
        }
    }
    server.stop();

    const std::string path = localizer->stringsPathForLanguage("fr").value_or("");
    const auto takeIn = [&](const std::string& mark) {
        auto& left = finished[mark];
        if (left.empty())
            return false;
        const auto download = left.front();
        left.pop_front();
        localizer->downloadDidSucceed(download);
        return true;
    };
    expectSurvivesKills(path, takeIn, markOf(path, tables));

    ServiceSandbox::restart();
    EXPECT_EQ(RaVezLocalizer::sharedLocalizer()->localizedStringForKey("Cancel"), "Annuler B");
}
