/*
 * Sets up the formats used to open audio files, and opens files only after their bytes have been
 * checked. registerPlaybackFormats fills a format manager. openCheckedReader identifies a file by
 * its content through the filechecks functions, structurally checks WAV, AIFF and FLAC, then takes
 * the registered format for that content's extension. It refuses readers whose header values fall
 * outside fixed limits and clips the length to the frames actually present. openPlaybackReader
 * builds on it and wraps Ogg Vorbis readers in a decode-ahead reader. The stream is checked before
 * any reader sees it, and is rewound to its start in between.
 */
#include "AudioFormats.h"

#include "DecodeAheadReader.h"

#include "FileChecks.h"
#include "FlacFileFormat.h"
#include "Mp3AudioFormat.h"

#include <cmath>
#include <filesystem>

namespace
{
    // Forwards everything to a format of its own. The framework's debug build
    // asserts when a format name is registered twice; only the name differs.
    class AppendedFormat final : public juce::AudioFormat
    {
    public:
        // The base class is built before the member, so the wrapped format's name and extensions
        // are read while formatToWrap still holds it; only then is it moved into inner.
        explicit AppendedFormat (std::unique_ptr<juce::AudioFormat> formatToWrap)
            : juce::AudioFormat (formatToWrap->getFormatName() + " (appended)", formatToWrap->getFileExtensions()),
              inner (std::move (formatToWrap))
        {
        }

        // Every query and factory below goes straight to the wrapped format, so the copy behaves
        // like the original in everything but its name.
        juce::StringArray getFileExtensions() const override { return inner->getFileExtensions(); }
        bool canHandleFile (const juce::File& f) override { return inner->canHandleFile (f); }
        juce::Array<int> getPossibleSampleRates() override { return inner->getPossibleSampleRates(); }
        juce::Array<int> getPossibleBitDepths() override { return inner->getPossibleBitDepths(); }
        bool canDoStereo() override { return inner->canDoStereo(); }
        bool canDoMono() override { return inner->canDoMono(); }
        bool isCompressed() override { return inner->isCompressed(); }
        bool isChannelLayoutSupported (const juce::AudioChannelSet& s) override { return inner->isChannelLayoutSupported (s); }
        juce::StringArray getQualityOptions() override { return inner->getQualityOptions(); }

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

