#pragma once

// The default sans-serif typeface of a Linux desktop (DejaVu Sans) lacks some of
// the window's glyphs (U+26F6, U+23EE, U+23ED) and every CJK character of a file
// name, and would draw its missing-glyph box for them. Installing the fallback
// makes the default typefaces take each character they lack from the installed
// font that fontconfig picks for it; every character they have is measured as
// before, and small text keeps a whole pixel row between a glyph's stacked
// parts (the dot of an i), which anti-aliasing would otherwise fill.
namespace GlyphFallback
{
    // Makes the process-wide default look-and-feel a plain LookAndFeel_V4 that
    // resolves the default typefaces with the fallback and renders through
    // OpaqueImageRenderer. Call it on the message thread; calling it again
    // does nothing. Does nothing off Linux.
    void install();
}
