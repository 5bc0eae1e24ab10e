#include "ServiceSandbox.h"
#include "ads/core/RaVezLocalizer.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/http/RefusedPort.h"
#include "tests/support/http/TestHttpServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::literals;

const std::string germanStrings = "/* Deutsch */\n"
                                  "\"Cancel\" = \"Abbrechen\";\n"
                                  "\"Ads by RaVez\" = \"Werbung von RaVez\";\n"
                                  "\"Call %@?\" = \"%@ anrufen?\";\n"
                                  "\"Ok\" = \"\";\n";

std::string stringsFile(const ServiceSandbox& sandbox, const std::string& language) {
    return sandbox.documents() + "/ravez/localization_cache/20090617/" + language + ".strings";
}

std::vector<std::string> languageArguments(const std::string& languages, const std::string& contentHost) {
    return {"-AppleLanguages", languages, "-RaVezContentHost", contentHost};
}

// Starts the preferred language's download, if one is due, and waits until it has reported back.
void downloadStrings() {
    const auto localizer = RaVezLocalizer::sharedLocalizer();
    localizer->downloadResourcesIfNecessary();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !localizer->isDownloading(); }, 20));
}

void writeFile(const std::string& path, std::string_view contents) {
    ASSERT_TRUE(NSFileManager::defaultManager().createDirectoryAtPath(Paths::directoryOf(path), true));
    ASSERT_TRUE(NSFileManager::defaultManager().createFileAtPath(path, bytesOf(contents)));
}

} // namespace

TEST(RaVezLocalizer, IsOneInstance) {
    ServiceSandbox sandbox;
    const auto localizer = RaVezLocalizer::sharedLocalizer();
    ASSERT_TRUE(localizer);
    EXPECT_EQ(RaVezLocalizer::sharedLocalizer(), localizer);
    EXPECT_FALSE(RaVezLocalizer::allocate());
    EXPECT_EQ(localizer->copy(), localizer);
    EXPECT_EQ(RaVezLocalizer::retainCount(), 4294967295u);
    EXPECT_TRUE(NSFileManager::defaultManager().fileExistsAtPath(sandbox.documents() +
                                                                 "/ravez/localization_cache/20090617"));
    EXPECT_EQ(localizer->stringsPathForLanguage("de"), stringsFile(sandbox, "de"));
}

TEST(RaVezLocalizer, LanguageAndLocaleComeFromTheUserDefaults) {
    struct Case {
        std::vector<std::string> arguments;
        std::map<std::string, std::string, std::less<>> environment;
        std::string language;
        std::optional<std::string> locale;
    };
    const Case cases[] = {
        {{}, {}, "en", "en_US"},
        {{}, {{"LANG", "de_AT.UTF-8"}}, "de", "de_AT"},
        {{}, {{"LANGUAGE", "fr:de"}, {"LANG", "de_DE.UTF-8"}}, "fr", "de_DE"},
        {{"-AppleLanguages", "(sv, en)", "-AppleLocale", "sv_SE"}, {}, "sv", "sv_SE"},
        {{"-AppleLanguages", "()"}, {}, "en", "en_US"},
        {{"-AppleLanguages", "((de))"}, {}, "en", "en_US"},
        {{"-AppleLanguages", "de"}, {}, "en", "en_US"},
        {{"-AppleLocale", "(de_DE)"}, {}, "en", std::nullopt},
        {{"-AppleLocale", "<integer>7</integer>"}, {}, "en", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments) + testing::PrintToString(c.environment));
        ServiceSandbox sandbox(c.arguments, c.environment);
        const auto localizer = RaVezLocalizer::sharedLocalizer();
        EXPECT_EQ(localizer->preferredLanguage(), c.language);
        EXPECT_EQ(localizer->currentLocale(), c.locale);
    }

    // The locale is read anew each time; the language stays what it was at set-up.
    ServiceSandbox sandbox({"-AppleLanguages", "(de)", "-AppleLocale", "de_DE"});
    const auto localizer = RaVezLocalizer::sharedLocalizer();
    sandbox.setArguments({"-AppleLanguages", "(it)", "-AppleLocale", "it_IT"});
    EXPECT_EQ(localizer->currentLocale(), "it_IT");
    EXPECT_EQ(localizer->preferredLanguage(), "de");
}

