#pragma once

#include "ProcessEnvironment.h"
#include "Value.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// User defaults: settings looked up by key in four domains, the first that has the key winning:
//
//   1. the argument domain, from the command line: "-Key value" pairs. A value that starts like a
//      property list ( ( { < " or ' ) is read as one when it parses, anything else is a string;
//      "-AppleLanguages '(de, en)'" gives an array. Never written to disk.
//   2. the persistent domain, an XML property-list file: Preferences.plist in the application's
//      data directory ($XDG_DATA_HOME/clatterbox, beside the documents directory). It holds
//      personal data, so it is created with mode 0600 in a directory of mode 0700, and written
//      atomically on every change.
//   3. the user's language and locale from the environment: "AppleLanguages", an array of
//      language codes (["de", "en"]), and "AppleLocale" ("de_DE"). See languagesFromEnvironment.
//   4. the registration domain (registerDefaults), kept in memory.
//
// A persistent file that cannot be read as a dictionary is left alone and the domain starts
// empty; the first change keeps the damaged file aside (as Preferences.plist.damaged) before
// writing a new one, so nothing is lost silently.
class NSUserDefaults {
public:
    struct Options {
        std::string path;                   // the persistent domain's file; "" keeps it in memory only
        std::vector<std::string> arguments; // the command line after the program name
        ProcessEnvironment environment;
    };

    // The process's defaults, made on first use from the process's environment, the arguments
    // given to setProcessArguments and the default path.
    static std::shared_ptr<NSUserDefaults> standardUserDefaults();
    // Replaces the process's defaults (the app's start-up, tests); null makes the next
    // standardUserDefaults() call make them afresh.
    static void setStandardUserDefaults(std::shared_ptr<NSUserDefaults> defaults);
    // The command line the standard defaults read their argument domain from; argv[0] is skipped.
    static void setProcessArguments(int argc, const char* const* argv);

    static std::string defaultPath(const ProcessEnvironment& environment);

    explicit NSUserDefaults(Options options);
    NSUserDefaults(const NSUserDefaults&) = delete;
    NSUserDefaults& operator=(const NSUserDefaults&) = delete;

    // The value for the key from the first domain that has it; absent when none has.
    Value objectForKey(std::string_view key) const;
    // A string, or a number as text; none for anything else.
    std::optional<std::string> stringForKey(std::string_view key) const;
    // The value when it is an array / a dictionary; absent otherwise.
    Value arrayForKey(std::string_view key) const;
    Value dictionaryForKey(std::string_view key) const;
    // Numbers as they are; strings read as the platform reads them ("YES", "true", "1" are true;
    // "42" is 42); anything else false / 0.
    bool boolForKey(std::string_view key) const;
    std::int64_t integerForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;

    // Sets the key in the persistent domain and writes the file. False, with nothing changed,
    // when the value is not a property-list value (the null marker, geometry, objects) or does
    // not fit one; the absent value removes the key.
    bool setObject(const Value& value, const std::string& key);
    void removeObjectForKey(const std::string& key);
    // Writes the persistent domain if an earlier write failed; true when the file is up to date.
    bool synchronize();

    // Adds to the registration domain; a key registered again takes the new value.
    void registerDefaults(const Dictionary& defaults);

    Dictionary argumentDomain() const;
    Dictionary persistentDomain() const;

    // The argument domain of a command line (without the program name). Arguments that do not
    // start with "-" and a letter are skipped, so "--documents DIR" style options pass through.
    static Dictionary argumentDomainFromArguments(const std::vector<std::string>& arguments);

    // The user's languages: the entries of LANGUAGE (a colon-separated list), then the language
    // of the locale (the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty), each
    // once, as lower-case language codes ("de_DE.UTF-8" gives "de"). "C" and "POSIX" stand for
    // English, as does a locale that is not a locale name; LANGUAGE entries that are not locale
    // names are skipped. The list is never empty.
    static Array languagesFromEnvironment(const ProcessEnvironment& environment);
    // The locale identifier of that locale, language and region ("de_DE"), without codeset or
    // modifier; "en_US" for "C", "POSIX", no locale or one that is not a locale name.
    static std::string localeFromEnvironment(const ProcessEnvironment& environment);

private:
    bool writePersistentDomainLocked();
    Value lookupLocked(std::string_view key) const;

    mutable std::mutex mutex_;
    std::string path_;
    Dictionary arguments_;
    Dictionary persistent_;
    Dictionary environmentDomain_;
    Dictionary registered_;
    bool persistentFileDamaged_ = false;
    bool unsaved_ = false;
};
