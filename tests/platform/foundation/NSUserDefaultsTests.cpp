#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/Paths.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <sys/stat.h>

namespace {

using Variables = std::map<std::string, std::string, std::less<>>;

NSUserDefaults::Options options(std::string path, std::vector<std::string> arguments = {},
                                Variables environment = {{"LANG", "de_DE.UTF-8"}}) {
    return {std::move(path), std::move(arguments), ProcessEnvironment(std::move(environment))};
}

mode_t permissionsOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

} // namespace

TEST(NSUserDefaults, LanguagesAndLocaleFromTheEnvironment) {
    struct Case {
        Variables environment;
        Value languages;
        std::string locale;
    };
    auto list = [](std::initializer_list<const char*> codes) {
        Array items;
        for (const char* code : codes)
            items.push_back(Value::string(code));
        return Value::array(items);
    };
    const Case cases[] = {
        {{}, list({"en"}), "en_US"},
        {{{"LANG", "de_DE.UTF-8"}}, list({"de"}), "de_DE"},
        {{{"LANG", "fr_FR@euro"}}, list({"fr"}), "fr_FR"},
        {{{"LANG", "de_AT.ISO-8859-15@euro"}}, list({"de"}), "de_AT"},
        {{{"LANG", "pt"}}, list({"pt"}), "pt"},
        {{{"LANG", "C"}}, list({"en"}), "en_US"},
        {{{"LANG", "C.UTF-8"}}, list({"en"}), "en_US"},
        {{{"LANG", "POSIX"}}, list({"en"}), "en_US"},
        {{{"LANG", ""}}, list({"en"}), "en_US"},
        {{{"LC_ALL", "it_IT.UTF-8"}, {"LC_MESSAGES", "es_ES"}, {"LANG", "de_DE"}}, list({"it"}), "it_IT"},
        {{{"LC_ALL", ""}, {"LC_MESSAGES", "es_ES"}, {"LANG", "de_DE"}}, list({"es"}), "es_ES"},
        {{{"LANGUAGE", "de_CH:fr:en"}, {"LANG", "en_GB.UTF-8"}}, list({"de", "fr", "en"}), "en_GB"},
        {{{"LANGUAGE", "nl::NL_be:nl"}, {"LANG", "C"}}, list({"nl", "en"}), "en_US"},
        {{{"LANGUAGE", ""}, {"LANG", "ja_JP.eucJP"}}, list({"ja"}), "ja_JP"},
        // Text that is not a locale name never reaches file names, URLs or headers.
        {{{"LANGUAGE", "../../etc:x y:e\nvil:sv"}, {"LANG", "de_DE\r\nX-Header: 1"}},
         list({"sv", "en"}),
         "en_US"},
        {{{"LANG", "toolonglanguage_DE"}}, list({"en"}), "en_US"},
    };
    for (const Case& c : cases) {
        ProcessEnvironment environment(c.environment);
        std::string description = c.environment.count("LANG") ? c.environment.at("LANG") : "(no LANG)";
        EXPECT_EQ(Value::array(NSUserDefaults::languagesFromEnvironment(environment)), c.languages)
            << description;
        EXPECT_EQ(NSUserDefaults::localeFromEnvironment(environment), c.locale) << description;
    }
}

TEST(NSUserDefaults, ArgumentDomainFromTheCommandLine) {
    Dictionary domain = NSUserDefaults::argumentDomainFromArguments({
        "-AdServerHost",
        "127.0.0.1:8080",
        "--headless", // not a default: skipped, and so is the word after it
        "-AppleLanguages",
        "(fr, \"en\")",
        "-Settings",
        "{ volume = 7; }",
        "-Broken",
        "(unclosed",
        "-Quoted",
        "\"with spaces\"",
        "-Negative",
        "-5",
        "-5",
        "ignored",
        "plain",
        "-Trailing",
    });
    EXPECT_EQ(domain["AdServerHost"], Value::string("127.0.0.1:8080"));
    EXPECT_EQ(domain["AppleLanguages"], Value::array({Value::string("fr"), Value::string("en")}));
    EXPECT_EQ(domain["Settings"], Value::dictionary({{"volume", Value::string("7")}}));
    EXPECT_EQ(domain["Broken"], Value::string("(unclosed"));
    EXPECT_EQ(domain["Quoted"], Value::string("with spaces"));
    EXPECT_EQ(domain["Negative"], Value::string("-5"));
    EXPECT_FALSE(domain.contains("5"));
    EXPECT_FALSE(domain.contains("-headless"));
    EXPECT_FALSE(domain.contains("Trailing"));
    EXPECT_EQ(domain.size(), 6u);
}

