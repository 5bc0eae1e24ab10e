#include "ads/flex/RaVezFlexAd.h"

#include "ads/core/RaVezDelegate.h"
#include "ads/core/RaVezURLDownload.h"
#include "ads/flex/RaVezFlexAdContainerView.h"
#include "ads/flex/RaVezFlexAdDictionaryParsing.h"
#include "ads/flex/RaVezFlexAnimations.h"
#include "ads/flex/RaVezGradientView.h"
#include "ads/flex/RaVezImageView.h"
#include "ads/flex/RaVezLabelView.h"
#include "ads/flex/RaVezPagingScrollView.h"
#include "ads/flex/RaVezPlainView.h"
#include "platform/animation/CAAnimationGroup.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIImage.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

using Parse = RaVezFlexAdDictionaryParsing;

namespace {

// An infinity in the markup (a number beyond the float range) is no usable size or position: it
// counts as if the key were absent.
CGRect finiteRect(const Value& value, CGRect defaultValue) {
    const CGRect read = Parse::rectWithValue(value, defaultValue);
    const bool finite = std::isfinite(read.origin.x) && std::isfinite(read.origin.y) &&
                        std::isfinite(read.size.width) && std::isfinite(read.size.height);
    return finite ? read : defaultValue;
}

// The class-wide colours: fixed by the first flex ad that asks, kept for the life of the process.
std::shared_ptr<UIColor> classWideColor(std::shared_ptr<UIColor>& stored,
                                        const std::weak_ptr<RaVezDelegate>& publisher,
                                        std::shared_ptr<UIColor> (RaVezDelegate::*question)(),
                                        const std::function<std::shared_ptr<UIColor>()>& fallback) {
    if (stored)
        return stored;
    if (auto delegate = publisher.lock())
        stored = ((*delegate).*question)();
    if (!stored)
        stored = fallback();
    return stored;
}

std::shared_ptr<UIColor> storedPrimaryTextColor;
std::shared_ptr<UIColor> storedSecondaryTextColor;
std::shared_ptr<UIColor> storedAdBackgroundColor;

} // namespace

std::shared_ptr<RaVezFlexAd> RaVezFlexAd::create(Dictionary markup,
                                                 std::weak_ptr<RaVezFlexAdDelegate> delegate,
                                                 std::weak_ptr<RaVezDelegate> raVezDelegate, CGRect frame) {
    std::shared_ptr<RaVezFlexAd> flexAd(
        new RaVezFlexAd(std::move(markup), std::move(delegate), std::move(raVezDelegate), frame));
    // Only now is the flex ad shared, so a report during the build can hand it over.
    flexAd->buildFlexAd();
    return flexAd;
}

RaVezFlexAd::RaVezFlexAd(Dictionary markup, std::weak_ptr<RaVezFlexAdDelegate> delegate,
                         std::weak_ptr<RaVezDelegate> raVezDelegate, CGRect frame)
    : delegate_(std::move(delegate)), raVezDelegate_(std::move(raVezDelegate)),
      containerView_(std::make_shared<RaVezFlexAdContainerView>(frame)), decodedMarkup_(std::move(markup)) {}

RaVezFlexAd::~RaVezFlexAd() {
    cancelDownloads();
}

void RaVezFlexAd::cancelDownloads() {
    if (!downloads_)
        return;
    // Cancelling calls nobody back, but the set is moved out first all the same.
    auto downloads = std::move(*downloads_);
    downloads_.reset();
    for (const auto& download : downloads)
        download->cancel();
}

// --- Class-wide colours ---

std::shared_ptr<UIColor> RaVezFlexAd::primaryTextColor() const {
    return classWideColor(storedPrimaryTextColor, raVezDelegate_, &RaVezDelegate::primaryTextColor,
                          [] { return UIColor::whiteColor(); });
}

std::shared_ptr<UIColor> RaVezFlexAd::secondaryTextColor() const {
    return classWideColor(storedSecondaryTextColor, raVezDelegate_, &RaVezDelegate::secondaryTextColor,
                          [] { return UIColor::whiteColor(); });
}