    // Bounds for isReaderSafeToRead. The channel limit is the same one FileChecks.cpp applies to
    // WAV and AIFF headers, and 2^40 samples is about 265 days at 48 kHz.
    constexpr unsigned int maxChannels = 256;
    constexpr unsigned int maxBitsPerSample = 64;
    constexpr double maxSampleRate = 10'000'000.0;
    constexpr juce::int64 maxLengthInSamples = (juce::int64) 1 << 40;
}

void registerPlaybackFormats (juce::AudioFormatManager& manager)
{
    // The framework's basic set, but FLAC and MPEG audio read by readers of
    // our own: the framework's read outside their buffers on damaged frames.
    manager.registerFormat (new juce::WavAudioFormat(), true);
    manager.registerFormat (new juce::AiffAudioFormat(), false);
    manager.registerFormat (new FlacFileFormat(), false);
    manager.registerFormat (new juce::OggVorbisAudioFormat(), false);
    manager.registerFormat (new Mp3AudioFormat(), false);
    // Coming after the plain FLAC and MP3 entries, these copies are not the first match when the
    // manager is searched by extension.
    manager.registerFormat (new AppendedFormat (std::make_unique<FlacFileFormat>()), false);
    manager.registerFormat (new AppendedFormat (std::make_unique<Mp3AudioFormat>()), false);
}

bool isReaderSafeToRead (const juce::AudioFormatReader& reader)
{
    // Each header field is bounded on both sides. Example: a header claiming 0 bits per sample, a
    // rate of 0 or NaN, or 300 channels fails here.
    return reader.numChannels >= 1 && reader.numChannels <= maxChannels
        && reader.bitsPerSample >= 1 && reader.bitsPerSample <= maxBitsPerSample
        && std::isfinite (reader.sampleRate) && reader.sampleRate > 0.0 && reader.sampleRate <= maxSampleRate
        && reader.lengthInSamples >= 0 && reader.lengthInSamples <= maxLengthInSamples;
}

bool isRegularFile (const juce::File& file)
{
    // The error_code overload reports failure through error instead of throwing, so a path that
    // cannot be examined simply counts as not regular. is_regular_file follows symbolic links, so
    // a link to a regular file passes.
    std::error_code error;
    return std::filesystem::is_regular_file (std::filesystem::path (file.getFullPathName().toStdString()), error);
}

namespace
{
    // Gives the manager an extension that follows from the identified bytes, so the format is
    // chosen by content rather than by the file's own name.
    const char* extensionOf (filechecks::Content content)
    {
        switch (content)
        {
            case filechecks::Content::wav:  return ".wav";
            case filechecks::Content::aiff: return ".aiff";
            case filechecks::Content::flac: return ".flac";
            case filechecks::Content::ogg:  return ".ogg";
            case filechecks::Content::mp3:  return ".mp3";
            case filechecks::Content::unknown: break;
        }

        return "";
    }
}

std::unique_ptr<juce::AudioFormatReader> openCheckedReader (juce::AudioFormatManager& manager, const juce::File& file,
                                                            const FlacLengthCount& count)
{
    // Checked before any stream is opened, so opening never touches a pipe or device.
    if (! isRegularFile (file))
        return {};

    auto stream = std::make_unique<juce::FileInputStream> (file);

    if (! stream->openedOk())
        return {};

    // The content picks the reader, not the name: each reader is handed only
    // what it was written for. A file of nothing known is no audio at all.
    const auto content = filechecks::identifyContent (*stream);
    // Ogg and MPEG content get no structural check here: they stay valid, and -1 means there is no
    // count of present frames.
    filechecks::PcmData pcm { true, -1 };

    if (content == filechecks::Content::wav)
        pcm = filechecks::checkWav (*stream);
    else if (content == filechecks::Content::aiff)
        pcm = filechecks::checkAiff (*stream);
    else if (content == filechecks::Content::flac)
        pcm = filechecks::checkFlac (*stream);

    auto* format = manager.findFormatForFileExtension (extensionOf (content));

    // The checks leave the stream wherever they last read, so it is rewound before the reader
    // parses it from the start.
    if (! pcm.valid || format == nullptr || ! stream->setPosition (0))
        return {};

    // Only the FLAC format takes the length-count limit, through its own overload. Both calls pass
    // true, so the format deletes the stream if opening fails and the reader owns it otherwise.
    auto* flac = dynamic_cast<FlacFileFormat*> (format);
    std::unique_ptr<juce::AudioFormatReader> reader (flac != nullptr ? flac->createReaderFor (stream.release(), true, count)
                                                                     : format->createReaderFor (stream.release(), true));

    // A reader that opened but reports out-of-range header values is destroyed here, and its
    // stream with it.
    if (reader == nullptr || ! isReaderSafeToRead (*reader))
        return {};

    // A header may claim more than the file holds; what plays and what is
    // measured is what is there.
    if (pcm.framesPresent >= 0)
        reader->lengthInSamples = std::min (reader->lengthInSamples, pcm.framesPresent);

    // The length returned is the smaller of the header's claim and the frames present. Example:
    // 1,000,000 claimed and 400,000 present gives 400,000.
    return reader;
}

std::unique_ptr<juce::AudioFormatReader> openPlaybackReader (juce::AudioFormatManager& manager, const juce::File& file)
{
    // Uses the default, bounded FLAC count. The Ogg Vorbis reader is recognised by comparing its
    // format name with that of a freshly made Ogg Vorbis format.
    auto reader = openCheckedReader (manager, file);

    // The framework's Ogg Vorbis decoder now and then grows its buffers in
    // the middle of a file, and nothing outside it can size them beforehand.
    if (reader != nullptr && reader->getFormatName() == juce::OggVorbisAudioFormat().getFormatName())
        return std::make_unique<DecodeAheadReader> (std::move (reader));

    return reader;
}
