#include "UIKitTestSupport.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/NSBundle.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIKitClasses.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UINibConnectable.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/TestSupport.h"

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Each object records when it was woken and what it could see connected then.
std::vector<std::string>& wakeLog() {
    static std::vector<std::string> log;
    return log;
}

// An owner with outlets for a button and a label and the actions "tap" and "press".
class NibOwner : public UIViewController, public UINibConnectable {
public:
    std::string className() const override { return "NibOwner"; }
    bool setOutlet(const std::string& name, const std::shared_ptr<NSObject>& object) override {
        if (name == "button" && std::dynamic_pointer_cast<UIButton>(object)) {
            button = std::dynamic_pointer_cast<UIButton>(object);
            return true;
        }
        if (name == "label" && std::dynamic_pointer_cast<UILabel>(object)) {
            label = std::dynamic_pointer_cast<UILabel>(object);
            return true;
        }
        return false;
    }
    bool hasAction(const std::string& name) const override { return name == "tap" || name == "press"; }
    bool performAction(const std::string& name) override {
        performed.push_back(name);
        return hasAction(name);
    }
    void awakeFromNib() override { wakeLog().push_back("owner"); }

    std::shared_ptr<UIButton> button;
    std::shared_ptr<UILabel> label;
    std::vector<std::string> performed;
};

// A plain object with an outlet "peer" to any object.
class NibPeer : public NSObject, public UINibConnectable {
public:
    std::string className() const override { return "NibPeer"; }
    bool setOutlet(const std::string& name, const std::shared_ptr<NSObject>& object) override {
        if (name != "peer")
            return false;
        peer = object;
        return true;
    }
    void awakeFromNib() override {
        wakeLog().push_back(std::string("peer:") + (peer ? "connected" : "alone"));
    }

    std::shared_ptr<NSObject> peer;
};

Value str(const char* text) {
    return Value::string(text);
}
Value num(double number) {
    return Value::number(number);
}
Value list(std::initializer_list<Value> items) {
    return Value::array(items);
}
Value dict(std::initializer_list<Dictionary::Entry> entries) {
    return Value::dictionary(Dictionary(entries));
}
Value outlet(const char* source, const char* name, const char* destination) {
    return dict({{"source", str(source)}, {"outlet", str(name)}, {"destination", str(destination)}});
}
Value action(const char* source, const char* name, const char* destination) {
    return dict({{"source", str(source)}, {"action", str(name)}, {"destination", str(destination)}});
}

// A view with a button and a label, a peer connected to the button, the owner's outlets and an
// action: every part of the format once.
Dictionary goodFile() {
    Value button = dict({{"class", str("UIButton")},
                         {"id", str("button")},
                         {"buttonType", str("roundedRect")},
                         {"frame", list({num(10), num(20), num(100), num(44)})},
                         {"tag", Value::integer(7)},
                         {"title", str("Play")},
                         {"titleColor", list({num(1), num(0), num(0)})},
                         {"font", dict({{"name", str("Helvetica-Bold")}, {"size", num(13)}})}});
    Value label = dict({{"class", str("UILabel")},
                        {"id", str("label")},
                        {"frame", list({num(0), num(100), num(320), num(20)})},
                        {"text", str("Hello")},
                        {"textAlignment", str("center")},
                        {"numberOfLines", Value::integer(2)},
                        {"hidden", Value::boolean(true)}});
    Value root = dict({{"class", str("UIView")},
                       {"id", str("root")},
                       {"frame", list({num(0), num(20), num(320), num(460)})},
                       {"backgroundColor", list({num(0.5), num(1)})},
                       {"autoresizingMask", list({str("flexibleWidth"), str("flexibleHeight")})},
                       {"subviews", list({button, label})}});
    Value peer = dict({{"class", str("NibPeer")}, {"id", str("peer")}});
    return Dictionary{
        {"objects", list({root, peer})},
        {"outlets", list({outlet("File's Owner", "view", "root"), outlet("File's Owner", "button", "button"),
                          outlet("File's Owner", "label", "label"), outlet("peer", "peer", "button")})},
        {"actions", list({action("button", "tap", "File's Owner")})}};
}

