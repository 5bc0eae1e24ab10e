#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/Paths.h"
#include "platform/host/ApplicationLauncher.h"
#include "platform/host/UIApplicationMain.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIApplicationDelegate.h"
#include "platform/uikit/UIKitClasses.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

struct ArgumentsCase {
    std::vector<std::string> arguments;
    std::string problem; // a part of the message; empty when the arguments are good
};

TEST(ApplicationLauncherArguments, LeftoverArgumentsMustBeSettings) {
    const ArgumentsCase cases[] = {
        {{}, ""},
        {{"-RaVezAdServerHost", "127.0.0.1:9"}, ""},
        {{"-Greeting", "--not-an-option", "-Count", "-3"}, ""},
        {{"-Greeting"}, "the setting -Greeting needs a value"},
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"-Greeting", "hello", "stray"}, "unexpected argument 'stray'"},
        {{"-"}, "unexpected argument '-'"},
        {{"-7", "x"}, "unexpected argument '-7'"},
    };
    for (const ArgumentsCase& test : cases) {
        SCOPED_TRACE(::testing::PrintToString(test.arguments));
        auto problem = ApplicationLauncher::checkArguments(test.arguments);
        if (test.problem.empty()) {
            EXPECT_FALSE(problem) << *problem;
        } else {
            ASSERT_TRUE(problem);
            EXPECT_NE(problem->find(test.problem), std::string::npos) << *problem;
        }
    }
}

TEST(ApplicationLauncherSettings, TheDataDirectoryHoldsTheDocumentsAndTheSettings) {
    TemporaryDirectory data;
    HostOptions options;
    options.dataDirectory = data.path();
    options.remainingArguments = {"-Greeting", "hello"};
    ApplicationLauncher::applySettings(options);

    EXPECT_EQ(Paths::applicationDataDirectory(), data.path());
    EXPECT_EQ(Paths::documentsDirectory(), data.path() + "/Documents");
    auto defaults = NSUserDefaults::standardUserDefaults();
    EXPECT_EQ(defaults->stringForKey("Greeting"), "hello");
    EXPECT_TRUE(defaults->setObject(Value::string("kept"), "Saved"));
    EXPECT_TRUE(NSFileManager::defaultManager().fileExistsAtPath(data.path() + "/Preferences.plist"));

    Paths::setApplicationDataDirectory("");
    NSUserDefaults::setStandardUserDefaults(nullptr);
}

int finishedLaunching = 0;

class LaunchDelegate : public NSObject, public UIApplicationDelegate {
public:
    std::string className() const override { return "LaunchDelegate"; }
    void applicationDidFinishLaunching(UIApplication&) override { ++finishedLaunching; }
};

const char* kMainFile = R"(<plist version="1.0"><dict>
  <key>objects</key><array>
    <dict><key>class</key><string>LaunchDelegate</string><key>id</key><string>delegate</string></dict>
  </array>
  <key>outlets</key><array>
    <dict><key>source</key><string>File's Owner</string><key>outlet</key><string>delegate</string>
      <key>destination</key><string>delegate</string></dict>
  </array>
</dict></plist>)";

std::string info(const std::string& entries) {
    return "<plist version=\"1.0\"><dict><key>CFBundleName</key><string>Test</string>" + entries +
           "</dict></plist>";
}

// A bundle in a fresh directory as the main bundle, a fresh application and the launch test's
// classes registered.
class ApplicationLauncherTest : public ::testing::Test {
protected:
    ApplicationLauncherTest() {
        UIApplication::resetSharedApplication();
        NSBundle::setMainBundle(std::make_shared<NSBundle>(resources.path()));
        registerUIKitClasses();
        ClassRegistry::shared().registerClass<LaunchDelegate>("LaunchDelegate");
        finishedLaunching = 0;
    }
    ~ApplicationLauncherTest() override {
        ClassRegistry::shared().unregisterClass("LaunchDelegate");
        NSBundle::setMainBundle(nullptr);
        UIApplication::resetSharedApplication();
    }
    void write(const std::string& name, const std::string& contents) {
        std::ofstream(resources.path() + "/" + name) << contents;
    }

    TemporaryDirectory resources;
};

TEST_F(ApplicationLauncherTest, LoadsTheMainInterfaceFileWithTheApplicationAsOwnerThenFinishesLaunching) {
    write("Info.plist", info("<key>NSMainNibFile</key><string>Main</string>"));
    write("Main.plist", kMainFile);
    ApplicationLauncher launcher;
    auto problem = launcher.launch();
    ASSERT_FALSE(problem) << *problem;

    auto delegate = UIApplication::sharedApplication()->delegate().lock();
    ASSERT_TRUE(delegate);
    EXPECT_EQ(finishedLaunching, 1);
    // The application does not own its delegate: the launcher keeps it for the run.
    ASSERT_EQ(launcher.keptObjects().size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<UIApplicationDelegate>(launcher.keptObjects().front()), delegate);
}

