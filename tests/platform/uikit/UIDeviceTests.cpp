#include "platform/uikit/UIDevice.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

bool consistsOf(const std::string& text, std::string_view characters) {
    return !text.empty() && text.find_first_not_of(characters) == std::string::npos;
}

constexpr const char* sampleMachineId = "0123456789abcdef0123456789abcdef";

void writeFile(const std::string& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

UIDevice::Sources sourcesIn(const TemporaryDirectory& directory) {
    UIDevice::Sources sources;
    sources.machineIdPath = directory.path() + "/machine-id";
    sources.fallbackMachineIdPath = directory.path() + "/dbus-machine-id";
    sources.kernelName = "Linux";
    sources.kernelRelease = "6.1.0-18-amd64";
    return sources;
}

} // namespace

TEST(UIDeviceUniqueIdentifier, IsAnAppSpecificDigestOfTheMachineId) {
    auto identifier = UIDevice::uniqueIdentifierForMachineId(sampleMachineId);
    ASSERT_TRUE(identifier);
    // HMAC-SHA256(key: machine id, message: "clatterbox"), first 40 hex digits. Pinned, because a
    // change would give every installation a new identity.
    EXPECT_EQ(*identifier, "85cd97c5a1aeeeb6208c334328a1e238facf0412");
    EXPECT_EQ(identifier->find("0123456789abcdef"), std::string::npos);

    // The file's line end, upper-case digits: the same machine, the same identifier.
    EXPECT_EQ(UIDevice::uniqueIdentifierForMachineId(std::string(sampleMachineId) + "\n"), identifier);
    EXPECT_EQ(UIDevice::uniqueIdentifierForMachineId("0123456789ABCDEF0123456789ABCDEF"), identifier);
    EXPECT_NE(UIDevice::uniqueIdentifierForMachineId("1123456789abcdef0123456789abcdef"), identifier);
}

TEST(UIDeviceUniqueIdentifier, NoneForAnythingButAMachineId) {
    for (const char* text : {"", "\n", "uninitialized\n", "0123456789abcdef0123456789abcde",
                             "0123456789abcdef0123456789abcdef0", "0123456789abcdef0123456789abcdeg",
                             "00000000000000000000000000000000", "0123456789abcdef 0123456789abcdef"}) {
        EXPECT_FALSE(UIDevice::uniqueIdentifierForMachineId(text)) << '"' << text << '"';
    }
}

TEST(UIDeviceSources, MachineIdFileGivesTheIdentifier) {
    TemporaryDirectory directory;
    auto sources = sourcesIn(directory);

    EXPECT_FALSE(UIDevice::deviceFromSources(sources)->uniqueIdentifier()) << "no file";

    writeFile(sources.fallbackMachineIdPath, std::string(sampleMachineId) + "\n");
    EXPECT_EQ(UIDevice::deviceFromSources(sources)->uniqueIdentifier(),
              UIDevice::uniqueIdentifierForMachineId(sampleMachineId))
        << "the fallback file is read when the first is missing";

    writeFile(sources.machineIdPath, "fedcba9876543210fedcba9876543210\n");
    EXPECT_EQ(UIDevice::deviceFromSources(sources)->uniqueIdentifier(),
              UIDevice::uniqueIdentifierForMachineId("fedcba9876543210fedcba9876543210"));

    writeFile(sources.machineIdPath, "uninitialized\n");
    EXPECT_EQ(UIDevice::deviceFromSources(sources)->uniqueIdentifier(),
              UIDevice::uniqueIdentifierForMachineId(sampleMachineId))
        << "an unset id falls through to the other file";
}

TEST(UIDeviceSources, SystemFactsComeFromTheKernel) {
    TemporaryDirectory directory;
    auto sources = sourcesIn(directory);
    auto device = UIDevice::deviceFromSources(sources);
    EXPECT_EQ(device->model(), "PC");
    EXPECT_EQ(device->systemName(), "Linux");
    EXPECT_EQ(device->systemVersion(), "6.1.0");

    sources.kernelRelease = "unknown";
    sources.kernelName = "\r\n";
    device = UIDevice::deviceFromSources(sources);
    EXPECT_EQ(device->systemVersion(), "0");
    EXPECT_EQ(device->systemName(), "Linux");
}

TEST(UIDeviceSources, NumericVersionPrefix) {
    const std::pair<const char*, const char*> cases[] = {
        {"6.1.0-18-amd64", "6.1.0"},
        {"5.15.0", "5.15.0"},
        {"6.8", "6.8"},
        {"4.19.0+", "4.19.0"},
        {"10.0.0.", "10.0.0"},
        {"6..1", "6"},
        {"-6.1", ""},
        {"", ""},
        {".5", ""},
        {"3.1.2\n", "3.1.2"},
        {"6.1.0\r\nX: y", "6.1.0"},
    };
    for (auto [release, expected] : cases)
        EXPECT_EQ(UIDevice::numericVersionPrefix(release), expected) << release;
    EXPECT_EQ(UIDevice::numericVersionPrefix(std::string(200, '1')).size(), UIDevice::maximumFactLength);
}

TEST(UIDeviceSources, FactsAreCleanedForHeaders) {
    EXPECT_EQ(UIDevice::sanitizedFact("Linux\r\nX-Injected: 1"), "LinuxX-Injected: 1");
    EXPECT_EQ(UIDevice::sanitizedFact(std::string("a\0b\x7f", 4)), "ab");
    EXPECT_EQ(UIDevice::sanitizedFact(std::string(100, 'x')).size(), UIDevice::maximumFactLength);
    // Two-byte characters: a cut at the limit must not leave half of one.
    std::string umlauts;
    for (int i = 0; i < 40; ++i)
        umlauts += "\xC3\xA4";
    std::string cut = UIDevice::sanitizedFact(umlauts);
    EXPECT_EQ(cut.size(), UIDevice::maximumFactLength);
    EXPECT_EQ(cut.substr(cut.size() - 2), "\xC3\xA4");
    EXPECT_EQ(UIDevice::sanitizedFact("x" + umlauts).size(), UIDevice::maximumFactLength - 1);

    UIDevice device({"PC\n", "Li\tnux", "6.1", std::string("ab\rc")});
    EXPECT_EQ(device.model(), "PC");
    EXPECT_EQ(device.systemName(), "Linux");
    EXPECT_EQ(device.uniqueIdentifier(), "abc");
}

TEST(UIDeviceCurrent, DescribesThisMachineAndCanBeReplaced) {
    auto device = UIDevice::currentDevice();
    ASSERT_TRUE(device);
    EXPECT_EQ(UIDevice::currentDevice(), device);
    EXPECT_TRUE(consistsOf(device->systemVersion(), "0123456789.")) << device->systemVersion();
    if (device->uniqueIdentifier()) {
        EXPECT_EQ(device->uniqueIdentifier()->size(), 40u);
        EXPECT_TRUE(consistsOf(*device->uniqueIdentifier(), "0123456789abcdef"));
    }

    auto replacement = std::make_shared<UIDevice>(UIDevice::Facts{"PC", "Linux", "3.1.2", std::nullopt});
    UIDevice::setCurrentDevice(replacement);
    EXPECT_EQ(UIDevice::currentDevice(), replacement);
    UIDevice::setCurrentDevice(nullptr);
    EXPECT_NE(UIDevice::currentDevice(), replacement);
}
