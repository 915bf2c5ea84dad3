#pragma once

#include <juce_graphics/juce_graphics.h>

// The default sans-serif typeface of a Linux desktop (DejaVu Sans) lacks some of
// the window's glyphs (U+26F6, U+23EE, U+23ED) and every CJK character of a file
// name, and would draw its missing-glyph box for them. With the fallback the
// default typefaces take each character they lack from the installed font that
// fontconfig picks for it; every character they have is measured as before,
// and small text keeps a whole pixel row between a glyph's stacked parts (the
// dot of an i), which anti-aliasing would otherwise fill.
namespace GlyphFallback
{
    // `primary`, the typeface resolved for `font`, with the fallback when it is
    // one of the default typefaces; `primary` itself otherwise, and off Linux.
    juce::Typeface::Ptr withFallback (const juce::Font& font, juce::Typeface::Ptr primary);
}
