#include "views/FrequencyView.h"

#include "views/Theme.h"
#include "views/ViewFrame.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
    // Turns the unnormalised magnitude of a windowed sine back into its
    // amplitude: 2 for the one-sided spectrum over 2048 x 0.35875, the
    // window's nominal sum.
    constexpr float magnitudeToAmplitude = 0.0027221255f;
    static_assert (std::bit_cast<std::uint32_t> (magnitudeToAmplitude) == 0x3B3265B0u);

    // Silence reads exactly -180 dB instead of minus infinity.
    constexpr float amplitudeFloor = 1.0e-9f;
    static_assert (std::bit_cast<std::uint32_t> (amplitudeFloor) == 0x3089705Fu);

    constexpr float silenceLevel = -180.0f;

    constexpr juce::uint8 curveLineAlpha = 0xcc;
    constexpr float labelFontHeight = 10.0f;

    // Axis labels keep this far from the view's edges and from each other.
    constexpr int labelEdgeInset = 3;
    constexpr int labelGap = 4;

    int labelTextWidth (const juce::String& text)
    {
        return (int) std::ceil (juce::Font (labelFontHeight).getStringWidthFloat (text));
    }

    // 20 log10 (max (floor, |X[k]| x scale)) for the bins of one transform,
    // from the interleaved real and imaginary parts. The logarithm is worked
    // out from the float's exponent and an odd series in the mantissa, which
    // the compiler can run four or eight bins at a time; it stays within a
    // few units in the last place of the library's, far below 0.001 dB.
    void toDecibels (const float* spectrum, float* decibels, int numBins) noexcept
    {
        constexpr float log10OfTwo = 0.30102999566f;
        constexpr float twiceLog10OfE = 0.86858896381f;

        // Squared, so that no square root (and its error handling) stands in
        // the way of the vector units: 10 log10 of the power is the same level.
        constexpr float powerScale = magnitudeToAmplitude * magnitudeToAmplitude;
        constexpr float powerFloor = amplitudeFloor * amplitudeFloor;

        for (int k = 0; k < numBins; ++k)
        {
            const float re = spectrum[2 * k], im = spectrum[2 * k + 1];
            const float power = (re * re + im * im) * powerScale;

            // max (floor, NaN) is the floor, as in the plain computation.
            const float x = std::max (powerFloor, power);

            const auto bits = std::bit_cast<std::int32_t> (x);
            const float high = (float) (bits & 0x007fffff) > (float) 0x3504f3 ? 1.0f : 0.0f;   // mantissa above sqrt 2
            const float exponent = (float) ((bits >> 23) - 127) + high;
            const float mantissa = std::bit_cast<float> ((bits & 0x007fffff) | 0x3f800000) * (1.0f - 0.5f * high);

            const float t = (mantissa - 1.0f) / (mantissa + 1.0f), t2 = t * t;
            const float series = t * (1.0f + t2 * (1.0f / 3.0f + t2 * (1.0f / 5.0f + t2 * (1.0f / 7.0f + t2 * (1.0f / 9.0f)))));
            decibels[k] = 10.0f * (exponent * log10OfTwo + series * twiceLog10OfE);
        }

        // Rare bins the series does not cover, done the plain way: parts that
        // are not finite (hypot of an infinity is infinite even beside a NaN)
        // and huge parts whose squares overflow; and the floor, exactly.
        for (int k = 0; k < numBins; ++k)
        {
            const float re = spectrum[2 * k], im = spectrum[2 * k + 1];

            if (! (std::isfinite (re) && std::isfinite (im)) || decibels[k] > 300.0f)
                decibels[k] = 20.0f * std::log10 (std::max (amplitudeFloor, std::hypot (re, im) * magnitudeToAmplitude));
            else if (! ((re * re + im * im) * powerScale > powerFloor))
                decibels[k] = silenceLevel;
        }
    }

    juce::String linearTickText (float frequency)
    {
        if (frequency >= 1000.0f)
            return juce::String (frequency / 1000.0f, 1) + "k";

        // Only a nonsensical range gets a tick that has no int part (or is NaN).
        if (frequency > (float) std::numeric_limits<int>::min())
            return juce::String ((int) frequency);

        return {};
    }
}