TEST(NSUserDefaults, ArgumentsBeatPersistentBeatEnvironmentBeatRegistered) {
    TemporaryDirectory directory;
    const std::string path = Paths::join(directory.path(), "Preferences.plist");
    {
        NSUserDefaults earlier(options(path));
        ASSERT_TRUE(earlier.setObject(Value::string("persistent"), "Both"));
        ASSERT_TRUE(earlier.setObject(Value::string("persistent"), "Stored"));
        ASSERT_TRUE(earlier.setObject(Value::array({Value::string("ja")}), "AppleLanguages"));
    }
    NSUserDefaults defaults(options(path, {"-Both", "argument", "-Only", "argument"}));
    defaults.registerDefaults({{"Both", Value::string("registered")},
                               {"Stored", Value::string("registered")},
                               {"Registered", Value::string("registered")},
                               {"AppleLocale", Value::string("registered")}});
    EXPECT_EQ(defaults.objectForKey("Both").stringValue(), "argument");
    EXPECT_EQ(defaults.objectForKey("Only").stringValue(), "argument");
    EXPECT_EQ(defaults.objectForKey("Stored").stringValue(), "persistent");
    EXPECT_EQ(defaults.objectForKey("Registered").stringValue(), "registered");
    EXPECT_EQ(defaults.arrayForKey("AppleLanguages"), Value::array({Value::string("ja")}));
    EXPECT_EQ(defaults.stringForKey("AppleLocale"), "de_DE");
    EXPECT_TRUE(defaults.objectForKey("Missing").isAbsent());

    // Setting a key the command line overrides stores it, yet the argument still wins.
    ASSERT_TRUE(defaults.setObject(Value::string("new"), "Both"));
    EXPECT_EQ(defaults.objectForKey("Both").stringValue(), "argument");
    EXPECT_EQ(defaults.persistentDomain()["Both"].stringValue(), "new");
    defaults.removeObjectForKey("Stored");
    EXPECT_EQ(defaults.objectForKey("Stored").stringValue(), "registered");
}

TEST(NSUserDefaults, PersistsPrivatelyAndNeverWritesArguments) {
    TemporaryDirectory directory;
    const std::string home = Paths::join(directory.path(), "data/clatterbox");
    const std::string path = Paths::join(home, "Preferences.plist");
    {
        NSUserDefaults defaults(options(path, {"-FromCommandLine", "yes"}));
        EXPECT_FALSE(
            NSFileManager::defaultManager().fileExistsAtPath(path)); // nothing written until a change
        ASSERT_TRUE(defaults.setObject(Value::integer(42), "Count"));
        ASSERT_TRUE(defaults.setObject(Value::date(1245241800), "When"));
        EXPECT_FALSE(defaults.setObject(Value::null(), "Null"));
        EXPECT_FALSE(defaults.setObject(Value::array({Value::geometry(CGSize{1, 2})}), "Geometry"));
        EXPECT_TRUE(defaults.objectForKey("Null").isAbsent());
        EXPECT_TRUE(defaults.synchronize());
    }
    EXPECT_EQ(permissionsOf(path), 0600u);
    EXPECT_EQ(permissionsOf(home), 0700u);
    std::string contents = readWholeFile(path);
    EXPECT_EQ(contents.find("FromCommandLine"), std::string::npos);
    EXPECT_EQ(contents.find("AppleLanguages"), std::string::npos); // derived, not stored

    NSUserDefaults reread(options(path));
    EXPECT_EQ(reread.integerForKey("Count"), 42);
    EXPECT_EQ(reread.objectForKey("When"), Value::date(1245241800));
    EXPECT_TRUE(reread.objectForKey("FromCommandLine").isAbsent());
}

