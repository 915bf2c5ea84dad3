/*
 * Checks the global theme palette: six colour getters each return a fixed opaque ARGB value that
 * switches with the lightTheme flag. The process starts in the dark theme. Tests that change the
 * flag do so inside a ThemeGuard scope.
 */
#include "views/Theme.h"
#include "ViewTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    struct PaletteCase
    {
        const char* name;
        juce::Colour (*getter)();
        juce::uint32 light, dark;
    };

    // Each getter paired with its expected ARGB in the light and the dark theme.
    const PaletteCase paletteCases[] = {
        { "background",    getBackgroundColour,   0xfff0f0f3, 0xff121214 },
        { "row",           getRowColour,          0xffebebee, 0xff161619 },
        { "alternateRow",  getAlternateRowColour, 0xfff5f5f8, 0xff1b1b1f },
        { "selection",     getSelectionColour,    0xffd6c8e3, 0xff3a1d5d },
        { "accent",        getAccentColour,       0xff8c20d6, 0xffc13cff },
        { "contrast",      getContrastColour,     0xff000000, 0xffffffff },
    };
}

// This relies on no earlier code leaving lightTheme set.
TEST (ThemePalette, ProcessStartsWithTheDarkPalette)
{
    EXPECT_FALSE (lightTheme);
    EXPECT_EQ (getBackgroundColour().getARGB(), 0xff121214u);
    EXPECT_EQ (getContrastColour().getARGB(), 0xffffffffu);
}

TEST (ThemePalette, EveryGetterFollowsTheFlagAndTwoTogglesReturnToDark)
{
    viewtest::ThemeGuard guard;

    for (const auto& c : paletteCases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.getter().getARGB(), c.dark);

        // Toggling rather than assigning shows that two flips return to the dark value.
        lightTheme = ! lightTheme;
        EXPECT_EQ (c.getter().getARGB(), c.light);

        lightTheme = ! lightTheme;
        EXPECT_EQ (c.getter().getARGB(), c.dark);
    }
}

TEST (ThemePalette, EveryColourIsOpaqueInBothThemes)
{
    viewtest::ThemeGuard guard;

    for (bool light : { false, true })
    {
        lightTheme = light;
        for (const auto& c : paletteCases)
            EXPECT_EQ (c.getter().getAlpha(), 0xff) << c.name << (light ? " light" : " dark");
    }
}
