#pragma once

#include "ReadOnlyAudioFormat.h"

// FLAC read with libFLAC directly. The framework's reader copies every frame
// by the stream description's channel count and block size, so a frame that
// differs (its own checksums intact) makes it read and write outside its
// buffers; here such a frame plays as silence.
class FlacFileFormat final : public ReadOnlyAudioFormat
{
public:
    FlacFileFormat();

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails) override;
};
