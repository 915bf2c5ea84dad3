/*
 * Registers the framework's basic audio formats plus FLAC and MP3, each wrapped under a name
 * ending in " (appended)", and opens readers only when their header values look sane.
 * openCheckedReader does this in three steps: it accepts only a regular file, asks the manager for
 * a reader, then vets that reader with isReaderSafeToRead. Any failed step returns an empty
 * pointer, so callers only ever hold a reader that passed every check.
 */
#include "AudioFormats.h"

#include <cmath>
#include <filesystem>

namespace
{
    // Forwards everything to a format of its own. The framework's debug build
    // asserts when a format name is registered twice; only the name differs.
    class AppendedFormat final : public juce::AudioFormat
    {
    public:
        // The base class is built first, so it reads the name and extensions from formatToWrap
        // before the move into inner leaves that pointer empty.
        explicit AppendedFormat (std::unique_ptr<juce::AudioFormat> formatToWrap)
            : juce::AudioFormat (formatToWrap->getFormatName() + " (appended)", formatToWrap->getFileExtensions()),
              inner (std::move (formatToWrap))
        {
        }

        juce::StringArray getFileExtensions() const override { return inner->getFileExtensions(); }
        bool canHandleFile (const juce::File& f) override { return inner->canHandleFile (f); }
        juce::Array<int> getPossibleSampleRates() override { return inner->getPossibleSampleRates(); }
        juce::Array<int> getPossibleBitDepths() override { return inner->getPossibleBitDepths(); }
        bool canDoStereo() override { return inner->canDoStereo(); }
        bool canDoMono() override { return inner->canDoMono(); }
        bool isCompressed() override { return inner->isCompressed(); }
        bool isChannelLayoutSupported (const juce::AudioChannelSet& s) override { return inner->isChannelLayoutSupported (s); }
        juce::StringArray getQualityOptions() override { return inner->getQualityOptions(); }

        // The stream and the flag are passed on unchanged, so what happens to the stream on
        // failure is decided by the inner format.
        juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails) override
        {
            return inner->createReaderFor (stream, deleteStreamIfOpeningFails);
        }

        juce::MemoryMappedAudioFormatReader* createMemoryMappedReader (const juce::File& f) override
        {
            return inner->createMemoryMappedReader (f);
        }

        juce::MemoryMappedAudioFormatReader* createMemoryMappedReader (juce::FileInputStream* in) override
        {
            return inner->createMemoryMappedReader (in);
        }

        juce::AudioFormatWriter* createWriterFor (juce::OutputStream* out, double rate, unsigned int channels, int bits,
                                                  const juce::StringPairArray& metadata, int quality) override
        {
            return inner->createWriterFor (out, rate, channels, bits, metadata, quality);
        }

        juce::AudioFormatWriter* createWriterFor (juce::OutputStream* out, double rate, const juce::AudioChannelSet& layout,
                                                  int bits, const juce::StringPairArray& metadata, int quality) override
        {
            return inner->createWriterFor (out, rate, layout, bits, metadata, quality);
        }

    private:
        std::unique_ptr<juce::AudioFormat> inner;
    };

    // Upper limits for the reader check; maxLengthInSamples is 2^40, about 1.1e12 samples.
    constexpr unsigned int maxChannels = 256;
    constexpr unsigned int maxBitsPerSample = 64;
    constexpr double maxSampleRate = 10'000'000.0;
    constexpr juce::int64 maxLengthInSamples = (juce::int64) 1 << 40;
}

void registerPlaybackFormats (juce::AudioFormatManager& manager)
{
    manager.registerBasicFormats();
    // Passing false keeps the default format chosen by registerBasicFormats.
    manager.registerFormat (new AppendedFormat (std::make_unique<juce::FlacAudioFormat>()), false);
    manager.registerFormat (new AppendedFormat (std::make_unique<juce::MP3AudioFormat>()), false);
}

bool isReaderSafeToRead (const juce::AudioFormatReader& reader)
{
    // Every field must lie inside its bounds. Zero channels, a NaN or infinite rate, or a negative
    // length all fail. For example, 2 channels, 16 bits, 48000 Hz and 1e6 samples pass.
    return reader.numChannels >= 1 && reader.numChannels <= maxChannels
        && reader.bitsPerSample >= 1 && reader.bitsPerSample <= maxBitsPerSample
        && std::isfinite (reader.sampleRate) && reader.sampleRate > 0.0 && reader.sampleRate <= maxSampleRate
        && reader.lengthInSamples >= 0 && reader.lengthInSamples <= maxLengthInSamples;
}

bool isRegularFile (const juce::File& file)
{
    std::error_code error;
    // The error_code overload does not throw, so a missing path or a directory simply gives false.
    return std::filesystem::is_regular_file (std::filesystem::path (file.getFullPathName().toStdString()), error);
}

std::unique_ptr<juce::AudioFormatReader> openCheckedReader (juce::AudioFormatManager& manager, const juce::File& file)
{
    if (! isRegularFile (file))
        return {};

    // Null when no registered format can open the file.
    std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (file));

    if (reader == nullptr || ! isReaderSafeToRead (*reader))
        return {};

    return reader;
}
