#include "RaVezLocalizer.h"

#include "RaVezAdNetwork.h"
#include "RaVezURLDownload.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PercentEscaping.h"

#include <mutex>

namespace {

constexpr const char* cacheDirectoryName = "ravez/localization_cache/20090617";
constexpr const char* fallbackLanguage = "en";

struct ClassState {
    bool initialized = false;
    std::string cacheDirectory;
    std::string preferredLanguage;
    std::shared_ptr<RaVezLocalizer> instance;
};

// Never destroyed, like the instance it holds.
std::recursive_mutex& classLock() {
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

ClassState& classState() {
    static auto* state = new ClassState;
    return *state;
}

std::string firstPreferredLanguage() {
    const Value languages = NSUserDefaults::standardUserDefaults()->arrayForKey("AppleLanguages");
    const Array* list = languages.asArray();
    if (!list || list->empty() || !list->front().isString())
        return fallbackLanguage;
    return list->front().stringValue();
}

void initializeClass() {
    std::lock_guard lock(classLock());
    ClassState& state = classState();
    if (state.initialized)
        return;
    state.initialized = true;
    const auto documents = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
    state.cacheDirectory = Paths::join(documents.empty() ? "" : documents.front(), cacheDirectoryName);
    NSFileManager::defaultManager().createDirectoryAtPath(state.cacheDirectory, true);
    state.preferredLanguage = firstPreferredLanguage();
}

// The parsed strings file, when it is a property-list dictionary.
std::optional<Dictionary> stringsTable(const Bytes& data) {
    const Value table = NSPropertyListSerialization::propertyListFromData(data);
    if (const Dictionary* dictionary = table.asDictionary())
        return *dictionary;
    return std::nullopt;
}

} // namespace

std::shared_ptr<RaVezLocalizer> RaVezLocalizer::sharedLocalizer() {
    std::lock_guard lock(classLock());
    initializeClass();
    if (!classState().instance)
        allocate();
    return classState().instance;
}

std::shared_ptr<RaVezLocalizer> RaVezLocalizer::allocate() {
    std::lock_guard lock(classLock());
    initializeClass();
    ClassState& state = classState();
    if (state.instance)
        return nullptr;
    state.instance = std::shared_ptr<RaVezLocalizer>(new RaVezLocalizer);
    return state.instance;
}

std::shared_ptr<RaVezLocalizer> RaVezLocalizer::copy() {
    return std::static_pointer_cast<RaVezLocalizer>(shared_from_this());
}

std::string RaVezLocalizer::cacheDirectory() {
    initializeClass();
    std::lock_guard lock(classLock());
    return classState().cacheDirectory;
}

std::string RaVezLocalizer::preferredLanguage() const {
    initializeClass();
    std::lock_guard lock(classLock());
    return classState().preferredLanguage;
}

std::optional<std::string> RaVezLocalizer::currentLocale() const {
    const Value locale = NSUserDefaults::standardUserDefaults()->objectForKey("AppleLocale");
    if (const std::string* identifier = locale.asString())
        return *identifier;
    return std::nullopt;
}

std::optional<std::string> RaVezLocalizer::stringsPathForLanguage(const std::string& language) const {
    // The language comes from settings; one like "../x" must not name a file elsewhere.
    if (!Paths::isPlainFileName(language))
        return std::nullopt;
    return Paths::join(cacheDirectory(), language + ".strings");
}

void RaVezLocalizer::loadStrings() {
    if (strings_)
        return;
    strings_ = Dictionary();
    const auto path = stringsPathForLanguage(preferredLanguage());
    if (!path)
        return;
    if (const auto data = NSFileManager::defaultManager().contentsAtPath(*path))
        strings_ = stringsTable(*data).value_or(Dictionary());
}

std::string RaVezLocalizer::localizedStringForKey(const std::string& key) {
    loadStrings();
    const std::string* translation = strings_->get(key).asString();
    if (!translation || translation->empty())
        return key;
    return *translation;
}

void RaVezLocalizer::downloadResourcesIfNecessary() {
    const std::string language = preferredLanguage();
    const auto path = stringsPathForLanguage(language);
    if (!path || NSFileManager::defaultManager().fileExistsAtPath(*path))
        return;
    const auto escapedLanguage = stringByAddingPercentEscapes(language, PercentEscapeEncoding::ASCII);
    if (!escapedLanguage)
        return;

    const auto download = RaVezURLDownload::create();
    download->setDelegate(weak_from_this());
    // The download calls only while its delegate, this object, is alive.
    download->setSuccessSelector(
        [this](const std::shared_ptr<RaVezURLDownload>& d) { downloadDidSucceed(d); });
    download->setFailureSelector([this](const std::shared_ptr<RaVezURLDownload>& d) { downloadDidFail(d); });
    download->setIdentifier(language);
    // Registered first: a failure can be reported before the load call returns.
    downloads_.insert(download);
    download->loadContentsOfURLAtString(RaVezAdNetwork::stringsFileURL(*escapedLanguage));
}

void RaVezLocalizer::downloadDidSucceed(const std::shared_ptr<RaVezURLDownload>& download) {
    const auto path = stringsPathForLanguage(download->identifier().value_or(""));
    const auto& data = download->data();
    // A body that is not a strings table is a passing fault of the server: nothing is kept, and
    // the next ad request asks again.
    if (path && data && stringsTable(*data))
        NSFileManager::defaultManager().writeToFile(*path, *data, true);
    download->cancel();
    downloads_.erase(download);
}

void RaVezLocalizer::downloadDidFail(const std::shared_ptr<RaVezURLDownload>& download) {
    const auto path = stringsPathForLanguage(download->identifier().value_or(""));
    // Only a refusal of the language (a 4xx answer) is remembered, as an empty file; a server
    // error or a network failure is tried again with the next ad request.
    const auto& error = download->error();
    const bool refused = error && error->code() == RaVezURLDownload::ErrorHTTPStatus &&
                         download->statusCode() >= 400 && download->statusCode() < 500;
    if (path && refused)
        NSFileManager::defaultManager().createFileAtPath(*path);
    download->cancel();
    downloads_.erase(download);
}

void RaVezLocalizer::resetForTesting() {
    std::lock_guard lock(classLock());
    classState() = ClassState();
}
