#include "NSUserDefaults.h"

#include "Debug.h"
#include "NSFileManager.h"
#include "NSPropertyListSerialization.h"
#include "Paths.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <limits>
#include <unistd.h>

namespace {

std::mutex standardMutex;
std::shared_ptr<NSUserDefaults>& standardSlot() {
    static std::shared_ptr<NSUserDefaults> defaults;
    return defaults;
}
std::vector<std::string>& processArguments() {
    static std::vector<std::string> arguments;
    return arguments;
}

struct LocaleName {
    std::string language; // lower case, "" for the C / POSIX locale
    std::string region;   // upper case, may be ""
};

bool allOf(std::string_view text, bool (*predicate)(char)) {
    for (char c : text)
        if (!predicate(c))
            return false;
    return true;
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isAlphanumeric(char c) {
    return isLetter(c) || isDigit(c);
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// A POSIX locale name, language[_REGION][.codeset][@modifier]; none when it is not one. Only
// letters and digits get through, since these names end up in file names, URLs and headers.
std::optional<LocaleName> parseLocaleName(std::string_view text) {
    text = text.substr(0, text.find_first_of(".@"));
    if (text == "C" || text == "POSIX")
        return LocaleName{};
    std::size_t separator = text.find_first_of("_-");
    std::string_view language = text.substr(0, separator);
    std::string_view region =
        separator == std::string_view::npos ? std::string_view() : text.substr(separator + 1);
    if (language.size() < 2 || language.size() > 8 || !allOf(language, isLetter))
        return std::nullopt;
    if (separator != std::string_view::npos &&
        (region.empty() || region.size() > 8 || !allOf(region, isAlphanumeric)))
        return std::nullopt;
    LocaleName name;
    for (char c : language)
        name.language += lower(c);
    for (char c : region)
        name.region += upper(c);
    return name;
}

std::string localeVariable(const ProcessEnvironment& environment) {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string value = environment.get(variable);
        if (!value.empty())
            return value;
    }
    return "";
}

Value argumentValue(const std::string& text) {
    std::size_t start = text.find_first_not_of(" \t\n");
    if (start != std::string::npos &&
        std::string_view("({<\"'").find(text[start]) != std::string_view::npos) {
        Value parsed = NSPropertyListSerialization::propertyListFromData(std::string_view(text));
        if (parsed)
            return parsed;
    }
    return Value::string(text);
}

std::string_view skipSpace(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n'))
        text.remove_prefix(1);
    return text;
}

// NSString's boolValue: after white space, an optional sign and zeros, "Y", "y", "T", "t" or a
// digit 1 to 9 means true.
bool boolFromString(std::string_view text) {
    text = skipSpace(text);
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    while (!text.empty() && text.front() == '0')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    char c = text.front();
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// NSString's integerValue: the leading decimal integer, saturating; 0 when there is none.
std::int64_t integerFromString(std::string_view text) {
    text = skipSpace(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    for (char c : text) {
        if (!isDigit(c))
            break;
        int digit = c - '0';
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10)
            return negative ? std::numeric_limits<std::int64_t>::min()
                            : std::numeric_limits<std::int64_t>::max();
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// NSString's doubleValue: the leading decimal number, with a dot whatever the process locale.
double doubleFromString(std::string_view text) {
    text = skipSpace(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    double value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value,
                                     std::chars_format::fixed | std::chars_format::scientific);
    (void)ptr;
    if (ec != std::errc())
        return 0;
    return negative ? -value : value;
}

} // namespace

std::shared_ptr<NSUserDefaults> NSUserDefaults::standardUserDefaults() {
    std::lock_guard lock(standardMutex);
    if (!standardSlot()) {
        ProcessEnvironment environment = ProcessEnvironment::current();
        Options options{defaultPath(environment), processArguments(), environment};
        standardSlot() = std::make_shared<NSUserDefaults>(std::move(options));
    }
    return standardSlot();
}

void NSUserDefaults::setStandardUserDefaults(std::shared_ptr<NSUserDefaults> defaults) {
    std::lock_guard lock(standardMutex);
    standardSlot() = std::move(defaults);
}

void NSUserDefaults::setProcessArguments(int argc, const char* const* argv) {
    std::lock_guard lock(standardMutex);
    processArguments().clear();
    for (int i = 1; i < argc && argv && argv[i]; ++i)
        processArguments().emplace_back(argv[i]);
}

std::string NSUserDefaults::defaultPath(const ProcessEnvironment& environment) {
    return Paths::join(Paths::applicationDataDirectory(environment), "Preferences.plist");
}

NSUserDefaults::NSUserDefaults(Options options)
    : path_(std::move(options.path)), arguments_(argumentDomainFromArguments(options.arguments)) {
    environmentDomain_.set("AppleLanguages", Value::array(languagesFromEnvironment(options.environment)));
    environmentDomain_.set("AppleLocale", Value::string(localeFromEnvironment(options.environment)));
    if (path_.empty() || !NSFileManager::defaultManager().fileExistsAtPath(path_))
        return;
    std::optional<NSError> error;
    std::optional<Bytes> data = NSFileManager::defaultManager().contentsAtPath(
        path_, NSPropertyListSerialization::maximumInputSize, &error);
    Value contents =
        data ? NSPropertyListSerialization::propertyListFromData(*data, nullptr, &error) : Value();
    if (contents.isDictionary()) {
        persistent_ = *contents.asDictionary();
        return;
    }
    persistentFileDamaged_ = true;
    if (Debug::enabled())
        Debug::log("user defaults " + path_ + " not read: " +
                   (error ? error->localizedDescription().value_or("unknown error") : "not a dictionary"));
}

Value NSUserDefaults::lookupLocked(std::string_view key) const {
    for (const Dictionary* domain : {&arguments_, &persistent_, &environmentDomain_, &registered_})
        if (const Value* value = domain->find(key))
            return *value;
    return Value();
}

Value NSUserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return lookupLocked(key);
}

std::optional<std::string> NSUserDefaults::stringForKey(std::string_view key) const {
    return objectForKey(key).scalarText();
}

Value NSUserDefaults::arrayForKey(std::string_view key) const {
    Value value = objectForKey(key);
    return value.isArray() ? value : Value();
}

Value NSUserDefaults::dictionaryForKey(std::string_view key) const {
    Value value = objectForKey(key);
    return value.isDictionary() ? value : Value();
}

bool NSUserDefaults::boolForKey(std::string_view key) const {
    Value value = objectForKey(key);
    if (value.isNumber())
        return value.boolValue();
    if (const std::string* text = value.asString())
        return boolFromString(*text);
    return false;
}

std::int64_t NSUserDefaults::integerForKey(std::string_view key) const {
    Value value = objectForKey(key);
    if (value.isNumber())
        return value.integerValue();
    if (const std::string* text = value.asString())
        return integerFromString(*text);
    return 0;
}

double NSUserDefaults::doubleForKey(std::string_view key) const {
    Value value = objectForKey(key);
    if (value.isNumber())
        return value.doubleValue();
    if (const std::string* text = value.asString())
        return doubleFromString(*text);
    return 0;
}

bool NSUserDefaults::setObject(const Value& value, const std::string& key) {
    if (value.isAbsent()) {
        removeObjectForKey(key);
        return true;
    }
    if (!NSPropertyListSerialization::propertyListIsValidForFormat(value, NSPropertyListFormat::XML))
        return false;
    std::lock_guard lock(mutex_);
    persistent_.set(key, value);
    writePersistentDomainLocked();
    return true;
}

void NSUserDefaults::removeObjectForKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (!persistent_.contains(key))
        return;
    persistent_.remove(key);
    writePersistentDomainLocked();
}

bool NSUserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    return !unsaved_ || writePersistentDomainLocked();
}

void NSUserDefaults::registerDefaults(const Dictionary& defaults) {
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : defaults)
        registered_.set(key, value);
}

