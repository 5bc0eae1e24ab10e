#pragma once

#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

class RaVezURLDownload;

// Translates the ad client's few visible texts into the user's language. The translations come
// as one strings file per language from the ad network's content host and are kept on disk for
// good; the English text is the lookup key, so anything untranslated shows in English.
//
// One instance per process, created on first request and never destroyed.
class RaVezLocalizer : public NSObject {
public:
    static std::shared_ptr<RaVezLocalizer> sharedLocalizer();
    // The allocation path: the instance the first time, none once it exists.
    static std::shared_ptr<RaVezLocalizer> allocate();

    std::string className() const override { return "RaVezLocalizer"; }

    // Copying the instance gives the instance; its reference count never moves.
    std::shared_ptr<RaVezLocalizer> copy();
    static constexpr std::uint32_t retainCount() { return 4294967295u; }

    // The translation of the key, or the key itself when there is none (or an empty one).
    std::string localizedStringForKey(const std::string& key);
    // Starts fetching the preferred language's strings file unless it is already on disk.
    void downloadResourcesIfNecessary();

    // The language chosen when the class was set up ("en" when the user's list is empty).
    std::string preferredLanguage() const;
    // The user's locale identifier ("de_DE"), read anew on every call; none when the setting is
    // missing or not a string.
    std::optional<std::string> currentLocale() const;
    // Where the strings file of the language lives; none for a language code that would name a
    // file outside the cache directory.
    std::optional<std::string> stringsPathForLanguage(const std::string& language) const;
    void loadStrings();

    // True while a strings download started here has not reported back.
    bool isDownloading() const { return !downloads_.empty(); }

    void downloadDidSucceed(const std::shared_ptr<RaVezURLDownload>& download);
    void downloadDidFail(const std::shared_ptr<RaVezURLDownload>& download);

    // The localization cache directory of this run.
    static std::string cacheDirectory();

    // Forgets the class-wide values and the instance so that the next use sets the class up
    // again from the current documents directory and user defaults. For tests only.
    static void resetForTesting();

private:
    RaVezLocalizer() = default;

    std::optional<Dictionary> strings_;
    // Downloads in flight, owned until one of their callbacks has run.
    std::set<std::shared_ptr<RaVezURLDownload>> downloads_;
};
