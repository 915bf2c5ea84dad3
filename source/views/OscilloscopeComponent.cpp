/*
 * Keeps the recent samples of two channels in rings and draws windowLength of them as a triggered
 * scope trace over a fixed grid. pushSamples and clear write the rings and then call
 * repaintIfWindowChanged. That method finds the trigger with findTriggerStart, compares the window
 * it picks bit for bit with the copy made at the last repaint, and repaints only on a difference.
 * paint finds the same trigger again, turns the window into points, and hands them to
 * ChannelCurveRenderer together with a lambda that draws the grid. writeIndex is shared by all of
 * these: it is the next slot to write and, once the ring has filled, the oldest sample.
 */
#include "views/OscilloscopeComponent.h"

#include "views/Theme.h"
#include "views/ViewFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    // Wrapping by mask works only for a power-of-two length: with a length of 8, position 8 & 7 is
    // 0.
    constexpr int ringMask = OscilloscopeComponent::ringLength - 1;
    static_assert ((OscilloscopeComponent::ringLength & ringMask) == 0, "the ring wraps by masking");

    // Full scale stops short of the edges: a sample of 1 maps to 0.05 of the height and -1 maps to
    // 0.95.
    constexpr float amplitudeScale = 0.9f;
    constexpr int gridColumns = 10;
    constexpr int gridRows = 6;
    constexpr juce::uint8 centreLineAlpha = 0x4c;
    constexpr juce::uint8 curveLineAlpha = 0xe6;
}

OscilloscopeComponent::OscilloscopeComponent()
    : leftBuffer ((size_t) ringLength, 0.0f),
      rightBuffer ((size_t) ringLength, 0.0f),
      pointX ((size_t) windowLength),
      leftY ((size_t) windowLength),
      rightY ((size_t) windowLength),
      shownLeft ((size_t) windowLength, 0.0f),
      shownRight ((size_t) windowLength, 0.0f)
{
}

OscilloscopeComponent::~OscilloscopeComponent() = default;

void OscilloscopeComponent::resized()
{
}

void OscilloscopeComponent::pushSamples (const float* left, const float* right, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        leftBuffer[(size_t) writeIndex] = left[i];
        rightBuffer[(size_t) writeIndex] = right[i];
        writeIndex = (writeIndex + 1) & ringMask;
    }

    // One check per block, not per sample.
    repaintIfWindowChanged();
}

void OscilloscopeComponent::clear()
{
    std::fill (leftBuffer.begin(), leftBuffer.end(), 0.0f);
    std::fill (rightBuffer.begin(), rightBuffer.end(), 0.0f);
    writeIndex = 0;
    repaintIfWindowChanged();
}

void OscilloscopeComponent::repaintIfWindowChanged()
{
    const int start = findTriggerStart();
    bool same = true;

    // memcmp instead of == makes an unchanged NaN count as the same, so it does not repaint on
    // every push, while +0 and -0 count as different.
    for (int k = 0; k < windowLength && same; ++k)
    {
        const auto p = (size_t) ((start + k) & ringMask);
        same = std::memcmp (&leftBuffer[p], &shownLeft[(size_t) k], sizeof (float)) == 0
               && std::memcmp (&rightBuffer[p], &shownRight[(size_t) k], sizeof (float)) == 0;
    }

    if (same)
        return;

    for (int k = 0; k < windowLength; ++k)
    {
        const auto p = (size_t) ((start + k) & ringMask);
        shownLeft[(size_t) k] = leftBuffer[p];
        shownRight[(size_t) k] = rightBuffer[p];
    }

    repaint();
}

int OscilloscopeComponent::findTriggerStart() const
{
    // Looks only at the left channel, starting from the oldest sample. It returns the negative
    // sample just before a rising crossing, so the trace starts at that edge.
    for (int l = 0; l < triggerSearchLength; ++l)
    {
        const int p = (writeIndex + l) & ringMask;
        const int q = (p + 1) & ringMask;

        // Written so that a NaN on either side never counts as a crossing.
        if (leftBuffer[(size_t) p] < 0.0f && leftBuffer[(size_t) q] >= 0.0f)
            return p;
    }

    // Position 0, not the oldest sample: without a crossing the window may run
    // across the seam between the newest and the oldest sample.
    return 0;
}

float OscilloscopeComponent::sampleToY (float sample, float height)
{
    // Non-finite samples would put non-finite points into the path, which the
    // renderer draws as nothing or as stray pixels.
    if (std::isnan (sample))
        return height * 0.5f;

    if (std::isinf (sample))
        return sample > 0.0f ? 0.0f : height;

    // For example, a sample of 0.5 at a height of 200 gives (1 - 0.45) x 100 = 55.
    const float y = (1.0f - sample * amplitudeScale) * (height * 0.5f);

    if (y < 0.0f)
        return 0.0f;

    return y > height ? height : y;
}

void OscilloscopeComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    const auto paintBackground = [w, h] (juce::Graphics& bg)
    {
        ViewFrame::fillBackground (bg);

        bg.setColour (ViewFrame::gridColour());

        for (int i = 1; i < gridColumns; ++i)
            ViewFrame::drawVerticalGridLine (bg, (float) i * (w / (float) gridColumns), h);

        for (int k = 1; k < gridRows; ++k)
            ViewFrame::drawHorizontalGridLine (bg, (float) k * (h / (float) gridRows), w);

        bg.setColour (juce::Colours::darkgrey.withAlpha (centreLineAlpha));
        ViewFrame::drawHorizontalGridLine (bg, h * 0.5f, w);
    };

    const int start = findTriggerStart();
    // windowLength - 1 steps put the first point at x = 0 and the last at x = w.
    const float xStep = w / (float) (windowLength - 1);

    for (int k = 0; k < windowLength; ++k)
    {
        const auto p = (size_t) ((start + k) & ringMask);
        pointX[(size_t) k] = (float) k * xStep;
        leftY[(size_t) k] = sampleToY (leftBuffer[p], h);
        rightY[(size_t) k] = sampleToY (rightBuffer[p], h);
    }

    // The key holds only the background colour, because this grid depends on no range.
    const ChannelCurveRenderer::BackgroundKey key { (double) getBackgroundColour().getARGB() };
    curves.paint (g, getWidth(), getHeight(), key, paintBackground, pointX.data(), leftY.data(), rightY.data(),
                  windowLength, curveLineAlpha);
    ViewFrame::drawTitleAndBorder (g, "TIME DOMAIN / OSCILLOSCOPE", w, h);
}