SpectrumComponent::SpectrumComponent()
{
    // Symmetric 4-term Blackman-Harris: the denominator is fftSize - 1.
    constexpr auto pi = juce::MathConstants<double>::pi;

    for (int i = 0; i < fftSize; ++i)
    {
        const double t = i / (double) (fftSize - 1);
        const double w = 0.35875 - 0.48829 * std::cos (t * (2.0 * pi)) + 0.14128 * std::cos (t * (4.0 * pi))
                         - 0.01168 * std::cos (t * (6.0 * pi));
        window[(size_t) i] = (float) w;
    }
}

SpectrumComponent::~SpectrumComponent() = default;

void SpectrumComponent::resized() {}

//==============================================================================
bool SpectrumComponent::pushSamples (const float* left, const float* right, int numSamples)
{
    bool computed = false;

    // In runs that end at the next frame or at the end of the rings.
    for (int i = 0; i < numSamples;)
    {
        const int run = std::min ({ numSamples - i, hopSize - samplesSinceLastFrame, fftSize - writeIndex });
        std::copy (left + i, left + i + run, leftBuffer.begin() + writeIndex);
        std::copy (right + i, right + i + run, rightBuffer.begin() + writeIndex);
        i += run;
        writeIndex = (writeIndex + run) % fftSize;
        samplesSinceLastFrame += run;

        if (samplesSinceLastFrame == hopSize)
        {
            samplesSinceLastFrame = 0;
            computeFrame();
            computed = true;
        }
    }

    if (computed)
        repaintIfLevelsChanged();

    return computed;
}

void SpectrumComponent::computeFrame()
{
    // writeIndex is the oldest sample; unroll the ring into time order.
    const int oldestRun = fftSize - writeIndex;

    for (auto [ring, data] : { std::pair { &leftBuffer, &leftFftData }, { &rightBuffer, &rightFftData } })
    {
        auto* out = data->data();
        juce::FloatVectorOperations::multiply (out, ring->data() + writeIndex, window.data(), oldestRun);
        juce::FloatVectorOperations::multiply (out + oldestRun, ring->data(), window.data() + oldestRun, writeIndex);
        juce::FloatVectorOperations::clear (out + fftSize, fftSize);
        // The bins 0..1024 as complex values; the levels need no others.
        fft.performRealOnlyForwardTransform (out, true);
    }

    toDecibels (leftFftData.data(), leftDecibels.data(), numBins);
    toDecibels (rightFftData.data(), rightDecibels.data(), numBins);
}

void SpectrumComponent::clear()
{
    for (auto* v : { &leftBuffer, &rightBuffer, &leftFftData, &rightFftData })
        std::fill (v->begin(), v->end(), 0.0f);

    std::fill (leftDecibels.begin(), leftDecibels.end(), silenceDecibels);
    std::fill (rightDecibels.begin(), rightDecibels.end(), silenceDecibels);
    writeIndex = 0;
    samplesSinceLastFrame = 0;
    repaintIfLevelsChanged();
}

void SpectrumComponent::repaintIfLevelsChanged()
{
    const auto bytes = sizeof (float) * (size_t) numBins;

    if (std::memcmp (shownLeftDecibels.data(), leftDecibels.data(), bytes) == 0
        && std::memcmp (shownRightDecibels.data(), rightDecibels.data(), bytes) == 0)
        return;

    shownLeftDecibels = leftDecibels;
    shownRightDecibels = rightDecibels;
    repaint();
}

void SpectrumComponent::setSampleRate (double newSampleRate)
{
    if (ViewFrame::storeIfChanged (sampleRate, newSampleRate))
        repaint();
}

void SpectrumComponent::setFrequencyRange (float newMinFrequency, float newMaxFrequency)
{
    const bool minChanged = ViewFrame::storeIfChanged (minFrequency, newMinFrequency);

    if (ViewFrame::storeIfChanged (maxFrequency, newMaxFrequency) || minChanged)
        repaint();
}