TEST(RaVezLocalizer, LooksTextsUpWithEnglishAsTheFallback) {
    struct Case {
        const char* name;
        std::string file; // contents of de.strings
        std::string cancel, call, ok, unknown;
    };
    const std::string english[] = {"Cancel", "Call %@?", "Ok", "Launch Safari"};
    const Case cases[] = {
        {"strings file", germanStrings, "Abbrechen", "%@ anrufen?", "Ok", "Launch Safari"},
        {"XML",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Cancel</key><string>Abbrechen</string>"
         "<key>Ok</key><integer>1</integer></dict></plist>",
         "Abbrechen", "Call %@?", "Ok", "Launch Safari"},
        {"UTF-16", "\xff\xfe\"\0C\0a\0n\0c\0e\0l\0\"\0=\0\"\0A\0b\0\"\0;\0"s, "Ab", "Call %@?", "Ok",
         "Launch Safari"},
        {"refused language (empty file)", "", "Cancel", "Call %@?", "Ok", "Launch Safari"},
        {"array", "(Cancel, Abbrechen)", "Cancel", "Call %@?", "Ok", "Launch Safari"},
        {"plain text", "Abbrechen", "Cancel", "Call %@?", "Ok", "Launch Safari"},
        {"damaged", "\"Cancel\" = \"Abbre", "Cancel", "Call %@?", "Ok", "Launch Safari"},
        {"binary", "bplist00\x01\x02"s, "Cancel", "Call %@?", "Ok", "Launch Safari"},
        {"not text", "\"Cancel\" = \"\xff\xfe\xfd\";", "Cancel", "Call %@?", "Ok", "Launch Safari"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceSandbox sandbox({"-AppleLanguages", "(de)"});
        writeFile(stringsFile(sandbox, "de"), c.file);
        const auto localizer = RaVezLocalizer::sharedLocalizer();
        EXPECT_EQ(localizer->localizedStringForKey("Cancel"), c.cancel);
        EXPECT_EQ(localizer->localizedStringForKey("Call %@?"), c.call);
        EXPECT_EQ(localizer->localizedStringForKey("Ok"), c.ok);
        EXPECT_EQ(localizer->localizedStringForKey("Launch Safari"), c.unknown);
    }
}

TEST(RaVezLocalizer, DownloadsTheStringsFileOnceAndUsesItFromTheNextStart) {
    TestHttpServer server;
    server.setReply("/static/iphone/i18n/20090617/de.strings", {.status = 200, .body = germanStrings});
    ServiceSandbox sandbox(languageArguments("(de, en)", "127.0.0.1:" + std::to_string(server.port())));
    const auto localizer = RaVezLocalizer::sharedLocalizer();
    EXPECT_EQ(localizer->localizedStringForKey("Cancel"), "Cancel");

    downloadStrings();
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].path, "/static/iphone/i18n/20090617/de.strings");
    EXPECT_EQ(readWholeFile(stringsFile(sandbox, "de")), germanStrings);
    // The table was read before the file came.
    EXPECT_EQ(localizer->localizedStringForKey("Cancel"), "Cancel");

    ServiceSandbox::restart();
    downloadStrings();
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(RaVezLocalizer::sharedLocalizer()->localizedStringForKey("Cancel"), "Abbrechen");
}

TEST(RaVezLocalizer, OnlyARefusedLanguageIsRemembered) {
    struct Case {
        const char* name;
        TestHttpServer::Reply reply;
        bool remembered; // an empty file is kept and the language never asked for again
    };
    const Case cases[] = {
        {"404", {.status = 404, .body = "no such language"}, true},
        {"400", {.status = 400}, true},
        {"499", {.status = 499}, true},
        {"500", {.status = 500, .body = germanStrings}, false},
        {"503", {.status = 503}, false},
        {"array", {.status = 200, .body = "(Cancel, Abbrechen)"}, false},
        {"damaged", {.status = 200, .body = "\"Cancel\" = "}, false},
        {"empty body", {.status = 200}, false},
        {"cut short",
         {.status = 200, .body = germanStrings.substr(0, 20), .contentLength = germanStrings.size()},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer server;
        server.setReply("/static/iphone/i18n/20090617/de.strings", c.reply);
        ServiceSandbox sandbox(languageArguments("(de)", "127.0.0.1:" + std::to_string(server.port())));

        downloadStrings();
        ASSERT_EQ(server.requestCount(), 1u);
        EXPECT_EQ(NSFileManager::defaultManager().fileExistsAtPath(stringsFile(sandbox, "de")), c.remembered);
        EXPECT_EQ(readWholeFile(stringsFile(sandbox, "de")), "");

        downloadStrings();
        EXPECT_EQ(server.requestCount(), c.remembered ? 1u : 2u);
        EXPECT_EQ(RaVezLocalizer::sharedLocalizer()->localizedStringForKey("Cancel"), "Cancel");
    }
}

TEST(RaVezLocalizer, NetworkFailureWritesNothing) {
    RefusedPort refused;
    ServiceSandbox sandbox(languageArguments("(de)", "127.0.0.1:" + std::to_string(refused.port())));
    downloadStrings();
    EXPECT_FALSE(NSFileManager::defaultManager().fileExistsAtPath(stringsFile(sandbox, "de")));
}

TEST(RaVezLocalizer, LanguageCodesThatLeaveTheCacheFetchAndStoreNothing) {
    TestHttpServer server;
    server.setReply("/static/iphone/i18n/20090617/x.strings", {.status = 404});
    const char* languages[] = {"(\"../x\")", "(\"a/b\")", "(\".\")", "(\"..\")", "(\"\")", "(\"d\\U00e9\")"};
    for (const char* language : languages) {
        SCOPED_TRACE(language);
        ServiceSandbox sandbox(languageArguments(language, "127.0.0.1:" + std::to_string(server.port())));
        const auto localizer = RaVezLocalizer::sharedLocalizer();
        ASSERT_NE(localizer->preferredLanguage(), "en");
        localizer->downloadResourcesIfNecessary();
        EXPECT_FALSE(localizer->isDownloading());
        EXPECT_EQ(localizer->localizedStringForKey("Cancel"), "Cancel");
        const auto written = NSFileManager::defaultManager().contentsOfDirectoryAtPath(
            sandbox.documents() + "/ravez/localization_cache");
        ASSERT_TRUE(written);
        EXPECT_EQ(*written, std::vector<std::string>{"20090617"});
        EXPECT_EQ(NSFileManager::defaultManager().contentsOfDirectoryAtPath(RaVezLocalizer::cacheDirectory()),
                  std::vector<std::string>{});
    }
    EXPECT_EQ(server.requestCount(), 0u);
}
