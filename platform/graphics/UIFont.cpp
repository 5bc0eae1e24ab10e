#include "UIFont.h"

#include "TextEngine.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace {

struct Face {
    const char* postScriptName;
    const char* family;
    bool bold;
    bool italic;
};

// The phone's own faces that have metric clones here. A family name alone ("Arial") names the
// regular face, as on the phone.
constexpr Face kFaces[] = {
    {"Helvetica", "Helvetica", false, false},
    {"Helvetica-Bold", "Helvetica", true, false},
    {"Helvetica-Oblique", "Helvetica", false, true},
    {"Helvetica-BoldOblique", "Helvetica", true, true},
    {"HelveticaNeue", "Helvetica", false, false},
    {"HelveticaNeue-Bold", "Helvetica", true, false},
    {"Arial", "Arial", false, false},
    {"ArialMT", "Arial", false, false},
    {"Arial-BoldMT", "Arial", true, false},
    {"Arial-ItalicMT", "Arial", false, true},
    {"Arial-BoldItalicMT", "Arial", true, true},
    {"Courier", "Courier", false, false},
    {"Courier-Bold", "Courier", true, false},
    {"Courier-Oblique", "Courier", false, true},
    {"Courier-BoldOblique", "Courier", true, true},
    {"Courier New", "Courier New", false, false},
    {"CourierNewPSMT", "Courier New", false, false},
    {"CourierNewPS-BoldMT", "Courier New", true, false},
    {"CourierNewPS-ItalicMT", "Courier New", false, true},
    {"CourierNewPS-BoldItalicMT", "Courier New", true, true},
    {"Times-Roman", "Times", false, false},
    {"Times-Bold", "Times", true, false},
    {"Times-Italic", "Times", false, true},
    {"Times-BoldItalic", "Times", true, true},
    {"Times New Roman", "Times New Roman", false, false},
    {"TimesNewRomanPSMT", "Times New Roman", false, false},
    {"TimesNewRomanPS-BoldMT", "Times New Roman", true, false},
    {"TimesNewRomanPS-ItalicMT", "Times New Roman", false, true},
    {"TimesNewRomanPS-BoldItalicMT", "Times New Roman", true, true},
};

const Face* faceNamed(std::string_view name) {
    for (const Face& face : kFaces)
        if (name.size() == std::char_traits<char>::length(face.postScriptName) &&
            strncasecmp(name.data(), face.postScriptName, name.size()) == 0)
            return &face;
    return nullptr;
}

CGFloat boundedSize(CGFloat size) {
    return std::isnan(size) ? 0 : std::clamp(size, 0.0, UIFont::kMaxPointSize);
}

std::shared_ptr<UIFont> systemFont(const char* name, CGFloat size) {
    return UIFont::fontWithName(name, size);
}

} // namespace

UIFont::UIFont(std::string fontName, std::string familyName, bool bold, bool italic, CGFloat pointSize)
    : fontName_(std::move(fontName)), familyName_(std::move(familyName)), bold_(bold), italic_(italic),
      pointSize_(boundedSize(pointSize)), description_(pango_font_description_new()) {
    pango_font_description_set_family(description_, familyName_.c_str());
    pango_font_description_set_weight(description_, bold_ ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(description_, italic_ ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_font_description_set_absolute_size(description_, pointSize_ * PANGO_SCALE);
}

UIFont::~UIFont() {
    pango_font_description_free(description_);
}

std::shared_ptr<UIFont> UIFont::fontWithName(std::string_view name, CGFloat fontSize) {
    const Face* face = faceNamed(name);
    if (!face)
        return nullptr;
    return std::shared_ptr<UIFont>(
        new UIFont(face->postScriptName, face->family, face->bold, face->italic, fontSize));
}

std::shared_ptr<UIFont> UIFont::systemFontOfSize(CGFloat fontSize) {
    return systemFont("Helvetica", fontSize);
}

std::shared_ptr<UIFont> UIFont::boldSystemFontOfSize(CGFloat fontSize) {
    return systemFont("Helvetica-Bold", fontSize);
}

std::shared_ptr<UIFont> UIFont::italicSystemFontOfSize(CGFloat fontSize) {
    return systemFont("Helvetica-Oblique", fontSize);
}

std::shared_ptr<UIFont> UIFont::fontWithSize(CGFloat fontSize) const {
    return std::shared_ptr<UIFont>(new UIFont(fontName_, familyName_, bold_, italic_, fontSize));
}

const UIFont::Metrics& UIFont::metrics() const {
    if (metrics_)
        return *metrics_;
    Metrics m;
    // A font of size 0 draws nothing; ask fontconfig at a real size for the family it picks.
    PangoFontDescription* probe = pango_font_description_copy(description_);
    if (pointSize_ <= 0)
        pango_font_description_set_absolute_size(probe, 12 * PANGO_SCALE);
    if (PangoFont* font = pango_font_map_load_font(TextEngine::fontMap(), TextEngine::context(), probe)) {
        if (pointSize_ > 0) {
            PangoFontMetrics* fontMetrics = pango_font_get_metrics(font, nullptr);
            m.ascender = static_cast<CGFloat>(pango_font_metrics_get_ascent(fontMetrics)) / PANGO_SCALE;
            m.descender = -static_cast<CGFloat>(pango_font_metrics_get_descent(fontMetrics)) / PANGO_SCALE;
            m.lineHeight = static_cast<CGFloat>(pango_font_metrics_get_height(fontMetrics)) / PANGO_SCALE;
            if (m.lineHeight < m.ascender - m.descender)
                m.lineHeight = m.ascender - m.descender;
            pango_font_metrics_unref(fontMetrics);
        }
        PangoFontDescription* resolved = pango_font_describe(font);
        if (const char* family = pango_font_description_get_family(resolved))
            m.resolvedFamily = family;
        pango_font_description_free(resolved);
        g_object_unref(font);
    }
    pango_font_description_free(probe);
    metrics_ = std::move(m);
    return *metrics_;
}

CGFloat UIFont::ascender() const {
    return metrics().ascender;
}

CGFloat UIFont::descender() const {
    return metrics().descender;
}

CGFloat UIFont::lineHeight() const {
    return metrics().lineHeight;
}

CGFloat UIFont::leading() const {
    return metrics().lineHeight - (metrics().ascender - metrics().descender);
}

std::string UIFont::resolvedFamilyName() const {
    return metrics().resolvedFamily;
}
