#pragma once

#include "ReadOnlyAudioFormat.h"

// MPEG audio (layers I to III) read with libmpg123, a decoder that is fuzzed
// and kept up to date, behind the framework's format interface. The length is
// the encoder's original one where the stream records its delay and padding.
class Mp3AudioFormat final : public ReadOnlyAudioFormat
{
public:
    Mp3AudioFormat();

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails) override;
};