std::shared_ptr<UIColor> RaVezFlexAd::adBackgroundColor() const {
    return classWideColor(storedAdBackgroundColor, raVezDelegate_, &RaVezDelegate::adBackgroundColor,
                          [] { return UIColor::colorWithRed(0.443, 0.514, 0.631, 1.0); });
}

// --- Assembly ---

void RaVezFlexAd::buildFlexAd() {
    const Value assetTable = decodedMarkup_->get("$");
    if (!assetTable.isAbsent() && !assetTable.isDictionary()) {
        didFailWithError(NSError(kRaVezFlexAdErrorDomain, ErrorInvalidMarkup));
        return;
    }

    // Only entries that name a URL start a download; the bound counts those.
    std::vector<std::pair<std::string, std::string>> wanted;
    if (const Dictionary* table = assetTable.asDictionary()) {
        for (const auto& [assetId, entry] : *table) {
            const Dictionary* fields = entry.asDictionary();
            if (!fields)
                continue;
            if (const std::string* url = fields->get("u").asString())
                wanted.emplace_back(assetId, *url);
        }
    }
    if (wanted.size() > maxAssets) {
        didFailWithError(NSError(kRaVezFlexAdErrorDomain, ErrorInvalidMarkup));
        return;
    }

    assets_.emplace();
    downloads_.emplace();
    for (const auto& [assetId, url] : wanted) {
        auto download = RaVezURLDownload::create();
        download->setDelegate(weak_from_this());
        download->setIdentifier(assetId);
        download->setSuccessSelector([this](const auto& finished) { downloadDidSucceed(finished); });
        download->setFailureSelector([this](const auto& finished) { downloadDidFail(finished); });
        // In the set before it starts: it may fail before the start returns.
        downloads_->push_back(download);
        download->loadContentsOfURLAtString(std::string_view(url));
        if (!downloads_)
            break; // that failure has ended the ad
    }

    const CGRect bounds = containerView_->bounds();
    CGRect touchableArea = finiteRect(decodedMarkup_->get("ta"), CGRectZero);
    if (!(touchableArea.size.width >= minimumTouchableExtent) ||
        !(touchableArea.size.height >= minimumTouchableExtent))
        touchableArea = bounds;
    containerView_->setTouchableArea(touchableArea);
    containerView_->setInitialTouchIgnoreDuration(
        Parse::finiteFloatWithValue(decodedMarkup_->get("itid"), 0.0f));
    containerView_->setUseCATransaction(Parse::boolWithValue(decodedMarkup_->get("ucat"), true));

    if (downloads_ && downloads_->empty())
        assetsDidFinishLoading();
}

void RaVezFlexAd::downloadDidSucceed(const std::shared_ptr<RaVezURLDownload>& download) {
    if (!downloads_)
        return;
    auto found = std::find(downloads_->begin(), downloads_->end(), download);
    if (found == downloads_->end())
        return;
    downloads_->erase(found);
    const auto& data = download->data();
    assets_->set(download->identifier().value_or(std::string()), Value::data(data ? *data : Bytes()));
    download->cancel();
    if (downloads_->empty())
        assetsDidFinishLoading();
}

void RaVezFlexAd::downloadDidFail(const std::shared_ptr<RaVezURLDownload>& download) {
    if (!downloads_)
        return;
    // Taken before the cancellations: cancelling the failed download too drops what it holds.
    const NSError error = download->error().value_or(
        NSError(kRaVezURLDownloadErrorDomain, RaVezURLDownload::ErrorConnectionFailed));
    cancelDownloads();
    didFailWithError(error);
}

void RaVezFlexAd::didFailWithError(const NSError& error) {
    if (reported_)
        return;
    reported_ = true;
    // The delegate may drop us during its call; we still have to return through our callers.
    auto keep = shared_from_this();
    RunLoop::main().keepAlive(keep);
    if (auto delegate = delegate_.lock())
        delegate->flexAdDidFailLoadWithError(keep, error);
}

