#include "Mp3AudioFormat.h"

#include "FileChecks.h"

#include <mpg123.h>

#include <algorithm>
#include <vector>

namespace
{
    const char* const mp3FormatName = "MP3 file";

    ssize_t readFromStream (void* handle, void* destination, size_t numBytes)
    {
        auto& stream = *static_cast<juce::InputStream*> (handle);
        const auto wanted = (int) std::min (numBytes, (size_t) std::numeric_limits<int>::max());
        return (ssize_t) std::max (0, stream.read (destination, wanted));
    }

    off_t seekInStream (void* handle, off_t offset, int whence)
    {
        auto& stream = *static_cast<juce::InputStream*> (handle);
        juce::int64 target = offset;

        if (whence == SEEK_CUR)
            target += stream.getPosition();
        else if (whence == SEEK_END)
            target += stream.getTotalLength();

        if (target < 0 || target > stream.getTotalLength() || ! stream.setPosition (target))
            return -1;

        return (off_t) target;
    }

    class Mp3Reader final : public juce::AudioFormatReader
    {
    public:
        explicit Mp3Reader (juce::InputStream* stream) : juce::AudioFormatReader (stream, mp3FormatName) {}

        ~Mp3Reader() override
        {
            if (decoder != nullptr)
            {
                mpg123_close (decoder);
                mpg123_delete (decoder);
            }
        }

        bool open()
        {
            // Junk that merely contains a frame-like byte pattern is not MPEG
            // audio; without this the decoder would take it for frames.
            if (filechecks::findMpegAudioStart (*input) < 0)
                return false;

            input->setPosition (0);
            decoder = mpg123_new (nullptr, nullptr);

            if (decoder == nullptr)
                return false;

            mpg123_param (decoder, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_FLOAT | MPG123_GAPLESS | MPG123_SKIP_ID3V2, 0);
            mpg123_param (decoder, MPG123_RESYNC_LIMIT, filechecks::mpegSearchWindow, 0);
            // A frame's data may begin up to 511 bytes back, nine frames or
            // so at the lowest rates: a seek decodes that far ahead of itself
            // or the first frames after it come out silent.
            mpg123_param (decoder, MPG123_PREFRAMES, 12, 0);

            long rate = 0;
            int channels = 0, encoding = 0;

            if (mpg123_replace_reader_handle (decoder, readFromStream, seekInStream, nullptr) != MPG123_OK
                || mpg123_open_handle (decoder, input) != MPG123_OK
                || mpg123_getformat (decoder, &rate, &channels, &encoding) != MPG123_OK
                || rate <= 0 || channels < 1 || channels > 2)
                return false;

            // Keep the first frame's layout for the whole stream.
            mpg123_format_none (decoder);

            if (mpg123_format (decoder, rate, channels, MPG123_ENC_FLOAT_32) != MPG123_OK)
                return false;

            // Walks every frame once, so the length is exact and seeks land
            // on the sample asked for.
            if (mpg123_scan (decoder) != MPG123_OK)
                return false;

            const auto length = mpg123_length (decoder);

            if (length <= 0)
                return false;

            sampleRate = (double) rate;
            numChannels = (unsigned int) channels;
            bitsPerSample = 32;
            usesFloatingPointData = true;
            lengthInSamples = (juce::int64) length;

            // At its working size now: reads run on the audio thread.
            interleaved.assign ((size_t) (framesPerRead * channels), 0.0f);
            return seekTo (0);
        }

        bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override
        {
            clearSamplesBeyondAvailableLength (destSamples, numDestChannels, startOffsetInDestBuffer,
                                               startSampleInFile, numSamples, lengthInSamples);

            if (numSamples <= 0)
                return true;

            if (startSampleInFile != position && ! seekTo (startSampleInFile))
                failed = true;

            const auto channels = (int) numChannels;

            while (numSamples > 0)
            {
                size_t bytesDone = 0;

                if (! failed)
                {
                    const auto frames = std::min (numSamples, framesPerRead);
                    const auto bytes = (size_t) (frames * channels) * sizeof (float);
                    const auto result = mpg123_read (decoder, interleaved.data(), bytes, &bytesDone);

                    // A later change of layout is not this stream any more.
                    if (result == MPG123_NEW_FORMAT)
                    {
                        long rate = 0;
                        int newChannels = 0, encoding = 0;
                        mpg123_getformat (decoder, &rate, &newChannels, &encoding);
                        failed = rate != (long) sampleRate || newChannels != channels || encoding != MPG123_ENC_FLOAT_32;
                    }
                    else if (result != MPG123_OK)
                    {
                        failed = true;
                    }
                }

                const auto framesDone = (int) std::min ((size_t) numSamples, bytesDone / (sizeof (float) * (size_t) channels));

                // The decoder promises progress; should it ever stall, the
                // stream counts as ended rather than hang the caller.
                emptyReads = framesDone > 0 ? 0 : emptyReads + 1;
                failed = failed || emptyReads > 16;

                if (framesDone == 0 && failed)
                {
                    // Whatever the stream could not give stays silent.
                    for (int c = 0; c < numDestChannels; ++c)
                        if (destSamples[c] != nullptr)
                            std::fill_n (destSamples[c] + startOffsetInDestBuffer, numSamples, 0);

                    return true;
                }

                for (int c = 0; c < numDestChannels; ++c)
                {
                    if (destSamples[c] == nullptr)
                        continue;

                    auto* out = reinterpret_cast<float*> (destSamples[c]) + startOffsetInDestBuffer;

                    if (c < channels)
                        for (int i = 0; i < framesDone; ++i)
                            out[i] = interleaved[(size_t) (i * channels + c)];
                    else
                        std::fill_n (out, framesDone, 0.0f);
                }

                position += framesDone;
                startOffsetInDestBuffer += framesDone;
                numSamples -= framesDone;
            }

            return true;
        }

    private:
        bool seekTo (juce::int64 sample)
        {
            const auto reached = mpg123_seek (decoder, (off_t) sample, SEEK_SET);
            position = reached;
            failed = reached != (off_t) sample;
            return ! failed;
        }

        static constexpr int framesPerRead = 4096;

        mpg123_handle* decoder = nullptr;
        juce::int64 position = 0;
        bool failed = false;
        int emptyReads = 0;
        std::vector<float> interleaved;
    };
}

Mp3AudioFormat::Mp3AudioFormat() : ReadOnlyAudioFormat (mp3FormatName, ".mp3")
{
    // A no-op on current versions, needed on old ones before any other call.
    static const auto initialised = mpg123_init();
    juce::ignoreUnused (initialised);
}

juce::Array<int> Mp3AudioFormat::getPossibleSampleRates()
{
    return { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 };
}

juce::Array<int> Mp3AudioFormat::getPossibleBitDepths() { return { 32 }; }

juce::AudioFormatReader* Mp3AudioFormat::createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails)
{
    return openReader<Mp3Reader> (stream, deleteStreamIfOpeningFails);
}
