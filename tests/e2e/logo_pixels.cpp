// Prints the editor's logo as a window's _NET_WM_ICON holds it: width,
// height, then each pixel as unpremultiplied ARGB, row by row, in decimal
// separated by ", ", so that the end-to-end test can compare it with what
// the running program gave its window.

#include "window/ApplicationLookAndFeel.h"
#include "window/PluginEditor.h"

#include <cstdio>

int main()
{
    const juce::ScopedJuceInitialiser_GUI gui;

    // As the editor does before it draws the logo: text is drawn through it.
    ApplicationLookAndFeel::install();
    const auto logo = ZorvaQuellitAudioProcessorEditor::createLogoImage();

    std::printf ("%d, %d", logo.getWidth(), logo.getHeight());

    for (int y = 0; y < logo.getHeight(); ++y)
        for (int x = 0; x < logo.getWidth(); ++x)
            std::printf (", %u", (unsigned) logo.getPixelAt (x, y).getARGB());

    std::printf ("\n");
    return 0;
}