void SpectrumComponent::setDecibelRange (float newMinDecibels, float newMaxDecibels)
{
    const bool minChanged = ViewFrame::storeIfChanged (minDecibels, newMinDecibels);

    if (ViewFrame::storeIfChanged (maxDecibels, newMaxDecibels) || minChanged)
        repaint();
}

void SpectrumComponent::setLogScale (bool shouldUseLogScale)
{
    if (ViewFrame::storeIfChanged (logScale, shouldUseLogScale))
        repaint();
}

float SpectrumComponent::binToFrequency (int bin) const
{
    return (float) sampleRate * (float) bin * (1.0f / (float) fftSize);
}

//==============================================================================
float SpectrumComponent::frequencyToX (float frequency, float width) const
{
    if (frequency < minFrequency)
        return 0.0f;

    if (frequency > maxFrequency)
        return width;

    // Without a usable span (an empty range, a log axis not starting above 0,
    // a NaN anywhere) what is left lies on the left edge.
    float x = 0.0f;

    if (logScale)
    {
        if (minFrequency > 0.0f && maxFrequency > minFrequency)
            x = (std::log10 (frequency / minFrequency) / std::log10 (maxFrequency / minFrequency)) * width;
    }
    else if (maxFrequency > minFrequency)
    {
        x = ((frequency - minFrequency) * width) / (maxFrequency - minFrequency);
    }

    return std::isfinite (x) ? juce::jlimit (0.0f, width, x) : 0.0f;
}

float SpectrumComponent::decibelsToY (float decibels, float height) const
{
    const float span = maxDecibels - minDecibels;
    float y;

    // An empty range keeps only the side of its common end.
    if (span == 0.0f)
        y = decibels > maxDecibels ? 0.0f : height;
    else
        y = (1.0f - (decibels - minDecibels) / span) * height;

    // NaN levels (and NaN ranges) lie on the floor.
    if (std::isnan (y))
        return height;

    if (y < 0.0f)
        return 0.0f;

    return std::min (height, y);
}

std::vector<SpectrumComponent::GridMark> SpectrumComponent::createLevelGrid (float width, float height) const
{
    const int values[] = { 0, -12, -24, -36, -48, -60, -72, -84, -96, -120 };

    std::vector<GridMark> marks;

    for (auto v : values)
    {
        if (! (minDecibels <= (float) v && (float) v <= maxDecibels))
            continue;

        const float y = decibelsToY ((float) v, height);
        marks.push_back ({ y, juce::String (v) + " dB", { (int) (width - 50.0f), (int) (y - 12.0f), 45, 10 } });
    }

    // A level label that would sit on the frequency labels (the lowest lines
    // of a short view) loses its text; its line stays.
    const auto frequencyLabels = createFrequencyGrid (width, height);

    for (auto& mark : marks)
    {
        const auto textWidth = labelTextWidth (mark.text);
        const auto textArea = mark.labelBox.withTrimmedLeft (mark.labelBox.getWidth() - textWidth);

        for (const auto& frequencyMark : frequencyLabels)
            if (textArea.intersects (frequencyMark.labelBox))
                mark.labelBox = {};
    }

    return marks;
}

