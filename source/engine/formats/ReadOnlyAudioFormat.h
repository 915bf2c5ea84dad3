#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// A compressed format that this program only ever reads.
class ReadOnlyAudioFormat : public juce::AudioFormat
{
public:
    using juce::AudioFormat::AudioFormat;

    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

    using juce::AudioFormat::createWriterFor;

protected:
    // The reader when its open() succeeds; otherwise the stream is deleted or
    // left to the caller, as the caller asked.
    template <typename Reader>
    static juce::AudioFormatReader* openReader (juce::InputStream* stream, bool deleteStreamIfOpeningFails)
    {
        auto reader = std::make_unique<Reader> (stream);

        if (reader->open())
            return reader.release();

        if (! deleteStreamIfOpeningFails)
            reader->input = nullptr;

        return nullptr;
    }
};