// The good file with one change: `path` names a top-level key, then array indices and keys
// ("objects", "0", "subviews", "0", "tag"); the absent value removes the entry.
Value changed(const std::vector<std::string>& path, Value replacement) {
    std::function<Value(const Value&, std::size_t)> change = [&](const Value& value,
                                                                 std::size_t depth) -> Value {
        if (depth == path.size())
            return replacement;
        if (const Dictionary* dictionary = value.asDictionary()) {
            Dictionary copy = *dictionary;
            copy.set(path[depth], change(copy.get(path[depth]), depth + 1));
            return Value::dictionary(std::move(copy));
        }
        Array copy = *value.asArray();
        std::size_t index = std::stoul(path[depth]);
        if (index >= copy.size())
            copy.push_back(change(Value(), depth + 1));
        else
            copy[index] = change(copy[index], depth + 1);
        return Value::array(std::move(copy));
    };
    return change(Value::dictionary(goodFile()), 0);
}

class UINibTest : public UIKitTest {
protected:
    void SetUp() override {
        registerUIKitClasses();
        ClassRegistry::shared().registerClass<NibOwner>("NibOwner");
        ClassRegistry::shared().registerClass<NibPeer>("NibPeer");
        wakeLog().clear();
    }
    void TearDown() override {
        ClassRegistry::shared().unregisterClass("NibOwner");
        ClassRegistry::shared().unregisterClass("NibPeer");
        UIKitTest::TearDown();
    }

    std::shared_ptr<NibOwner> owner = std::make_shared<NibOwner>();
};

TEST_F(UINibTest, CreatesConnectsAndWakesTheObjectsOfAFile) {
    UINib nib(Value::dictionary(goodFile()), "Good.plist");
    std::optional<NSError> error;
    auto objects = nib.instantiateWithOwner(owner, &error);
    ASSERT_TRUE(objects) << error->localizedDescription().value_or("");

    ASSERT_EQ(objects->size(), 2u);
    auto root = std::dynamic_pointer_cast<UIView>((*objects)[0]);
    auto peer = std::dynamic_pointer_cast<NibPeer>((*objects)[1]);
    ASSERT_TRUE(root && peer);
    EXPECT_EQ(owner->view(), root);
    expectRectNear(root->frame(), CGRectMake(0, 20, 320, 460));
    EXPECT_TRUE(root->backgroundColor()->isEqual(*UIColor::colorWithWhite(0.5, 1)));
    EXPECT_EQ(root->autoresizingMask(),
              unsigned(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight));

    // Subviews in the file's order, connected to the owner's outlets.
    ASSERT_EQ(root->subviews().size(), 2u);
    EXPECT_EQ(root->subviews()[0], owner->button);
    EXPECT_EQ(root->subviews()[1], owner->label);
    EXPECT_EQ(peer->peer, owner->button);

    auto& button = *owner->button;
    EXPECT_EQ(button.buttonType(), UIButtonTypeRoundedRect);
    expectRectNear(button.frame(), CGRectMake(10, 20, 100, 44));
    EXPECT_EQ(button.tag(), 7);
    EXPECT_EQ(button.titleForState(UIControlStateNormal), "Play");
    EXPECT_TRUE(button.titleColorForState(UIControlStateNormal)->isEqual(*UIColor::colorWithRed(1, 0, 0, 1)));
    EXPECT_EQ(button.font()->fontName(), "Helvetica-Bold");
    EXPECT_EQ(button.font()->pointSize(), 13);

    auto& label = *owner->label;
    EXPECT_EQ(label.text(), "Hello");
    EXPECT_EQ(label.textAlignment(), UITextAlignmentCenter);
    EXPECT_EQ(label.numberOfLines(), 2);
    EXPECT_TRUE(label.isHidden());

    // Every object made by the file is woken once, after every connection; the owner is not.
    EXPECT_EQ(wakeLog(), std::vector<std::string>{"peer:connected"});
}

