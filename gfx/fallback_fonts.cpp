#include "gfx/fallback_fonts.h"

#include <algorithm>

#include <usp10.h>

#include "gfx/utf16.h"

namespace {

// Faces with the scripts Arial lacks somewhere, Windows ones first, then
// those of common Linux desktops (where Wine runs the card): Hebrew and
// Arabic, Japanese, Chinese, Korean, then symbols and wide coverage.
const wchar_t* const kFallbackFaces[] = {
    L"Segoe UI",
    L"Tahoma",
    L"Meiryo",
    L"MS Gothic",
    L"Microsoft YaHei",
    L"SimSun",
    L"Malgun Gothic",
    L"Gulim",
    L"Nirmala UI",
    L"Leelawadee UI",
    L"Segoe UI Symbol",
    L"Segoe UI Emoji",
    L"SimSun-ExtB",
    L"Arial Unicode MS",
    L"DejaVu Sans",
    L"Noto Sans",
    L"Noto Sans CJK JP",
    L"WenQuanYi Micro Hei",
    L"Droid Sans Fallback",
    L"Noto Sans Hebrew",
    L"Noto Sans Arabic",
    L"Noto Sans Symbols2",
};
constexpr size_t kFaceCount = sizeof(kFallbackFaces) / sizeof(kFallbackFaces[0]);

LONG HeightOf(HFONT font) {
    LOGFONTW logFont = {};
    GetObjectW(font, sizeof(logFont), &logFont);
    return logFont.lfHeight;
}

}  // namespace

WORD SupplementaryGlyph(HDC hdc, HFONT font, const wchar_t* pair) {
    HGDIOBJ old = SelectObject(hdc, font);
    // Uniscribe reads the font's own character map, which GDI's lookup by
    // 16-bit unit does not reach for characters beyond the first plane.
    SCRIPT_CACHE cache = nullptr;
    SCRIPT_ANALYSIS analysis = {};
    WORD glyphs[2] = {};
    WORD clusters[2] = {};
    SCRIPT_VISATTR attributes[2] = {};
    int glyphCount = 0;
    HRESULT shaped = ScriptShape(hdc, &cache, pair, 2, 2, &analysis, glyphs, clusters, attributes, &glyphCount);
    SCRIPT_FONTPROPERTIES properties = {};
    properties.cBytes = sizeof(properties);
    bool known = SUCCEEDED(shaped) && glyphCount == 1 && SUCCEEDED(ScriptGetFontProperties(hdc, &cache, &properties)) &&
                 glyphs[0] != properties.wgDefault;
    ScriptFreeCache(&cache);
    SelectObject(hdc, old);
    return known ? glyphs[0] : 0;
}

bool HasGlyph(HDC hdc, HFONT font, const wchar_t* text, int units) {
    if (units == 2) {
        return SupplementaryGlyph(hdc, font, text) != 0;
    }
    HGDIOBJ old = SelectObject(hdc, font);
    WORD glyph = 0xFFFF;
    GetGlyphIndicesW(hdc, text, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS);
    SelectObject(hdc, old);
    return glyph != 0xFFFF;
}

FallbackFonts::~FallbackFonts() {
    Forget();
}

void FallbackFonts::Forget() {
    for (HFONT font : fonts) {
        if (font) {
            DeleteObject(font);
        }
    }
    fonts.clear();
    found.clear();
}

HFONT FallbackFonts::FontFor(HDC hdc, HFONT primary, const wchar_t* text, int units) {
    LONG wanted = HeightOf(primary);
    if (wanted != height) {
        Forget();
        height = wanted;
    }
    fonts.resize(kFaceCount);
    char32_t character = CodePointAt(text, size_t(units), 0);
    auto known = std::lower_bound(found.begin(), found.end(), std::make_pair(character, HFONT(nullptr)),
                                  [](const auto& a, const auto& b) { return a.first < b.first; });
    if (known != found.end() && known->first == character) {
        return known->second;
    }
    HFONT& font = found.insert(known, {character, nullptr})->second;
    for (size_t i = 0; i < fonts.size(); i++) {
        if (!fonts[i]) {
            LOGFONTW logFont = {};
            logFont.lfHeight = height;
            logFont.lfCharSet = DEFAULT_CHARSET;
            lstrcpynW(logFont.lfFaceName, kFallbackFaces[i], LF_FACESIZE);
            fonts[i] = CreateFontIndirectW(&logFont);
        }
        if (fonts[i] && HasGlyph(hdc, fonts[i], text, units)) {
            font = fonts[i];
            break;
        }
    }
    return font;
}
