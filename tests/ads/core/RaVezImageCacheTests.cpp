#include "ServiceSandbox.h"
#include "ads/core/RaVezImageCache.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "tests/support/VirtualTime.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<UIImage> solidImage(CGSize size) {
    UIGraphicsBeginImageContext(size);
    CGContextSetRGBFillColor(UIGraphicsGetCurrentContext(), 0.2, 0.4, 0.8, 1);
    CGContextFillRect(UIGraphicsGetCurrentContext(), {0, 0, size.width, size.height});
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

std::string cachePath(const ServiceSandbox& sandbox, const std::string& name) {
    return sandbox.documents() + "/ravez/image_cache/" + name;
}

} // namespace

TEST(RaVezImageCache, IsOneInstance) {
    ServiceSandbox sandbox;
    const auto cache = RaVezImageCache::sharedCache();
    ASSERT_TRUE(cache);
    EXPECT_EQ(RaVezImageCache::sharedCache(), cache);
    EXPECT_FALSE(RaVezImageCache::allocate());
    EXPECT_EQ(cache->copy(), cache);
    EXPECT_TRUE(NSFileManager::defaultManager().fileExistsAtPath(sandbox.documents() + "/ravez/image_cache"));
}

TEST(RaVezImageCache, StoresPNGFilesUnderTheGivenName) {
    VirtualTime time;
    ServiceSandbox sandbox;
    const auto cache = RaVezImageCache::sharedCache();
    EXPECT_FALSE(cache->imageIsInCache("back"));
    EXPECT_FALSE(cache->fetchImageNamed("back"));

    cache->storeImage(solidImage({4, 3}), "back");
    const std::string file = readWholeFile(cachePath(sandbox, "back"));
    ASSERT_GE(file.size(), 8u);
    EXPECT_EQ(file.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_TRUE(cache->imageIsInCache("back"));
    const auto fetched = cache->fetchImageNamed("back");
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->size().width, 4);
    EXPECT_EQ(fetched->size().height, 3);

    // No image to store leaves the earlier file alone.
    cache->storeImage(nullptr, "back");
    EXPECT_EQ(readWholeFile(cachePath(sandbox, "back")), file);
}

TEST(RaVezImageCache, FreshForExactlyTheMaximumAge) {
    struct Case {
        double age;
        bool inCache;
    };
    const Case cases[] = {
        {0, true},        {3141591, true}, {3141592, true},
        {3141593, false}, {-100, true}, // written "in the future": a clock that went back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        VirtualTime time(5'000'000);
        ServiceSandbox sandbox;
        const auto cache = RaVezImageCache::sharedCache();
        time.clock().advance(-c.age);
        cache->storeImage(solidImage({2, 2}), "icon");
        time.clock().advance(c.age);
        EXPECT_EQ(cache->imageIsInCache("icon"), c.inCache);
        EXPECT_TRUE(cache->fetchImageNamed("icon"));

        // Storing again makes it fresh.
        cache->storeImage(solidImage({2, 2}), "icon");
        EXPECT_TRUE(cache->imageIsInCache("icon"));
    }
}

TEST(RaVezImageCache, NamesThatLeaveTheDirectoryAreMissing) {
    VirtualTime time;
    ServiceSandbox sandbox;
    const auto cache = RaVezImageCache::sharedCache();
    // Something a stray name could reach, one level up.
    cache->storeImage(solidImage({2, 2}), "outside");
    ASSERT_TRUE(NSFileManager::defaultManager().createFileAtPath(
        sandbox.documents() + "/ravez/outside", bytesOf(readWholeFile(cachePath(sandbox, "outside")))));

    const std::string names[] = {"", ".", "..", "../outside", "a/b", "/etc/passwd", std::string("ba\0ck", 5)};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        cache->storeImage(solidImage({2, 2}), name);
        EXPECT_FALSE(cache->imageIsInCache(name));
        EXPECT_FALSE(cache->fetchImageNamed(name));
    }
    const auto stored = NSFileManager::defaultManager().contentsOfDirectoryAtPath(cachePath(sandbox, ""));
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, std::vector<std::string>{"outside"});
    EXPECT_FALSE(NSFileManager::defaultManager().fileExistsAtPath(sandbox.documents() + "/ravez/a"));
}

TEST(RaVezImageCache, AFileThatDoesNotDecodeIsNotInTheCache) {
    VirtualTime time;
    ServiceSandbox sandbox;
    const auto cache = RaVezImageCache::sharedCache();
    const Bytes png = UIImagePNGRepresentation(solidImage({8, 8})).value();
    const std::pair<const char*, std::string> files[] = {
        {"empty", ""},
        {"text", "not an image"},
        {"svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2\" height=\"2\"/>"},
        {"truncated", std::string(png.begin(), png.begin() + png.size() / 2)},
    };
    for (const auto& [name, contents] : files) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(
            NSFileManager::defaultManager().createFileAtPath(cachePath(sandbox, name), bytesOf(contents)));
        EXPECT_FALSE(cache->imageIsInCache(name));
        EXPECT_FALSE(cache->fetchImageNamed(name));
    }
    ASSERT_TRUE(NSFileManager::defaultManager().createDirectoryAtPath(cachePath(sandbox, "folder"), true));
    EXPECT_FALSE(cache->imageIsInCache("folder"));
    EXPECT_FALSE(cache->fetchImageNamed("folder"));
}
