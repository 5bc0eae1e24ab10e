#include "GraphicsTestSupport.h"

#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/graphics/TextEngine.h"
#include "platform/graphics/TextLayout.h"
#include "platform/graphics/UIFont.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Every text the local ad network ships for the ad client to show: the translations of its
// own texts and the search suggestions.
std::vector<std::pair<std::string, std::string>> shippedTexts() {
    std::vector<std::pair<std::string, std::string>> texts; // where from, text
    const std::string content = sourcePath("adnet/content");
    for (const auto& entry : std::filesystem::directory_iterator(content + "/static/iphone/i18n/20090617")) {
        Value table =
            NSPropertyListSerialization::dictionaryFromStringsFileData(readWholeFile(entry.path().string()));
        EXPECT_TRUE(table.asDictionary()) << entry.path();
        if (const Dictionary* dictionary = table.asDictionary())
            for (const auto& [key, translation] : *dictionary)
                texts.emplace_back(entry.path().filename().string(), translation.stringValue());
    }
    std::istringstream suggestions(readWholeFile(content + "/suggestions.txt"));
    for (std::string line; std::getline(suggestions, line);)
        if (!line.empty() && line[0] != '#')
            texts.emplace_back("suggestions.txt", line);
    return texts;
}

// The font that scripts/setup installs for the Japanese that adnet ships.
const std::string japaneseFont = "IPAexGothic";

// The family of the font that shows each stretch of the text, in order: {text, family}.
std::vector<std::pair<std::string, std::string>> facesOfRuns(const std::string& text, const UIFont& font) {
    std::vector<std::pair<std::string, std::string>> runs;
    PangoLayout* layout = pango_layout_new(TextEngine::context());
    pango_layout_set_font_description(layout, font.pangoDescription());
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    for (GSList* run = pango_layout_get_line_readonly(layout, 0)->runs; run; run = run->next) {
        const PangoItem* item = static_cast<PangoGlyphItem*>(run->data)->item;
        PangoFontDescription* face = pango_font_describe(item->analysis.font);
        std::string family = pango_font_description_get_family(face);
        pango_font_description_free(face);
        std::string part =
            text.substr(static_cast<std::size_t>(item->offset), static_cast<std::size_t>(item->length));
        // Pango splits runs where the script changes (kana, kanji); only the font matters here.
        if (!runs.empty() && runs.back().second == family)
            runs.back().first += part;
        else
            runs.emplace_back(std::move(part), std::move(family));
    }
    g_object_unref(layout);
    return runs;
}

} // namespace

TEST(FontFallback, MissingGlyphsAreCounted) {
    auto font = UIFont::systemFontOfSize(14);
    struct Case {
        const char* name;
        std::string text;
        int missing;
    };
    const Case cases[] = {
        {"Latin", "Ads by RaVez", 0},
        {"accents", "Ajouter à l'Über-Straße ¿Añadir?", 0},
        {"a private-use character no font has", "a\U0010FFFDb", 1},
        {"two of them among Japanese", "\U0010FFFD広告\U0010FFFD", 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(TextLayout(k.text, *font, {}).missingGlyphCount(), k.missing);
    }
    EXPECT_EQ(TextLayout("", *font, {}).missingGlyphCount(), 0);
}

TEST(FontFallback, EveryTextTheAdNetworkShipsHasAGlyphForEachCharacter) {
    auto texts = shippedTexts();
    ASSERT_GT(texts.size(), 50u);
    for (const auto& font : {UIFont::systemFontOfSize(16), UIFont::boldSystemFontOfSize(18)})
        for (const auto& [source, text] : texts)
            EXPECT_EQ(TextLayout(text, *font, {}).missingGlyphCount(), 0)
                << source << ": \"" << text << "\" in " << font->fontName();
}

// Japanese is shown glyph by glyph in the fallback font, while the Latin letters, digits,
// spaces and punctuation around it keep the face asked for: the clones that stand in for the
// phone's faces, including those (Arial, Courier New) that reach their clone only through
// fontconfig's weaker aliases.
TEST(FontFallback, LatinKeepsItsFaceBesideJapanese) {
    using Runs = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* fontName;
        std::string text;
        Runs runs;
    };
    const Case cases[] = {
        {"Helvetica-Bold", "RaVez 広告", {{"RaVez ", "Nimbus Sans"}, {"広告", japaneseFont}}},
        {"Helvetica-Bold",
         "Mick's Hardware をアドレス帳に追加しますか?",
         {{"Mick's Hardware ", "Nimbus Sans"},
          {"をアドレス帳に追加しますか", japaneseFont},
          {"?", "Nimbus Sans"}}},
        {"Helvetica", "キャンセル", {{"キャンセル", japaneseFont}}},
        {"Arial-BoldMT", "Safari で開く", {{"Safari ", "Nimbus Sans"}, {"で開く", japaneseFont}}},
        {"CourierNewPSMT", "OK エラー", {{"OK ", "Nimbus Mono PS"}, {"エラー", japaneseFont}}},
        {"Times-Roman", "555 に電話", {{"555 ", "Nimbus Roman"}, {"に電話", japaneseFont}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.fontName);
        EXPECT_EQ(facesOfRuns(k.text, *UIFont::fontWithName(k.fontName, 18)), k.runs) << k.text;
    }
}