TEST(NSUserDefaults, DamagedFileIsKeptAsideNotLost) {
    TemporaryDirectory directory;
    const std::string path = Paths::join(directory.path(), "Preferences.plist");
    for (const char* damaged : {"<plist><dict><key>a</key>", "(not, a, dictionary)"}) {
        ASSERT_TRUE(NSFileManager::defaultManager().writeToFile(path, std::string(damaged), true));
        NSUserDefaults defaults(options(path));
        EXPECT_TRUE(defaults.persistentDomain().empty());
        EXPECT_EQ(readWholeFile(path), damaged); // reading alone changes nothing
        ASSERT_TRUE(defaults.setObject(Value::string("v"), "k"));
        EXPECT_EQ(readWholeFile(path + ".damaged"), damaged);
        EXPECT_EQ(NSUserDefaults(options(path)).stringForKey("k"), "v");
    }
}

TEST(NSUserDefaults, TypedReadersConvertAsThePlatformDoes) {
    NSUserDefaults defaults(options(""));
    defaults.registerDefaults({
        {"yes", Value::string("YES")},
        {"true", Value::string(" true")},
        {"one", Value::string("+01")},
        {"no", Value::string("NO")},
        {"zero", Value::string("0")},
        {"number", Value::integer(7)},
        {"text", Value::string("42abc")},
        {"huge", Value::string("99999999999999999999")},
        {"real", Value::string("2.75xyz")},
        {"double", Value::number(2.5)},
        {"flag", Value::boolean(true)},
        {"list", Value::array({Value::string("a")})},
        {"table", Value::dictionary({{"a", Value::string("b")}})},
    });
    EXPECT_TRUE(defaults.boolForKey("yes"));
    EXPECT_TRUE(defaults.boolForKey("true"));
    EXPECT_TRUE(defaults.boolForKey("one"));
    EXPECT_TRUE(defaults.boolForKey("number"));
    EXPECT_FALSE(defaults.boolForKey("no"));
    EXPECT_FALSE(defaults.boolForKey("zero"));
    EXPECT_FALSE(defaults.boolForKey("list"));
    EXPECT_FALSE(defaults.boolForKey("missing"));
    EXPECT_EQ(defaults.integerForKey("text"), 42);
    EXPECT_EQ(defaults.integerForKey("huge"), INT64_MAX);
    EXPECT_EQ(defaults.integerForKey("double"), 2);
    EXPECT_DOUBLE_EQ(defaults.doubleForKey("real"), 2.75);
    EXPECT_EQ(defaults.stringForKey("number"), "7");
    EXPECT_EQ(defaults.stringForKey("double"), "2.5");
    EXPECT_EQ(defaults.stringForKey("flag"), "1");
    EXPECT_FALSE(defaults.stringForKey("list"));
    EXPECT_TRUE(defaults.arrayForKey("list").isArray());
    EXPECT_TRUE(defaults.arrayForKey("table").isAbsent());
    EXPECT_TRUE(defaults.dictionaryForKey("table").isDictionary());
    EXPECT_TRUE(defaults.dictionaryForKey("yes").isAbsent());
}

TEST(NSUserDefaults, NumbersFromTextIgnoreTheProcessLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
    NSUserDefaults defaults(options("", {"-Ratio", "2.5"}));
    double ratio = defaults.doubleForKey("Ratio");
    defaults.setObject(Value::number(0.25), "Quarter");
    std::optional<std::string> quarter = defaults.stringForKey("Quarter");
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_DOUBLE_EQ(ratio, 2.5);
    EXPECT_EQ(quarter, "0.25");
}

TEST(NSUserDefaults, StandardDefaultsCanBeReplaced) {
    auto mine = std::make_shared<NSUserDefaults>(options(""));
    NSUserDefaults::setStandardUserDefaults(mine);
    EXPECT_EQ(NSUserDefaults::standardUserDefaults(), mine);
    NSUserDefaults::setStandardUserDefaults(nullptr);
    EXPECT_EQ(NSUserDefaults::defaultPath(ProcessEnvironment(Variables{{"XDG_DATA_HOME", "/x"}})),
              "/x/clatterbox/Preferences.plist");
}