void RaVezFlexAd::assetsDidFinishLoading() {
    if (reported_)
        return;
    elementCount_ = 0;
    beyondBounds_ = false;
    const auto views = viewsFromArray(decodedMarkup_->get("v"), 0);
    const bool failed = beyondBounds_;
    if (!failed) {
        for (const auto& view : views)
            containerView_->addSubview(view);
    }

    cancelDownloads();
    assets_.reset();
    decodedMarkup_.reset();

    if (failed) {
        didFailWithError(NSError(kRaVezFlexAdErrorDomain, ErrorInvalidMarkup));
        return;
    }
    reported_ = true;
    auto keep = shared_from_this();
    RunLoop::main().keepAlive(keep);
    if (auto delegate = delegate_.lock())
        delegate->flexAdDidLoad(keep);
}

bool RaVezFlexAd::countElements(std::size_t count) {
    if (beyondBounds_ || count > maxElements - elementCount_) {
        beyondBounds_ = true;
        return false;
    }
    elementCount_ += count;
    return true;
}

std::vector<std::shared_ptr<UIView>> RaVezFlexAd::viewsFromArray(const Value& elements, std::size_t depth) {
    std::vector<std::shared_ptr<UIView>> views;
    const Array* array = elements.asArray();
    if (!array || !countElements(array->size()))
        return views;

    for (const Value& entry : *array) {
        const Dictionary* element = entry.asDictionary();
        if (!element)
            continue;
        const std::string* type = element->get("t").asString();
        if (!type)
            continue;

        const CGRect frame = finiteRect(element->get("f"), CGRectZero);
        std::shared_ptr<UIView> view;
        if (*type == "l")
            view = labelFromDictionary(*element, frame);
        else if (*type == "i")
            view = imageViewFromDictionary(*element, frame);
        else if (*type == "bg")
            view = gradientViewFromDictionary(*element, frame);
        else if (*type == "p")
            view = pagesViewFromDictionary(*element, frame, depth + 1);
        else if (*type == "P")
            view = plainViewFromDictionary(*element, frame);
        if (beyondBounds_)
            return {};
        if (!view)
            continue;

        view->setBackgroundColor(Parse::colorWithValue(element->get("bgc"), UIColor::clearColor()));
        if (element->contains("cav"))
            containerView_->setClickAnimationView(view);

        // Every builder above makes a view of the flex element interface.
        auto* flexView = dynamic_cast<RaVezFlexAdViewProtocol*>(view.get());
        if (flexView) {
            const Value& items = element->get("a");
            if (items.isArray())
                flexView->setAnimation(
                    RaVezFlexAnimations::animationGroupFromArray(items, element->get("ag")));
            if (const std::string* tag = element->get("ut").asString())
                flexView->setUiTag(*tag);
            if (flexView->respondsToSetContainerView())
                flexView->setContainerView(containerView_);
        }
        views.push_back(std::move(view));
    }
    return views;
}

std::shared_ptr<UIView> RaVezFlexAd::labelFromDictionary(const Dictionary& element, CGRect frame) {
    auto label = std::make_shared<RaVezLabelView>(frame);
    label->setBackgroundColor(UIColor::clearColor());
    if (const std::string* text = element.get("x").asString())
        label->setText(*text);

    const float fontSize =
        Parse::finiteFloatWithValue(element.get("fs"), static_cast<float>(UIFont::systemFontSize()));
    std::shared_ptr<UIFont> font;
    if (const std::string* fontName = element.get("fn").asString())
        font = UIFont::fontWithName(*fontName, fontSize);
    if (!font)
        font = UIFont::systemFontOfSize(fontSize);
    label->setFont(std::move(font));

    auto textColor = Parse::colorWithValue(element.get("fco"), nullptr);
    if (!textColor)
        textColor =
            Parse::integerWithValue(element.get("fc"), 0) == 1 ? secondaryTextColor() : primaryTextColor();
    label->setTextColor(std::move(textColor));

    label->setAdjustsFontSizeToFitWidth(Parse::boolWithValue(element.get("afstfw"), true));
    label->setMinimumFontSize(Parse::finiteFloatWithValue(element.get("mfs"), 8.0f));
    label->setNumberOfLines(Parse::integerWithValue(element.get("nol"), 1));
    return label;
}

