#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/foundation/NSObject.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct _PangoFontDescription PangoFontDescription;

// A font named by PostScript name ("Helvetica-Bold") at a size in points. The names of the
// phone's standard Helvetica, Arial, Courier, Courier New, Times and Times New Roman faces are
// known; each maps to a family and a weight and slant ("Helvetica", bold), which the system's
// font configuration resolves to a metric clone (Nimbus Sans for Helvetica and Arial). A
// character that the clone lacks comes, glyph by glyph, from the next installed font that has it
// (fontconfig's order): Japanese from the font scripts/setup installs for it. The family is not
// named here, as a second family would outrank Arial's, Courier New's and Times New Roman's weaker
// bond to their clones. Sizes are kept between 0 and 1000 points.
class UIFont : public NSObject {
public:
    static constexpr CGFloat kMaxPointSize = 1000;

    // None for a name that is not known (names are compared without regard to case).
    static std::shared_ptr<UIFont> fontWithName(std::string_view name, CGFloat fontSize);
    static std::shared_ptr<UIFont> systemFontOfSize(CGFloat fontSize);     // Helvetica
    static std::shared_ptr<UIFont> boldSystemFontOfSize(CGFloat fontSize); // Helvetica-Bold
    static std::shared_ptr<UIFont> italicSystemFontOfSize(CGFloat fontSize);
    static CGFloat systemFontSize() { return 14; }
    static CGFloat smallSystemFontSize() { return 12; }
    static CGFloat labelFontSize() { return 17; }
    static CGFloat buttonFontSize() { return 18; }

    ~UIFont() override;
    UIFont(const UIFont&) = delete;
    UIFont& operator=(const UIFont&) = delete;

    std::string className() const override { return "UIFont"; }

    // The same face at another size.
    std::shared_ptr<UIFont> fontWithSize(CGFloat fontSize) const;

    const std::string& fontName() const { return fontName_; }
    const std::string& familyName() const { return familyName_; }
    CGFloat pointSize() const { return pointSize_; }
    bool isBold() const { return bold_; }
    bool isItalic() const { return italic_; }

    // Distance from the baseline up to the top of the tallest glyphs, and down to the bottom of
    // the deepest (negative); the distance from one line's baseline to the next; the part of it
    // that is neither ascender nor descender.
    CGFloat ascender() const;
    CGFloat descender() const;
    CGFloat lineHeight() const;
    CGFloat leading() const;

    // The family of the installed font that this font resolves to ("Nimbus Sans").
    std::string resolvedFamilyName() const;

    // For the text engine: family, weight, slant and size.
    const PangoFontDescription* pangoDescription() const { return description_; }

private:
    struct Metrics {
        CGFloat ascender = 0;
        CGFloat descender = 0;
        CGFloat lineHeight = 0;
        std::string resolvedFamily;
    };

    UIFont(std::string fontName, std::string familyName, bool bold, bool italic, CGFloat pointSize);
    const Metrics& metrics() const;

    std::string fontName_;
    std::string familyName_;
    bool bold_;
    bool italic_;
    CGFloat pointSize_;
    PangoFontDescription* description_;
    mutable std::optional<Metrics> metrics_;
};
