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

std::vector<WORD> GlyphsOf(HDC hdc, HFONT font, const wchar_t* text, int length) {
    std::vector<WORD> glyphs(size_t(length), 0xFFFF);
    HGDIOBJ old = SelectObject(hdc, font);
    GetGlyphIndicesW(hdc, text, length, glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS);
    SelectObject(hdc, old);
    return glyphs;
}

int MissingGlyphs(HDC hdc, HFONT font, const wchar_t* text, int length, int enough) {
    if (length <= 0) {
        return 0;
    }
    std::vector<WORD> glyphs = GlyphsOf(hdc, font, text, length);
    int missing = 0;
    for (int i = 0; i < length && missing < enough; i++) {
        if (StartsSurrogatePair(text, size_t(length), size_t(i))) {
            missing += SupplementaryGlyph(hdc, font, text + i) ? 0 : 1;
            i++;
        } else if (glyphs[size_t(i)] == 0xFFFF && text[i] >= L' ') {
            missing++;
        }
    }
    return missing;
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
    allShown = nullptr;
}

void FallbackFonts::UseHeightOf(HFONT primary) {
    LONG wanted = HeightOf(primary);
    if (wanted != height) {
        Forget();
        height = wanted;
    }
    fonts.resize(kFaceCount);
}

HFONT FallbackFonts::Face(size_t index) {
    if (!fonts[index]) {
        LOGFONTW logFont = {};
        logFont.lfHeight = height;
        logFont.lfCharSet = DEFAULT_CHARSET;
        lstrcpynW(logFont.lfFaceName, kFallbackFaces[index], LF_FACESIZE);
        fonts[index] = CreateFontIndirectW(&logFont);
    }
    return fonts[index];
}

HFONT FallbackFonts::FontFor(HDC hdc, HFONT primary, const wchar_t* text, int units) {
    UseHeightOf(primary);
    char32_t character = CodePointAt(text, size_t(units), 0);
    auto known = std::lower_bound(found.begin(), found.end(), std::make_pair(character, HFONT(nullptr)),
                                  [](const auto& a, const auto& b) { return a.first < b.first; });
    if (known != found.end() && known->first == character) {
        return known->second;
    }
    HFONT& font = found.insert(known, {character, nullptr})->second;
    for (size_t i = 0; i < fonts.size(); i++) {
        HFONT face = Face(i);
        if (face && HasGlyph(hdc, face, text, units)) {
            font = face;
            break;
        }
    }
    return font;
}

HFONT FallbackFonts::FontForAll(HDC hdc, HFONT primary, const wchar_t* text, int length) {
    if (length <= 0) {
        return nullptr;
    }
    UseHeightOf(primary);
    // Characters that neither `primary` nor any face has weigh the same for
    // every font: they are weighed as line breaks, which no font is asked
    // for, so that a text full of them (symbols beyond the first plane, each
    // a lookup of its own) stays cheap to weigh on every keystroke.
    std::vector<wchar_t> weighed(text, text + length);
    std::vector<WORD> primaryGlyphs = GlyphsOf(hdc, primary, text, length);
    int fewest = 0;  // the characters `primary` lacks and some face has
    for (int i = 0; i < length; i++) {
        int units = StartsSurrogatePair(text, size_t(length), size_t(i)) ? 2 : 1;
        bool inPrimary = units == 2 ? HasGlyph(hdc, primary, text + i, 2) : primaryGlyphs[size_t(i)] != 0xFFFF;
        if (text[i] >= L' ' && !inPrimary) {
            if (FontFor(hdc, primary, text + i, units)) {
                fewest++;
            } else {
                std::fill_n(weighed.begin() + i, units, L'\n');
            }
        }
        i += units - 1;
    }
    if (fewest > 0 && allShown && MissingGlyphs(hdc, allShown, weighed.data(), length, 1) == 0) {
        return allShown;
    }
    HFONT best = nullptr;
    for (size_t i = 0; i < fonts.size() && fewest > 0; i++) {
        HFONT face = Face(i);
        if (!face) {
            continue;
        }
        // A face that already lacks as many as the best so far is not counted further.
        int missing = MissingGlyphs(hdc, face, weighed.data(), length, fewest);
        if (missing < fewest) {
            best = face;
            fewest = missing;
        }
    }
    allShown = fewest == 0 ? best : nullptr;
    return best;
}
