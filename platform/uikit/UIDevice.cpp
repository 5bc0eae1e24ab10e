#include "UIDevice.h"

#include <glib.h>
#include <sys/utsname.h>

#include <cctype>
#include <fstream>
#include <mutex>

namespace {

std::mutex& currentDeviceMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<UIDevice>& currentDeviceSlot() {
    static auto* slot = new std::shared_ptr<UIDevice>();
    return *slot;
}

// A machine id file holds one line of 32 hex digits; a longer file is not one.
std::optional<std::string> readMachineIdFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text(128, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

} // namespace

UIDevice::UIDevice(Facts facts) : facts_(std::move(facts)) {
    facts_.model = sanitizedFact(facts_.model);
    facts_.systemName = sanitizedFact(facts_.systemName);
    facts_.systemVersion = sanitizedFact(facts_.systemVersion);
    if (facts_.uniqueIdentifier)
        facts_.uniqueIdentifier = sanitizedFact(*facts_.uniqueIdentifier);
}

std::shared_ptr<UIDevice> UIDevice::currentDevice() {
    std::lock_guard lock(currentDeviceMutex());
    auto& slot = currentDeviceSlot();
    if (!slot)
        slot = deviceFromSources(Sources{});
    return slot;
}

void UIDevice::setCurrentDevice(std::shared_ptr<UIDevice> device) {
    std::lock_guard lock(currentDeviceMutex());
    currentDeviceSlot() = std::move(device);
}

std::shared_ptr<UIDevice> UIDevice::deviceFromSources(const Sources& sources) {
    Facts facts;
    facts.model = defaultModel;

    std::optional<std::string> kernelName = sources.kernelName;
    std::optional<std::string> kernelRelease = sources.kernelRelease;
    if (!kernelName || !kernelRelease) {
        struct utsname names {};
        if (uname(&names) == 0) {
            if (!kernelName)
                kernelName = std::string(names.sysname);
            if (!kernelRelease)
                kernelRelease = std::string(names.release);
        }
    }
    facts.systemName = kernelName && !sanitizedFact(*kernelName).empty() ? *kernelName : "Linux";
    facts.systemVersion = numericVersionPrefix(kernelRelease.value_or(""));
    if (facts.systemVersion.empty())
        facts.systemVersion = "0";

    for (const std::string* path : {&sources.machineIdPath, &sources.fallbackMachineIdPath}) {
        if (path->empty())
            continue;
        if (auto text = readMachineIdFile(*path)) {
            facts.uniqueIdentifier = uniqueIdentifierForMachineId(*text);
            if (facts.uniqueIdentifier)
                break;
        }
    }
    return std::make_shared<UIDevice>(std::move(facts));
}

std::optional<std::string> UIDevice::uniqueIdentifierForMachineId(std::string_view machineId) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!machineId.empty() && isSpace(machineId.front()))
        machineId.remove_prefix(1);
    while (!machineId.empty() && isSpace(machineId.back()))
        machineId.remove_suffix(1);
    if (machineId.size() != 32)
        return std::nullopt;
    std::string normalized;
    for (char c : machineId) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        normalized += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // An all-zero id is what an unset machine id reads as in some images; it identifies nothing.
    if (normalized.find_first_not_of('0') == std::string::npos)
        return std::nullopt;

    gchar* hex =
        g_compute_hmac_for_string(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(normalized.data()),
                                  normalized.size(), applicationKey, -1);
    if (!hex)
        return std::nullopt;
    std::string identifier(hex, 40);
    g_free(hex);
    return identifier;
}

std::string UIDevice::numericVersionPrefix(std::string_view release) {
    std::string version;
    for (char c : release) {
        if (c >= '0' && c <= '9')
            version += c;
        else if (c == '.' && !version.empty() && version.back() != '.')
            version += c;
        else
            break;
    }
    while (!version.empty() && version.back() == '.')
        version.pop_back();
    if (version.size() > maximumFactLength)
        version.resize(maximumFactLength);
    while (!version.empty() && version.back() == '.')
        version.pop_back();
    return version;
}

std::string UIDevice::sanitizedFact(std::string_view text) {
    std::string clean;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            continue;
        clean += c;
    }
    if (clean.size() > maximumFactLength) {
        std::size_t end = maximumFactLength;
        // Step back over continuation bytes so that no character is cut in half.
        while (end > 0 && (static_cast<unsigned char>(clean[end]) & 0xC0) == 0x80)
            --end;
        clean.resize(end);
    }
    return clean;
}