TEST_F(UINibTest, ActionsReachTheirTargetWhileItLivesAndOnlyForTheirEvent) {
    Value file = changed({"actions", "1"}, dict({{"source", str("button")},
                                                 {"event", str("touchDown")},
                                                 {"action", str("press")},
                                                 {"destination", str("File's Owner")}}));
    auto objects = UINib(file, "Actions.plist").instantiateWithOwner(owner);
    ASSERT_TRUE(objects);
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    window->addSubview(owner->view());
    window->makeKeyAndVisible();

    // The button is at (10, 20) in a view at (0, 20).
    auto app = UIApplication::sharedApplication();
    app->sendTouch(UITouchPhaseBegan, CGPointMake(50, 60));
    EXPECT_EQ(owner->performed, std::vector<std::string>{"press"});
    app->sendTouch(UITouchPhaseEnded, CGPointMake(50, 60));
    EXPECT_EQ(owner->performed, (std::vector<std::string>{"press", "tap"}));

    // The control does not keep its target: once the owner is gone a tap does nothing.
    auto button = owner->button;
    std::weak_ptr<NibOwner> weakOwner = owner;
    owner.reset();
    EXPECT_TRUE(weakOwner.expired());
    button->sendActionsForControlEvents(UIControlEventTouchUpInside);
}

TEST_F(UINibTest, ReadsXMLInterfaceFilesAndLoadsWithoutAnOwnerWhenNoneIsNamed) {
    const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>objects</key><array>
    <dict><key>class</key><string>UIWindow</string><key>id</key><string>window</string>
      <key>frame</key><array><integer>0</integer><integer>0</integer><real>320</real><real>480</real></array></dict>
    <dict><key>class</key><string>NibPeer</string><key>id</key><string>peer</string></dict>
  </array>
  <key>outlets</key><array>
    <dict><key>source</key><string>peer</string><key>outlet</key><string>peer</string>
      <key>destination</key><string>window</string></dict>
  </array>
</dict></plist>)";
    std::optional<NSError> error;
    auto nib = UINib::nibWithData(xml, "Window.plist", &error);
    ASSERT_TRUE(nib);
    auto objects = nib->instantiateWithOwner(nullptr, &error);
    ASSERT_TRUE(objects);
    auto window = std::dynamic_pointer_cast<UIWindow>(objects->front());
    ASSERT_TRUE(window);
    expectRectNear(window->frame(), CGRectMake(0, 0, 320, 480));
    EXPECT_EQ(std::dynamic_pointer_cast<NibPeer>(objects->back())->peer, window);
}

struct BadFileCase {
    const char* name;
    Value file;
    const char* message; // a part of the error's message
    bool ownerOutletFails = false;
};

class UINibBadFileTest : public UINibTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(UINibBadFileTest, FailsWithAClearErrorAndWakesNothing) {
    const BadFileCase& bad = GetParam();
    auto originalView = std::make_shared<UIView>();
    owner->setView(originalView);
    std::optional<NSError> error;
    auto objects = UINib(bad.file, "Bad.plist").instantiateWithOwner(owner, &error);
    EXPECT_FALSE(objects);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), UINibErrorDomain);
    EXPECT_EQ(error->code(), UINibInvalidError);
    std::string message = error->localizedDescription().value_or("");
    EXPECT_NE(message.find("Bad.plist"), std::string::npos) << message;
    EXPECT_NE(message.find(bad.message), std::string::npos) << message;
    EXPECT_TRUE(wakeLog().empty());
    // The owner's outlets are connected last, so a file that fails before them leaves it as it was.
    if (!bad.ownerOutletFails) {
        EXPECT_EQ(owner->view(), originalView);
        EXPECT_FALSE(owner->button);
    }
}

const Value kAbsent;

