#include "views/WaterfallComponent.h"

#include "views/ViewFrame.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace
{
    constexpr int fftSize = 2048;

    juce::uint8 toColourByte (float value) noexcept
    {
        return (juce::uint8) (int) juce::jlimit (0.0f, 255.0f, value);
    }

    // One display line from one history row through the column-to-bin table.
    // With a pixel size known when compiling, each copy is a plain move
    // instead of a call.
    template <typename PixelBytes>
    void gatherLine (juce::uint8* destination, const juce::uint8* sourceLine, const int* bins, int width,
                     PixelBytes pixelBytes) noexcept
    {
        for (int x = 0; x < width; ++x, destination += pixelBytes)
            std::memcpy (destination, sourceLine + (size_t) bins[x] * pixelBytes, pixelBytes);
    }
}

WaterfallComponent::WaterfallComponent()
    : historyImage (juce::Image::RGB, numBins, historyLength, true, juce::NativeImageType())
{
    historyImage.clear (historyImage.getBounds(), juce::Colour (0xff000000));
}

WaterfallComponent::~WaterfallComponent() = default;

void WaterfallComponent::resized() {}

juce::Colour WaterfallComponent::mixLevels (float leftLevel, float rightLevel, float minLevel, float maxLevel)
{
    return mixLevels (leftLevel, rightLevel, minLevel, maxLevel, ViewFrame::channelColour (0), ViewFrame::channelColour (1));
}

juce::Colour WaterfallComponent::mixLevels (float leftLevel, float rightLevel, float minLevel, float maxLevel,
                                            juce::Colour leftColour, juce::Colour rightColour) noexcept
{
    const float range = maxLevel - minLevel;
    const float normalisedLeft = (leftLevel - minLevel) / range;
    const float normalisedRight = (rightLevel - minLevel) / range;

    // A level that is not a number (or sits on both ends of an empty range) must
    // never reach the integer conversion below; such a pixel is black.
    if (std::isnan (normalisedLeft) || std::isnan (normalisedRight))
        return juce::Colour (0xff000000);

    const float l = juce::jlimit (0.0f, 1.0f, normalisedLeft);
    const float r = juce::jlimit (0.0f, 1.0f, normalisedRight);
    const float a = l * l;
    const float b = r * r;

    // The two channel colours added in proportion; a sum above 255 saturates
    // (with cyan and orange only green can, up to 374).
    auto mix = [a, b] (juce::uint8 leftComponent, juce::uint8 rightComponent)
    {
        return toColourByte ((float) rightComponent * b + (float) leftComponent * a);
    };

    return juce::Colour (mix (leftColour.getRed(), rightColour.getRed()),
                         mix (leftColour.getGreen(), rightColour.getGreen()),
                         mix (leftColour.getBlue(), rightColour.getBlue()));
}

void WaterfallComponent::pushSpectrum (const std::vector<float>& leftLevels, const std::vector<float>& rightLevels)
{
    {
        const juce::Image::BitmapData pixels (historyImage, juce::Image::BitmapData::readWrite);
        jassert (pixels.lineStride > 0);

        // Source and destination overlap, so this must be a move. It spans from the
        // start of row 0 to the last pixel of row 254, padding between rows included,
        // and so never writes past the last pixel of row 255.
        const auto bytesToMove = (size_t) (historyLength - 2) * (size_t) pixels.lineStride
                                 + (size_t) pixels.width * (size_t) pixels.pixelStride;
        std::memmove (pixels.getLinePointer (1), pixels.getLinePointer (0), bytesToMove);

        const auto leftColour = ViewFrame::channelColour (0);
        const auto rightColour = ViewFrame::channelColour (1);

        for (int i = 0; i < numBins; ++i)
            pixels.setPixelColour (i, 0, mixLevels (leftLevels[(size_t) i], rightLevels[(size_t) i],
                                                    minDecibels, maxDecibels, leftColour, rightColour));

        const auto rowBytes = (size_t) pixels.width * (size_t) pixels.pixelStride;
        rowRepeatsBelow = std::memcmp (pixels.getLinePointer (0), pixels.getLinePointer (1), rowBytes) == 0;
    }

    rowsSinceDisplay = std::min (historyLength, rowsSinceDisplay + 1);

    // A row like all the rows it pushes down leaves the picture as it was.
    const bool wasUniform = uniformRows >= historyLength;
    uniformRows = rowRepeatsBelow ? std::min (historyLength, uniformRows + 1) : 1;

    if (! (wasUniform && rowRepeatsBelow))
        repaint();
}

void WaterfallComponent::clear()
{
    historyImage.clear (historyImage.getBounds(), juce::Colour (0x00000000));
    uniformRows = historyLength;
    displayCurrent = false;
    repaint();
}

void WaterfallComponent::setSampleRate (double newSampleRate)
{
    if (ViewFrame::storeIfChanged (sampleRate, newSampleRate))
    {
        displayCurrent = false;
        repaint();
    }
}

