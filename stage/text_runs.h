// One line of the greeting cut into runs of one font each: the tag's own
// font where it has the glyphs, a fallback font for the rest. Each run is
// measured and drawn by itself, so the system lays out right-to-left text
// and joins Arabic letters within it. A line whose first letter is written
// right to left (Hebrew, Arabic) reads right to left: its runs go from the
// right, and each is laid out with right-to-left reading, so that its
// closing punctuation ends up at its left.
#pragma once

#include <windows.h>

#include <vector>

class FallbackFonts;

struct TextRun {
    int start;   // first UTF-16 unit of the run in the text
    int length;  // in units
    HFONT font;
    WORD glyph;  // a character beyond the first plane, drawn by its glyph; 0 otherwise
};

class TextRuns {
public:
    // Cuts `text` (`length` units). A run in a fallback font goes on through
    // the spaces, digits and punctuation that font has, so a line of Hebrew
    // or Arabic stays one run for the system to lay out; it ends at a letter
    // the primary font has.
    TextRuns(HDC hdc, HFONT primary, FallbackFonts* fallbacks, const wchar_t* text, int length);

    // Width of the first `end` units drawn as runs.
    int Width(int end) const;
    // Height of a line: the largest ascent and descent of the fonts used,
    // the primary font always among them.
    int Ascent() const { return ascent; }
    int LineHeight() const { return ascent + descent; }
    // Draws the first `end` units from x with their baseline at `baseline`
    // (the DC's text alignment is TA_BASELINE), starting at the left end.
    void Draw(int x, int baseline, int end) const;
    const std::vector<TextRun>& Runs() const { return runs; }

private:
    int RunWidth(const TextRun& run, int length) const;
    void AddMetrics(HFONT font);

    HDC hdc;
    const wchar_t* text;
    std::vector<TextRun> runs;
    std::vector<int> runWidths;  // of each whole run
    bool rightToLeft = false;    // the first letter is written right to left
    int ascent = 0;
    int descent = 0;
    std::vector<HFONT> measured;  // fonts whose metrics are in ascent and descent
};