std::vector<SpectrumComponent::GridMark> SpectrumComponent::createFrequencyGrid (float width, float height) const
{
    std::vector<GridMark> marks;

    const auto addMark = [&] (float frequency, const juce::String& text)
    {
        const float x = frequencyToX (frequency, width);
        auto box = juce::Rectangle<int> ((int) (x - 20.0f), (int) (height - 15.0f), 40, 12);

        // Centred on its line, but shifted inward where the text would cross
        // an edge of the view, so that the axis ends read whole.
        const auto textWidth = labelTextWidth (text);
        const auto textLeft = box.getCentreX() - textWidth / 2;
        const auto textRight = textLeft + textWidth;

        if (textLeft < labelEdgeInset)
            box.setX (box.getX() + labelEdgeInset - textLeft);
        else if (textRight > (int) width - labelEdgeInset)
            box.setX (box.getX() - (textRight - ((int) width - labelEdgeInset)));

        marks.push_back ({ x, text, box });
    };

    if (logScale)
    {
        struct FrequencyLabel
        {
            float frequency;
            juce::String text;
        };

        const FrequencyLabel table[] = { { 20.0f, "20" },     { 50.0f, "50" },     { 100.0f, "100" },  { 200.0f, "200" },
                                         { 500.0f, "500" },   { 1000.0f, "1.0k" }, { 2000.0f, "2.0k" }, { 5000.0f, "5.0k" },
                                         { 10000.0f, "10k" }, { 20000.0f, "20k" } };

        for (const auto& entry : table)
            if (minFrequency <= entry.frequency && entry.frequency <= maxFrequency)
                addMark (entry.frequency, entry.text);
    }
    else
    {
        // Eight equal steps; the ends are the range's own.
        for (int i = 0; i <= 8; ++i)
        {
            const float f = (maxFrequency - minFrequency) * 0.125f * (float) i + minFrequency;
            addMark (f, linearTickText (f));
        }
    }

    // Where labels would cover each other, the later one goes without text,
    // except the last, which shows the end of the range and wins over the one before.
    const auto textArea = [] (const GridMark& mark)
    {
        const auto textWidth = labelTextWidth (mark.text);
        return juce::Range<int>::withStartAndLength (mark.labelBox.getCentreX() - textWidth / 2, textWidth + labelGap);
    };

    int lastShown = -1;

    for (int i = 0; i < (int) marks.size(); ++i)
    {
        if (lastShown >= 0 && textArea (marks[(size_t) i]).intersects (textArea (marks[(size_t) lastShown])))
        {
            if (i + 1 < (int) marks.size())
            {
                marks[(size_t) i].labelBox = {};
                continue;
            }

            marks[(size_t) lastShown].labelBox = {};
        }

        lastShown = i;
    }

    return marks;
}

juce::Path SpectrumComponent::createCurve (const std::vector<float>& decibels, float width, float height) const
{
    juce::Path curve;
    curve.preallocateSpace (3 * numBins + 1);
    curve.startNewSubPath (frequencyToX (binToFrequency (0), width), decibelsToY (decibels[0], height));

    for (int i = 1; i < numBins; ++i)
        curve.lineTo (frequencyToX (binToFrequency (i), width), decibelsToY (decibels[(size_t) i], height));

    return curve;
}

void SpectrumComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    const auto paintBackground = [this, w, h] (juce::Graphics& bg)
    {
        ViewFrame::fillBackground (bg);
        bg.setFont (labelFontHeight);
        bg.setColour (ViewFrame::gridColour());

        for (const auto& mark : createLevelGrid (w, h))
        {
            ViewFrame::drawHorizontalGridLine (bg, mark.position, w);

            if (mark.labelBox.isEmpty())
                continue;

            bg.setColour (ViewFrame::labelColour());
            bg.drawText (mark.text, mark.labelBox, juce::Justification::right, true);
            bg.setColour (ViewFrame::gridColour());
        }

        for (const auto& mark : createFrequencyGrid (w, h))
        {
            ViewFrame::drawVerticalGridLine (bg, mark.position, h);

            if (mark.labelBox.isEmpty())
                continue;

            bg.setColour (ViewFrame::labelColour());
            bg.drawText (mark.text, mark.labelBox, juce::Justification::centred, true);
            bg.setColour (ViewFrame::gridColour());
        }
    };

    for (int i = 0; i < numBins; ++i)
    {
        pointX[(size_t) i] = frequencyToX (binToFrequency (i), w);
        leftY[(size_t) i] = decibelsToY (leftDecibels[(size_t) i], h);
        rightY[(size_t) i] = decibelsToY (rightDecibels[(size_t) i], h);
    }

    // The grid and its labels follow the palette and the ranges.
    const ChannelCurveRenderer::BackgroundKey key { (double) getBackgroundColour().getARGB(),
                                                    (double) ViewFrame::labelColour().getARGB(),
                                                    minDecibels, maxDecibels, minFrequency, maxFrequency,
                                                    logScale ? 1.0 : 0.0, sampleRate };
    curves.paint (g, getWidth(), getHeight(), key, paintBackground, pointX.data(), leftY.data(), rightY.data(),
                  numBins, curveLineAlpha);
    ViewFrame::drawTitleAndBorder (g, "FREQUENCY DOMAIN / SPECTRUM", w, h);
}