void WaterfallComponent::setFrequencyRange (float newMinFrequency, float newMaxFrequency)
{
    const bool minChanged = ViewFrame::storeIfChanged (minFrequency, newMinFrequency);

    if (ViewFrame::storeIfChanged (maxFrequency, newMaxFrequency) || minChanged)
    {
        displayCurrent = false;
        repaint();
    }
}

void WaterfallComponent::setDecibelRange (float newMinDecibels, float newMaxDecibels)
{
    const bool minChanged = ViewFrame::storeIfChanged (minDecibels, newMinDecibels);

    if (ViewFrame::storeIfChanged (maxDecibels, newMaxDecibels) || minChanged)
        repaint();
}

void WaterfallComponent::setLogScale (bool shouldUseLogScale)
{
    if (ViewFrame::storeIfChanged (logScale, shouldUseLogScale))
    {
        displayCurrent = false;
        repaint();
    }
}

int WaterfallComponent::binForColumn (int x, float width) const noexcept
{
    const float t = (float) x / width;
    const float frequency = logScale ? minFrequency * std::pow (maxFrequency / minFrequency, t)
                                     : minFrequency + t * (maxFrequency - minFrequency);
    const double bin = (double) (frequency * (float) fftSize) / sampleRate;

    // Clamped before the conversion: a tiny or non-positive sample rate or a
    // non-positive log-axis minimum gives huge or undefined values here.
    if (! (bin > 0.0))
        return 0;

    if (bin >= (double) (numBins - 1))
        return numBins - 1;

    return (int) bin;
}

int WaterfallComponent::historyRowForLine (int y, int height) noexcept
{
    if (height <= 0)
        return 0;

    // The row under the line's top edge, so the newest row is always the top
    // line; 64-bit so that no size overflows.
    const auto row = ((juce::int64) y * historyLength) / (juce::int64) height;
    return (int) juce::jlimit ((juce::int64) 0, (juce::int64) historyLength - 1, row);
}

void WaterfallComponent::updateDisplayImage (int width, int height)
{
    if (displayImage.getWidth() != width || displayImage.getHeight() != height)
    {
        displayImage = juce::Image (juce::Image::RGB, width, height, false, juce::NativeImageType());
        displayCurrent = false;
    }

    if (! displayCurrent)
    {
        columnBins.resize ((size_t) width);
        for (int x = 0; x < width; ++x)
            columnBins[(size_t) x] = binForColumn (x, (float) width);
    }

    // History row r now holds what row r - newRows held at the last paint.
    const int newRows = displayCurrent ? rowsSinceDisplay : historyLength;
    displayCurrent = true;
    rowsSinceDisplay = 0;

    if (newRows == 0)
        return;

    const juce::Image::BitmapData source (historyImage, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData destination (displayImage, juce::Image::BitmapData::readWrite);
    jassert (source.pixelFormat == destination.pixelFormat);

    const auto pixelBytes = (size_t) source.pixelStride;
    const auto rowBytes = (size_t) width * (size_t) destination.pixelStride;

    // The first line that shows a row, or -1 where the height skips it.
    const auto firstLineOf = [height] (int row)
    {
        const auto line = (int) (((juce::int64) row * height + historyLength - 1) / historyLength);
        return line < height && historyRowForLine (line, height) == row ? line : -1;
    };

    // Bottom up: a line's old content comes from a line above it, which is
    // still as the last paint left it.
    for (int y = height - 1; y >= 0; --y)
    {
        const int row = historyRowForLine (y, height);
        auto* line = destination.getLinePointer (y);

        if (y + 1 < height && historyRowForLine (y + 1, height) == row)
        {
            std::memcpy (line, destination.getLinePointer (y + 1), rowBytes);
            continue;
        }

        if (row >= newRows)
        {
            if (const int oldLine = firstLineOf (row - newRows); oldLine >= 0)
            {
                std::memcpy (line, destination.getLinePointer (oldLine), rowBytes);
                continue;
            }
        }

        if (pixelBytes == 3)
            gatherLine (line, source.getLinePointer (row), columnBins.data(), width, std::integral_constant<size_t, 3>());
        else
            gatherLine (line, source.getLinePointer (row), columnBins.data(), width, pixelBytes);
    }
}

void WaterfallComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    if (w <= 0.0f || h <= 0.0f)
        return;

    // One display pixel per view pixel: column x shows the frequency that the
    // spectrum above draws at x, and each row repeats one history row whole
    // (nearest row, never a blend of two), so no scaling happens when drawing.
    updateDisplayImage ((int) w, (int) h);

    // Image drawing takes the context's current opacity; whatever a parent left
    // there must not fade the sonogram.
    g.setOpacity (1.0f);
    g.drawImageAt (displayImage, 0, 0);

    ViewFrame::drawTitleAndBorder (g, "SONOGRAM / WATERFALL", w, h);
}