INSTANTIATE_TEST_SUITE_P(
    Cases, UINibBadFileTest,
    ::testing::Values(
        BadFileCase{"TopLevelNotADictionary", list({}), "top level must be a dictionary"},
        BadFileCase{"UnknownTopLevelKey", changed({"connections"}, list({})), "unknown key 'connections'"},
        BadFileCase{"ObjectsNotAnArray", changed({"objects"}, str("root")), "'objects' must be an array"},
        BadFileCase{"ObjectNotADictionary", changed({"objects", "2"}, str("UIView")), "must be a dictionary"},
        BadFileCase{"NoClass", changed({"objects", "1", "class"}, kAbsent), "needs the string 'class'"},
        BadFileCase{"UnknownClass", changed({"objects", "1", "class"}, str("NoSuchClass")),
                    "no class named 'NoSuchClass'"},
        BadFileCase{"UnknownProperty", changed({"objects", "0", "subviews", "0", "titel"}, str("Play")),
                    "UIButton has no property 'titel'"},
        BadFileCase{"PropertyOfAnotherClass", changed({"objects", "0", "text"}, str("Hello")),
                    "UIView has no property 'text'"},
        BadFileCase{"FrameOfThreeNumbers",
                    changed({"objects", "0", "frame"}, list({num(0), num(0), num(320)})),
                    "property 'frame' needs [x, y, width, height]"},
        BadFileCase{"NegativeSize",
                    changed({"objects", "0", "frame"}, list({num(0), num(0), num(-1), num(5)})),
                    "property 'frame' needs"},
        BadFileCase{"TagAsText", changed({"objects", "0", "subviews", "0", "tag"}, str("7")),
                    "property 'tag' needs an integer"},
        BadFileCase{"FractionalTag", changed({"objects", "0", "subviews", "0", "tag"}, num(7.5)),
                    "property 'tag' needs an integer"},
        BadFileCase{"HiddenAsNumber", changed({"objects", "0", "subviews", "1", "hidden"}, num(1)),
                    "property 'hidden' needs a boolean"},
        BadFileCase{"ColourOutOfRange",
                    changed({"objects", "0", "backgroundColor"}, list({num(2), num(0), num(0)})),
                    "property 'backgroundColor' needs a colour"},
        BadFileCase{"UnknownFont",
                    changed({"objects", "0", "subviews", "0", "font"},
                            dict({{"name", str("NoSuchFont")}, {"size", num(12)}})),
                    "property 'font' needs a font"},
        BadFileCase{"UnknownResizingFlag",
                    changed({"objects", "0", "autoresizingMask"}, list({str("stretchy")})),
                    "property 'autoresizingMask' needs"},
        BadFileCase{"UnknownButtonType",
                    changed({"objects", "0", "subviews", "0", "buttonType"}, str("round")),
                    "property 'buttonType' needs"},
        BadFileCase{"SubviewsOfANonView", changed({"objects", "1", "subviews"}, list({})),
                    "only views have subviews"},
        BadFileCase{"SubviewThatIsNotAView",
                    changed({"objects", "0", "subviews", "2"}, dict({{"class", str("UIViewController")}})),
                    "a UIViewController is not a view"},
        BadFileCase{"DuplicateID", changed({"objects", "1", "id"}, str("root")),
                    "the id 'root' is already taken"},
        BadFileCase{"OwnerID", changed({"objects", "1", "id"}, str("File's Owner")), "is already taken"},
        BadFileCase{"OutletToUnknownID", changed({"outlets", "3", "destination"}, str("nobody")),
                    "no object with the id 'nobody'"},
        BadFileCase{"UnknownOutlet", changed({"outlets", "3", "outlet"}, str("friend")),
                    "'peer' (NibPeer) has no outlet 'friend'"},
        BadFileCase{"OutletOfTheWrongClass", changed({"outlets", "1", "destination"}, str("label")),
                    "has no outlet 'button' that takes 'label' (UILabel)", true},
        BadFileCase{"OutletWithoutName", changed({"outlets", "3", "outlet"}, kAbsent),
                    "needs the string 'outlet'"},
        BadFileCase{"OutletWithStrayKey", changed({"outlets", "3", "event"}, str("touchDown")),
                    "unknown key 'event'"},
        BadFileCase{"ViewOutletToANonView", changed({"outlets", "0", "destination"}, str("peer")),
                    "has no outlet 'view'", true},
        BadFileCase{"ActionFromANonControl", changed({"actions", "0", "source"}, str("label")),
                    "'label' (UILabel) is not a control"},
        BadFileCase{"UnknownAction", changed({"actions", "0", "action"}, str("dance")),
                    "has no action 'dance'"},
        BadFileCase{"ActionToAnObjectWithoutActions", changed({"actions", "0", "destination"}, str("root")),
                    "has no action 'tap'"},
        BadFileCase{"UnknownEvent", changed({"actions", "0", "event"}, str("shake")),
                    "'event' must name a control event"}),
    [](const ::testing::TestParamInfo<BadFileCase>& info) { return std::string(info.param.name); });

