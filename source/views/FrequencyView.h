#pragma once

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "views/rendering/CurveRenderer.h"

#include <vector>

// The frequency-domain view: two 2048-sample rings, a Blackman-Harris-windowed
// 2048-point FFT every 512 samples, and the levels of bins 0..1024 of both
// channels in dB, drawn over a level grid and a log or linear frequency axis.
// Message thread only.
class SpectrumComponent : public juce::Component
{
public:
    static constexpr int fftOrder = 11;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int hopSize = 512;
    static constexpr int numBins = fftSize / 2 + 1;

    SpectrumComponent();
    ~SpectrumComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Appends numSamples of each channel, oldest first, and computes a frame at
    // every 512th sample since construction or the last clear. Returns true
    // (and repaints once) when at least one frame was computed; the level
    // arrays then hold the last one.
    bool pushSamples (const float* left, const float* right, int numSamples);

    // Back to the state right after construction; the settings stay.
    void clear();

    // None of these checks or orders its arguments; painting copes with any.
    void setSampleRate (double newSampleRate);
    void setFrequencyRange (float newMinFrequency, float newMaxFrequency);
    void setDecibelRange (float newMinDecibels, float newMaxDecibels);
    void setLogScale (bool shouldUseLogScale);

    // Centre frequency of a bin in Hz at the current sample rate.
    float binToFrequency (int bin) const;

    // Positions on the current axes; always finite, within 0..width and
    // 0..height, whatever the ranges and the value.
    float frequencyToX (float frequency, float width) const;
    float decibelsToY (float decibels, float height) const;

    // A grid line with its label: the line's x (frequency grid) or y (level
    // grid), the label text and its box. An empty box means the line goes
    // without its label, which would cover another.
    struct GridMark
    {
        float position;
        juce::String text;
        juce::Rectangle<int> labelBox;
    };

    // The lines of the current ranges in drawing order; values outside the
    // range have none.
    std::vector<GridMark> createLevelGrid (float width, float height) const;
    std::vector<GridMark> createFrequencyGrid (float width, float height) const;

    // One point per bin, bins outside the frequency range pinned to the edges.
    juce::Path createCurve (const std::vector<float>& decibels, float width, float height) const;

    // The levels of the last frame (or -180 everywhere after construction and clear).
    const std::vector<float>& getLeftDecibels() const noexcept   { return leftDecibels; }
    const std::vector<float>& getRightDecibels() const noexcept  { return rightDecibels; }

    // How the curves are drawn, for comparing the drawings.
    void setCurveDrawing (ChannelCurveRenderer::Drawing drawing) noexcept { curves.setDrawing (drawing); }

private:
    // The level of a zero magnitude: 20 log10 of the 1e-9 floor.
    static constexpr float silenceDecibels = -180.0f;

    void computeFrame();

    // Repaints unless both level arrays equal, bit for bit, those of the last
    // repaint: the same levels draw the same picture.
    void repaintIfLevelsChanged();

    juce::dsp::FFT fft { fftOrder };
    std::vector<float> leftBuffer = std::vector<float> ((size_t) fftSize, 0.0f);
    std::vector<float> rightBuffer = std::vector<float> ((size_t) fftSize, 0.0f);
    int writeIndex = 0;
    int samplesSinceLastFrame = 0;
    std::vector<float> leftFftData = std::vector<float> ((size_t) fftSize * 2, 0.0f);
    std::vector<float> rightFftData = std::vector<float> ((size_t) fftSize * 2, 0.0f);
    std::vector<float> leftDecibels = std::vector<float> ((size_t) numBins, silenceDecibels);
    std::vector<float> rightDecibels = std::vector<float> ((size_t) numBins, silenceDecibels);
    std::vector<float> window = std::vector<float> ((size_t) fftSize, 0.0f);
    bool logScale = false;
    float minDecibels = silenceDecibels;
    float maxDecibels = 0.0f;
    float minFrequency = 20.0f;
    float maxFrequency = 20000.0f;
    double sampleRate = 44100.0;

    // The drawn points, kept between paints to spare the allocations.
    std::vector<float> pointX = std::vector<float> ((size_t) numBins);
    std::vector<float> leftY = std::vector<float> ((size_t) numBins);
    std::vector<float> rightY = std::vector<float> ((size_t) numBins);
    ChannelCurveRenderer curves;

    std::vector<float> shownLeftDecibels = leftDecibels;
    std::vector<float> shownRightDecibels = rightDecibels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumComponent)
};
