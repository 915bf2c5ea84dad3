#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// Sonogram: one image row per spectrum pushed, newest on top, one column per
// FFT bin; the two channels' levels mix their colours in each pixel.
class WaterfallComponent : public juce::Component
{
public:
    static constexpr int numBins = 1025;
    static constexpr int historyLength = 256;

    WaterfallComponent();
    ~WaterfallComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Both vectors must hold at least numBins levels in dB.
    void pushSpectrum (const std::vector<float>& leftLevels, const std::vector<float>& rightLevels);
    void clear();

    void setSampleRate (double newSampleRate);
    void setFrequencyRange (float newMinFrequency, float newMaxFrequency);
    void setDecibelRange (float newMinDecibels, float newMaxDecibels);
    void setLogScale (bool shouldUseLogScale);

    // The opaque colour of one history pixel for a left and a right level.
    static juce::Colour mixLevels (float leftLevel, float rightLevel, float minLevel, float maxLevel);

    // The history column (bin) that display column x of a view `width` pixels
    // wide shows, always within 0 .. numBins - 1.
    int binForColumn (int x, float width) const noexcept;

    // The history row that line y of a view `height` pixels high shows: the
    // 256 rows stretched over the whole height, each line one whole row.
    static int historyRowForLine (int y, int height) noexcept;

    const juce::Image& getHistoryImage() const noexcept { return historyImage; }

private:
    static juce::Colour mixLevels (float leftLevel, float rightLevel, float minLevel, float maxLevel,
                                   juce::Colour leftColour, juce::Colour rightColour) noexcept;

    bool logScale = false;
    float minDecibels = -180.0f;
    float maxDecibels = 0.0f;
    float minFrequency = 20.0f;
    float maxFrequency = 20000.0f;
    double sampleRate = 44100.0;
    juce::Image historyImage;

    // Brings the display image up to the history: rows pushed since the last
    // paint scroll the lines already there, only lines of new rows are
    // gathered from the history afresh.
    void updateDisplayImage (int width, int height);

    // Kept between paints, so a frame allocates nothing unless the size changes.
    juce::Image displayImage;
    std::vector<int> columnBins;

    // Whether the display image shows the history as it was at the last
    // paint, mapped with the present settings, and how many rows were pushed
    // since (up to a whole history).
    bool displayCurrent = false;
    int rowsSinceDisplay = 0;

    // How many rows from the top are alike, up to the whole history: a
    // uniform history that gets one more such row looks the same.
    int uniformRows = historyLength;
    bool rowRepeatsBelow = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaterfallComponent)
};
