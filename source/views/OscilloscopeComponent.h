#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "views/rendering/CurveRenderer.h"

#include <vector>

// Time-domain view: keeps the latest samples of both channels and draws a
// window of them that starts at a rising zero crossing of the left channel,
// so a periodic signal stands still. Message thread only.
class OscilloscopeComponent : public juce::Component
{
public:
    static constexpr int ringLength = 4096;
    static constexpr int windowLength = 2048;
    static constexpr int triggerSearchLength = 2048;

    OscilloscopeComponent();
    ~OscilloscopeComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Both pointers must hold numSamples values; a count of 0 or less only repaints.
    void pushSamples (const float* left, const float* right, int numSamples);
    void clear();

    // Ring position of the first drawn sample: the last negative left sample
    // before the earliest rising crossing among the oldest samples, else 0.
    int findTriggerStart() const;

    // Full scale sits at 5 % from the edges; anything beyond is flattened
    // against them. Never returns a non-finite value.
    static float sampleToY (float sample, float height);

    int getWriteIndex() const noexcept                      { return writeIndex; }
    const std::vector<float>& getLeftBuffer() const noexcept  { return leftBuffer; }
    const std::vector<float>& getRightBuffer() const noexcept { return rightBuffer; }

    // How the curves are drawn, for comparing the drawings.
    void setCurveDrawing (ChannelCurveRenderer::Drawing drawing) noexcept { curves.setDrawing (drawing); }

private:
    std::vector<float> leftBuffer;
    std::vector<float> rightBuffer;
    int writeIndex = 0;

    // The drawn points, kept between paints to spare the allocations.
    std::vector<float> pointX, leftY, rightY;
    ChannelCurveRenderer curves;

    // Repaints unless the window that paint would draw equals, bit for bit,
    // the one of the last repaint: the same samples draw the same picture.
    void repaintIfWindowChanged();
    std::vector<float> shownLeft, shownRight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscilloscopeComponent)
};
