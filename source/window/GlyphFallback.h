#pragma once

// The default sans-serif typeface of a Linux desktop (DejaVu Sans) lacks some of
// the window's glyphs (U+26F6, U+23EE, U+23ED) and would draw its missing-glyph
// box for them. Installing the fallback makes the default typefaces take the
// characters they lack from Symbola; every character they have is drawn and
// measured exactly as before.
namespace GlyphFallback
{
    // Makes the process-wide default look-and-feel a plain LookAndFeel_V4 that
    // resolves the default typefaces with the fallback. Call it on the message
    // thread; calling it again does nothing. Does nothing where Symbola is not
    // installed, and nothing at all off Linux.
    void install();
}