Dictionary NSUserDefaults::argumentDomain() const {
    std::lock_guard lock(mutex_);
    return arguments_;
}

Dictionary NSUserDefaults::persistentDomain() const {
    std::lock_guard lock(mutex_);
    return persistent_;
}

bool NSUserDefaults::writePersistentDomainLocked() {
    unsaved_ = true;
    if (path_.empty()) {
        unsaved_ = false;
        return true;
    }
    NSFileManager& files = NSFileManager::defaultManager();
    std::optional<NSError> error;
    std::optional<Bytes> data = NSPropertyListSerialization::dataFromPropertyList(
        Value::dictionary(persistent_), NSPropertyListFormat::XML, &error);
    std::string directory = Paths::directoryOf(path_);
    bool ok =
        data.has_value() &&
        (directory.empty() || files.createDirectoryAtPath(
                                  directory, true, {{NSFilePosixPermissions, Value::integer(0700)}}, &error));
    if (ok && persistentFileDamaged_) {
        // A second name for the damaged file rather than a move: the path keeps a file until the
        // atomic write below replaces it, so a process killed in between leaves no path missing.
        std::string aside = path_ + ".damaged";
        ::unlink(aside.c_str());
        bool kept = ::link(path_.c_str(), aside.c_str()) == 0;
        if (!kept && errno != ENOENT)
            kept = std::rename(path_.c_str(), aside.c_str()) == 0; // a file system without links
        if (kept && Debug::enabled())
            Debug::log("damaged user defaults kept as " + aside);
        persistentFileDamaged_ = false;
    }
    ok =
        ok && files.writeToFile(path_, *data, true, {{NSFilePosixPermissions, Value::integer(0600)}}, &error);
    if (!ok) {
        if (Debug::enabled())
            Debug::log("user defaults not written: " +
                       (error ? error->localizedDescription().value_or(path_) : std::string(path_)));
        return false;
    }
    unsaved_ = false;
    return true;
}

Dictionary NSUserDefaults::argumentDomainFromArguments(const std::vector<std::string>& arguments) {
    Dictionary domain;
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.size() < 2 || argument[0] != '-' || !isLetter(argument[1]))
            continue;
        domain.set(argument.substr(1), argumentValue(arguments[i + 1]));
        ++i;
    }
    return domain;
}

Array NSUserDefaults::languagesFromEnvironment(const ProcessEnvironment& environment) {
    Array languages;
    auto add = [&](const std::optional<LocaleName>& name) {
        if (!name)
            return;
        Value code = Value::string(name->language.empty() ? "en" : name->language);
        for (const Value& existing : languages)
            if (existing == code)
                return;
        languages.push_back(code);
    };
    std::string list = environment.get("LANGUAGE");
    std::size_t start = 0;
    while (start <= list.size() && !list.empty()) {
        std::size_t colon = list.find(':', start);
        std::string_view entry =
            std::string_view(list).substr(start, colon == std::string::npos ? colon : colon - start);
        if (!entry.empty())
            add(parseLocaleName(entry));
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    // No locale, or one that is not a locale name, counts as the C locale, as for AppleLocale.
    add(parseLocaleName(localeVariable(environment)).value_or(LocaleName{}));
    if (languages.empty())
        languages.push_back(Value::string("en"));
    return languages;
}

std::string NSUserDefaults::localeFromEnvironment(const ProcessEnvironment& environment) {
    std::optional<LocaleName> name = parseLocaleName(localeVariable(environment));
    if (!name || name->language.empty())
        return "en_US";
    return name->region.empty() ? name->language : name->language + "_" + name->region;
}