TEST_F(UINibTest, AFileThatNamesItsOwnerNeedsOne) {
    std::optional<NSError> error;
    EXPECT_FALSE(UINib(Value::dictionary(goodFile()), "Good.plist").instantiateWithOwner(nullptr, &error));
    ASSERT_TRUE(error);
    EXPECT_NE(error->localizedDescription()->find("loaded without one"), std::string::npos);
}

TEST_F(UINibTest, DataThatIsNotAPropertyListIsUnreadable) {
    std::optional<NSError> error;
    EXPECT_FALSE(UINib::nibWithData("<plist><dict><key>objects</key>", "Broken.plist", &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), UINibUnreadableError);
    EXPECT_NE(error->localizedDescription()->find("Broken.plist: not a property list"), std::string::npos);
}

// Interface files found by name in a bundle, as view controllers load them.
class UINibBundleTest : public UINibTest {
protected:
    void SetUp() override {
        UINibTest::SetUp();
        NSBundle::setMainBundle(std::make_shared<NSBundle>(resources.path()));
        UINib::installViewControllerNibLoader();
    }
    void TearDown() override {
        UIViewController::setNibLoader(nullptr);
        NSBundle::setMainBundle(nullptr);
        UINibTest::TearDown();
    }
    void write(const std::string& name, const std::string& contents) {
        std::ofstream(resources.path() + "/" + name) << contents;
    }

    TemporaryDirectory resources;
};

const char* kPanelFile = R"(<plist version="1.0"><dict>
  <key>objects</key><array>
    <dict><key>class</key><string>UILabel</string><key>id</key><string>panel</string>
      <key>text</key><string>Panel</string></dict>
  </array>
  <key>outlets</key><array>
    <dict><key>source</key><string>File's Owner</string><key>outlet</key><string>view</string>
      <key>destination</key><string>panel</string></dict>
  </array>
</dict></plist>)";

TEST_F(UINibBundleTest, ViewControllersLoadTheirViewFromTheirInterfaceFile) {
    write("Panel.plist", kPanelFile);
    auto controller = std::make_shared<UIViewController>(std::string("Panel"));
    auto label = std::dynamic_pointer_cast<UILabel>(controller->view());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "Panel");
    EXPECT_EQ(label->viewController(), controller);
}

TEST_F(UINibBundleTest, AControllerWhoseFileIsMissingOrBadGetsAPlainView) {
    write("Bad.plist", "{ objects = ( { class = NoSuchClass; } ); }");
    for (const char* name : {"Missing", "Bad", "../Panel"}) {
        SCOPED_TRACE(name);
        auto controller = std::make_shared<UIViewController>(std::string(name));
        auto view = controller->view();
        ASSERT_TRUE(view);
        EXPECT_EQ(view->className(), "UIView");
        expectRectNear(view->frame(), UIScreen::mainScreen()->applicationFrame());
    }
}

TEST_F(UINibBundleTest, NamesThatLeaveTheBundleFindNothing) {
    std::optional<NSError> error;
    EXPECT_FALSE(UINib::nibWithNibName("../Panel", nullptr, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), UINibNotFoundError);
}

} // namespace
