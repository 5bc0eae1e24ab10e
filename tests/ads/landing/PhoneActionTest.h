#pragma once

#include "adnet/AdnetServer.h"
#include "ads/core/RaVezURLDownload.h"
#include "platform/addressbook/ABAddressBook.h"
#include "platform/animation/AnimationEngine.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIDisplay.h"
#include "tests/ads/core/ServiceSandbox.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualTime.h"
#include "json/CJSONDeserializer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// The call and contact alerts' world: adnet on a free port of 127.0.0.1, a fresh documents
// directory (translations) and address book file, an application on the virtual clock whose
// alerts are tapped with real touches, a device whose system version the test chooses, and the
// log captured line by line.
class PhoneActionTest : public ::testing::Test {
protected:
    PhoneActionTest() : adnet(startAdnet()) {
        UIApplication::resetSharedApplication();
        UIDisplay::shared().attach();
        AnimationEngine::shared().tick(time.now());
        ABAddressBook::setDefaultPath(bookPath());
        previousSink_ = setNSLogSink([this](const std::string& line) { log.push_back(line); });
        setSystemVersion("2.2.1");
    }
    void TearDown() override {
        UIDisplay::shared().setFrameHandler(nullptr);
        time.advance(60);
    }
    ~PhoneActionTest() override {
        setNSLogSink(previousSink_);
        UIDevice::setCurrentDevice(nullptr);
        ABAddressBook::setDefaultPath("");
        UIDisplay::shared().detach();
        UIApplication::resetSharedApplication();
    }

    static std::unique_ptr<AdnetServer> startAdnet() {
        auto server = std::make_unique<AdnetServer>(
            AdnetServer::Configuration{.port = 0, .contentFolder = sourcePath("adnet/content")});
        std::string problem;
        if (!server->start(problem))
            throw std::runtime_error(problem);
        return server;
    }

    std::string url(const std::string& path) const { return adnet->baseURL() + path; }
    std::string bookPath() const { return sandbox.documents() + "/Contacts/contacts.vcf"; }

    static void setSystemVersion(const std::string& version) {
        UIDevice::setCurrentDevice(
            std::make_shared<UIDevice>(UIDevice::Facts{"iPhone", "iPhone OS", version, {}}));
    }

    // Translations of the English texts, as a downloaded strings file would give them.
    void setTranslations(const std::string& stringsFileText) {
        sandbox.setArguments({"-AppleLanguages", "(en)"});
        ServiceSandbox::restart();
        std::string directory = sandbox.documents() + "/ravez/localization_cache/20090617";
        std::filesystem::create_directories(directory);
        std::ofstream(directory + "/en.strings") << stringsFileText;
        RaVezLocalizer::sharedLocalizer()->loadStrings();
    }

    // The body a GET (or, with a body, a POST) of the URL receives, through the ad client's own
    // HTTP client.
    Bytes fetch(const std::string& address, std::optional<Bytes> postBody = std::nullopt) {
        auto download = RaVezURLDownload::create();
        auto owner = std::make_shared<int>();
        bool done = false;
        download->setDelegate(owner);
        download->setSuccessSelector([&](const auto&) { done = true; });
        download->setFailureSelector([&](const auto&) { done = true; });
        download->loadContentsOfURLAtString(address, std::move(postBody));
        EXPECT_TRUE(waitFor([&] { return done; }));
        return download->data().value_or(Bytes{});
    }
    // What adnet answers a click on the ad, decoded as the ad client decodes it.
    Value clickResponse(const std::string& adId) {
        return CJSONDeserializer::deserializer()->deserializeAsDictionary(
            Value::data(fetch(url("/click/" + adId), bytesOf(R"({"interactions":[]})"))));
    }

    static bool waitFor(const std::function<bool()>& predicate) {
        return RunLoop::main().runUntil(predicate, 10.0);
    }
    // Long enough for a callback that should not come to have come.
    static void drain() {
        RunLoop::main().runUntil([] { return false; }, 0.2);
    }

    std::size_t recorded(const std::string& kind) { return adnet->recorder().records(0, kind).size(); }
    const std::vector<std::string>& opened() const {
        return UIApplication::sharedApplication()->openedURLs();
    }

    static std::shared_ptr<UIAlertView> onlyVisibleAlert() {
        auto alerts = UIAlertView::visibleAlerts();
        return alerts.size() == 1 ? alerts[0] : nullptr;
    }
    // A finger on the button of the alert on the screen, then time for the alert to go.
    void tapButton(int index) {
        auto alert = onlyVisibleAlert();
        ASSERT_TRUE(alert);
        auto frame = alert->screenFrameOfButtonAtIndex(index);
        ASSERT_TRUE(frame);
        CGPoint p = {frame->origin.x + frame->size.width / 2, frame->origin.y + frame->size.height / 2};
        UIApplication::sharedApplication()->sendTouch(UITouchPhaseBegan, p);
        UIApplication::sharedApplication()->sendTouch(UITouchPhaseEnded, p);
        time.advance(1);
    }

    // The records of the book file as it is now.
    std::vector<std::shared_ptr<ABPerson>> people() const {
        auto book = ABAddressBook::createWithPath(bookPath());
        return book ? book->copyArrayOfAllPeople() : std::vector<std::shared_ptr<ABPerson>>{};
    }
    std::vector<std::shared_ptr<ABPerson>> peopleOf(const std::string& organization) const {
        std::vector<std::shared_ptr<ABPerson>> found;
        for (auto& person : people()) {
            if (person->copyValue(kABPersonOrganizationProperty) == Value::string(organization))
                found.push_back(person);
        }
        return found;
    }
    static bool isOurs(const ABPerson& person) {
        return person.copyValue(kABPersonAddedByApplicationProperty) == Value::integer(1);
    }

    ServiceSandbox sandbox;
    VirtualTime time;
    std::unique_ptr<AdnetServer> adnet;
    std::vector<std::string> log;

private:
    NSLogSink previousSink_;
};
