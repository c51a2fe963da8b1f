/*
 * Splits a UTF-16 string into runs, each drawn in one font: the primary font where it has glyphs,
 * otherwise a fallback that FallbackFonts picks. Each supplementary character gets its own run,
 * drawn by glyph index. The constructor measures every run once and keeps the largest ascent and
 * descent over all fonts used. Width and Draw then handle a prefix ending at `end`, measuring
 * again only the run that `end` cuts. hdc and text are kept as given, so they must outlive the
 * object.
 */
#include "stage/text_runs.h"

#include "gfx/fallback_fonts.h"
#include "gfx/utf16.h"

namespace {

// True when the first character with a writing direction of its own is
// written right to left.
bool StartsRightToLeft(const wchar_t* text, int length) {
    // One type per UTF-16 unit; zero-filled, so a failed call finds no direction and reads as left
    // to right.
    std::vector<WORD> types(size_t(length), 0);
    GetStringTypeW(CT_CTYPE2, text, length, types.data());
    for (WORD type : types) {
        if (type == C2_LEFTTORIGHT) {
            return false;
        }
        if (type == C2_RIGHTTOLEFT) {
            return true;
        }
    }
    return false;
}

}  // namespace

TextRuns::TextRuns(HDC hdc, HFONT primary, FallbackFonts* fallbacks, const wchar_t* text, int length)
    : hdc(hdc), text(text) {
    // The primary font is measured even for empty text, so ascent and descent are always set.
    AddMetrics(primary);
    if (length <= 0) {
        return;
    }
    rightToLeft = StartsRightToLeft(text, length);
    std::vector<WORD> primaryGlyphs = GlyphsOf(hdc, primary, text, length);
    // The glyphs of each fallback font over the whole text, looked up once
    // per font rather than per character.
    std::vector<std::pair<HFONT, std::vector<WORD>>> fallbackGlyphs;
    // Fallback glyph tables are cached per font, so a font met many times is looked up only once.
    auto glyphsOf = [&](HFONT font) -> const std::vector<WORD>& {
        for (const auto& known : fallbackGlyphs) {
            if (known.first == font) {
                return known.second;
            }
        }
        fallbackGlyphs.emplace_back(font, GlyphsOf(hdc, font, text, length));
        return fallbackGlyphs.back().second;
    };
    for (int i = 0; i < length;) {
        if (StartsSurrogatePair(text, size_t(length), size_t(i))) {
            // If no font covers the pair, the glyph is 0 and the run falls back to the primary
            // font, drawn as text.
            HFONT font = HasGlyph(hdc, primary, text + i, 2) ? primary : fallbacks->FontFor(hdc, primary, text + i, 2);
            WORD glyph = font ? SupplementaryGlyph(hdc, font, text + i) : 0;
            runs.push_back({i, 2, font ? font : primary, glyph});
            i += 2;
            continue;
        }
        wchar_t c = text[i];
        // 0xFFFF is taken as "no glyph"; control characters below space always count as primary.
        bool inPrimary = primaryGlyphs[size_t(i)] != 0xFFFF || c < L' ';
        // Only text runs can be extended; a glyph run always ends where it is.
        TextRun* last = runs.empty() || runs.back().glyph ? nullptr : &runs.back();
        if (last && last->font != primary) {
            bool backToPrimary = inPrimary && IsCharAlphaW(c);
            // A fallback run keeps going while its font covers the character, unless that
            // character is a letter the primary font has. So spaces and punctuation between
            // fallback-script words stay in the fallback run, while a Latin letter returns to the
            // primary font.
            if (glyphsOf(last->font)[size_t(i)] != 0xFFFF && !backToPrimary) {
                last->length++;
                i++;
                continue;
            }
        }
        HFONT font = primary;
        if (!inPrimary) {
            HFONT fallback = fallbacks->FontFor(hdc, primary, text + i, 1);
            font = fallback ? fallback : primary;
        }
        // Consecutive characters in the same font merge into one run.
        if (last && last->font == font) {
            last->length++;
        } else {
            runs.push_back({i, 1, font, 0});
        }
        i++;
    }
    for (const TextRun& run : runs) {
        AddMetrics(run.font);
        runWidths.push_back(RunWidth(run, run.length));
    }
}

void TextRuns::AddMetrics(HFONT font) {
    for (HFONT known : measured) {
        if (known == font) {
            return;
        }
    }
    measured.push_back(font);
    HGDIOBJ old = SelectObject(hdc, font);
    TEXTMETRICW metrics = {};
    GetTextMetricsW(hdc, &metrics);
    SelectObject(hdc, old);
    // Keeps the largest ascent and descent, so lines fit the tallest font used.
    ascent = metrics.tmAscent > ascent ? metrics.tmAscent : ascent;
    descent = metrics.tmDescent > descent ? metrics.tmDescent : descent;
}

int TextRuns::RunWidth(const TextRun& run, int length) const {
    HGDIOBJ old = SelectObject(hdc, run.font);
    SIZE size = {};
    if (run.glyph) {
        GetTextExtentPointI(hdc, const_cast<WORD*>(&run.glyph), 1, &size);
    } else {
        GetTextExtentPoint32W(hdc, text + run.start, length, &size);
    }
    SelectObject(hdc, old);
    return size.cx;
}

int TextRuns::Width(int end) const {
    int width = 0;
    for (size_t i = 0; i < runs.size() && runs[i].start < end; i++) {
        const TextRun& run = runs[i];
        // Run at start 3 with length 5 and end 6: only 3 units are measured; whole runs use their
        // stored width.
        width += end - run.start < run.length ? RunWidth(run, end - run.start) : runWidths[i];
    }
    return width;
}

void TextRuns::Draw(int x, int baseline, int end) const {
    int shown = 0;
    while (shown < int(runs.size()) && runs[size_t(shown)].start < end) {
        shown++;
    }
    UINT reading = rightToLeft ? ETO_RTLREADING : 0;
    for (int i = 0; i < shown; i++) {
        // Right-to-left text places its runs in reverse, so with 3 runs shown the indices go 2, 1,
        // 0 from left to right.
        size_t index = size_t(rightToLeft ? shown - 1 - i : i);
        const TextRun& run = runs[index];
        int length = end - run.start < run.length ? end - run.start : run.length;
        HGDIOBJ old = SelectObject(hdc, run.font);
        if (run.glyph) {
            // Glyph runs are drawn by index and ignore the reading-order flag.
            ExtTextOutW(hdc, x, baseline, ETO_GLYPH_INDEX, nullptr, reinterpret_cast<LPCWSTR>(&run.glyph), 1, nullptr);
        } else {
            ExtTextOutW(hdc, x, baseline, reading, nullptr, text + run.start, UINT(length), nullptr);
        }
        SelectObject(hdc, old);
        // The pen advances by the stored width for a whole run, or by a fresh measurement for the
        // cut one.
        x += length == run.length ? runWidths[index] : RunWidth(run, length);
    }
}