TEST_F(ApplicationLauncherTest, MakesANamedDelegateWithoutAnInterfaceFile) {
    write("Info.plist", info(""));
    ApplicationLauncher launcher;
    EXPECT_FALSE(launcher.launch("UIApplication", "LaunchDelegate"));
    EXPECT_TRUE(UIApplication::sharedApplication()->delegate().lock());
    EXPECT_EQ(finishedLaunching, 1);
}

struct LaunchFailureCase {
    const char* name;
    const char* info; // Info.plist, none when null
    const char* principal;
    const char* delegate;
    const char* problem; // a part of the message
};

class ApplicationLauncherFailureTest : public ApplicationLauncherTest,
                                       public ::testing::WithParamInterface<LaunchFailureCase> {};

TEST_P(ApplicationLauncherFailureTest, ReportsWhyAndDoesNotFinishLaunching) {
    const LaunchFailureCase& test = GetParam();
    if (test.info)
        write("Info.plist", test.info);
    write("Main.plist", kMainFile);
    write("Broken.plist", "{ objects = ( { class = NoSuchClass; } ); }");
    ApplicationLauncher launcher;
    auto problem = launcher.launch(test.principal, test.delegate);
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find(test.problem), std::string::npos) << *problem;
    EXPECT_EQ(finishedLaunching, 0);
}

const std::string kMissingFile = info("<key>NSMainNibFile</key><string>Missing</string>");
const std::string kBrokenFile = info("<key>NSMainNibFile</key><string>Broken</string>");
const std::string kNumberFile = info("<key>NSMainNibFile</key><integer>3</integer>");
const std::string kOtherPrincipal = info("<key>NSPrincipalClass</key><string>MyApplication</string>");
const std::string kPlain = info("");

INSTANTIATE_TEST_SUITE_P(
    Cases, ApplicationLauncherFailureTest,
    ::testing::Values(
        LaunchFailureCase{"NoInfo", nullptr, nullptr, nullptr, "no bundle information"},
        LaunchFailureCase{"DamagedInfo", "<plist><dict>", nullptr, nullptr, "no bundle information"},
        LaunchFailureCase{"MissingInterfaceFile", kMissingFile.c_str(), nullptr, nullptr,
                          "Missing.plist: not found"},
        LaunchFailureCase{"BadInterfaceFile", kBrokenFile.c_str(), nullptr, nullptr,
                          "no class named 'NoSuchClass'"},
        LaunchFailureCase{"InterfaceFileNotAString", kNumberFile.c_str(), nullptr, nullptr,
                          "NSMainNibFile must be a string"},
        LaunchFailureCase{"OtherPrincipalClassInInfo", kOtherPrincipal.c_str(), nullptr, nullptr,
                          "must be UIApplication, not 'MyApplication'"},
        LaunchFailureCase{"OtherPrincipalClassGiven", kPlain.c_str(), "UIView", nullptr,
                          "must be UIApplication"},
        LaunchFailureCase{"UnknownDelegateClass", kPlain.c_str(), nullptr, "Nope", "no class named 'Nope'"},
        LaunchFailureCase{"DelegateClassThatIsNoDelegate", kPlain.c_str(), nullptr, "UIView",
                          "'UIView' is not an application delegate"}),
    [](const ::testing::TestParamInfo<LaunchFailureCase>& info) { return std::string(info.param.name); });

TEST_F(ApplicationLauncherTest, UIApplicationMainAnswersHelpAndRefusesABadCommandLineBeforeLaunching) {
    write("Info.plist", info("<key>NSMainNibFile</key><string>Main</string>"));
    write("Main.plist", kMainFile);
    struct Run {
        std::vector<std::string> arguments;
        int status;
    };
    const Run runs[] = {
        {{"clatterbox", "--help"}, 0},       {{"clatterbox", "--headless", "-h"}, 0},
        {{"clatterbox", "--scale", "0"}, 2}, {{"clatterbox", "--data-dir"}, 2},
        {{"clatterbox", "--frobnicate"}, 2}, {{"clatterbox", "-Greeting"}, 2},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(::testing::PrintToString(run.arguments));
        std::vector<char*> argv;
        for (const auto& argument : run.arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        int status = UIApplicationMain(static_cast<int>(run.arguments.size()), argv.data(), nullptr, nullptr);
        std::string out = ::testing::internal::GetCapturedStdout();
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, run.status);
        if (run.status == 0)
            EXPECT_NE(out.find("--data-dir DIR"), std::string::npos) << out;
        else
            EXPECT_NE(err.find("clatterbox: "), std::string::npos) << err;
        EXPECT_EQ(finishedLaunching, 0);
    }
}

} // namespace