std::shared_ptr<UIView> RaVezFlexAd::imageViewFromDictionary(const Dictionary& element, CGRect frame) {
    const std::string* assetId = element.get("$").asString();
    if (!assetId || !assets_)
        return nullptr;
    const Bytes* bytes = assets_->get(*assetId).asData();
    if (!bytes)
        return nullptr;
    auto image = UIImage::imageWithData(*bytes);
    if (!image)
        return nullptr;

    auto imageView = std::make_shared<RaVezImageView>(frame);
    imageView->setImage(std::move(image));
    imageView->setBeveled(Parse::boolWithValue(element.get("b"), false));
    if (imageView->beveled()) {
        imageView->setBevelWidth(Parse::finiteFloatWithValue(element.get("bw"), 0.5f));
        imageView->setBevelRadius(Parse::finiteFloatWithValue(element.get("br"), 6.5f));
        imageView->setBevelCornerMeetingPoint(Parse::finiteFloatWithValue(element.get("bcmp"), 0.5f));
        imageView->setBevelDarkColor(
            Parse::colorWithValue(element.get("bdc"), UIColor::colorWithWhite(0.4, 1.0)));
        imageView->setBevelLightColor(
            Parse::colorWithValue(element.get("blc"), UIColor::colorWithWhite(0.937, 1.0)));
    }
    return imageView;
}

std::shared_ptr<UIView> RaVezFlexAd::gradientViewFromDictionary(const Dictionary& element, CGRect frame) {
    // "ia" is both the initial alpha and the end point, each with its own default.
    return std::make_shared<RaVezGradientView>(frame,
                                               Parse::colorWithValue(element.get("bc"), adBackgroundColor()),
                                               Parse::finiteFloatWithValue(element.get("ia"), 0.5f),
                                               Parse::finiteFloatWithValue(element.get("ia"), 0.4375f));
}

std::shared_ptr<UIView> RaVezFlexAd::pagesViewFromDictionary(const Dictionary& element, CGRect frame,
                                                             std::size_t depth) {
    if (depth > maxPagesNesting) {
        beyondBounds_ = true;
        return nullptr;
    }
    // Only the scrolling presentation is known; a presentation that is not even a string counts
    // as that one.
    if (const std::string* presentation = element.get("pr").asString(); presentation && *presentation != "s")
        return nullptr;

    const Array* pages = element.get("p").asArray();
    const std::size_t pageCount = pages ? pages->size() : 0;
    if (!countElements(pageCount))
        return nullptr;

    // A page before the first shows the first.
    const std::int32_t initialPage = std::max<std::int32_t>(0, Parse::integerWithValue(element.get("ip"), 0));
    auto pagesView = RaVezPagingScrollView::create(frame, static_cast<unsigned>(initialPage));
    pagesView->setNumberOfPages(static_cast<unsigned>(pageCount), containerView_);
    for (std::size_t page = 0; page < pageCount; ++page) {
        const Dictionary* pageFields = (*pages)[page].asDictionary();
        if (!pageFields)
            continue; // an empty page
        for (const auto& view : viewsFromArray(pageFields->get("v"), depth)) {
            pagesView->addContentSubview(view, static_cast<unsigned>(page));
        }
        if (beyondBounds_)
            return nullptr;
    }
    return pagesView;
}

std::shared_ptr<UIView> RaVezFlexAd::plainViewFromDictionary(const Dictionary& /*element*/, CGRect frame) {
    return std::make_shared<RaVezPlainView>(frame);
}
