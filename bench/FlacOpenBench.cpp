// Opening a FLAC file of about 1 GB whose stream description gives its
// length, and the same file with that length zeroed, as an encoder writing to
// a pipe leaves it; then with junk behind its audio, where only decoding could
// tell its length; and decoding all of it, which is what counting costs. The
// file is written once per run, into a folder removed at exit; the length
// field is set before each benchmark.

#include "engine/formats/AudioFormats.h"
#include "engine/formats/FlacFrames.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>

namespace
{
    constexpr double rate = 44100.0;
    constexpr juce::int64 targetBytes = (juce::int64) 1 << 30;

    // Noise hardly compresses: the file reaches its size in little audio.
    struct LargeFlac
    {
        LargeFlac()
        {
            folder.createDirectory();
            auto stream = std::make_unique<juce::FileOutputStream> (file);

            if (! stream->openedOk())
                return;

            juce::FlacAudioFormat flac;
            std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (stream.get(), rate, 2, 16, {}, 0));

            if (writer == nullptr)
                return;

            stream.release();
            juce::AudioBuffer<float> block (2, 1 << 16);
            juce::Random random (3);

            for (juce::int64 written = 0; written < targetBytes * 115 / 100; written += 4 * block.getNumSamples())
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < block.getNumSamples(); ++i)
                        block.setSample (c, i, 0.5f * random.nextFloat() - 0.25f);

                writer->writeFromAudioSampleBuffer (block, 0, block.getNumSamples());
            }

            writer.reset();
            storedInfo = readLengthField();
        }

        ~LargeFlac() { folder.deleteRecursively(); }

        // The stream description's last 36 bits hold the total of samples;
        // they start in the low half of its 14th byte.
        static constexpr juce::int64 lengthField = 8 + 13;

        juce::MemoryBlock readLengthField() const
        {
            juce::MemoryBlock bytes;
            juce::FileInputStream in (file);
            in.setPosition (lengthField);
            in.readIntoMemoryBlock (bytes, 5);
            return bytes;
        }

        void setLength (bool known) const
        {
            auto bytes = storedInfo;

            if (! known)
            {
                bytes[0] = (char) (bytes[0] & 0xf0);
                for (size_t i = 1; i < 5; ++i)
                    bytes[i] = 0;
            }

            juce::FileOutputStream out (file);
            out.setPosition (lengthField);
            out.write (bytes.getData(), bytes.getSize());
        }

        juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("zq-bench-flac-" + juce::Uuid().toString()) };
        juce::File file { folder.getChildFile ("large.flac") };
        juce::MemoryBlock storedInfo;
    };

    const LargeFlac& largeFlac()
    {
        static const LargeFlac instance;
        return instance;
    }

    // As the processor opens a file on the message thread. With junk behind
    // the audio, the end is not found by the last frame and the count by
    // decoding gives up at its budget: the file is refused.
    void openLarge (benchmark::State& state, bool lengthKnown, bool junkBehind = false)
    {
        const auto& large = largeFlac();

        if (large.storedInfo.getSize() != 5)
        {
            state.SkipWithError ("the file could not be written");
            return;
        }

        large.setLength (lengthKnown);
        const auto size = large.file.getSize();

        if (junkBehind)
        {
            juce::FileOutputStream out (large.file);
            out.writeRepeatedByte (0, (size_t) flacframes::tailWindow + 4096);
        }

        juce::AudioFormatManager formats;
        registerPlaybackFormats (formats);
        juce::int64 length = 0;

        for (auto _ : state)
        {
            const auto reader = openCheckedReader (formats, large.file);

            if ((reader == nullptr) != junkBehind)
            {
                state.SkipWithError (junkBehind ? "the file opened" : "the file did not open");
                break;
            }

            length = reader != nullptr ? reader->lengthInSamples : 0;
            benchmark::DoNotOptimize (length);
        }

        state.counters["file MB"] = (double) size / (1 << 20);
        state.counters["seconds of audio"] = (double) length / rate;
        std::filesystem::resize_file (large.file.getFullPathName().toStdString(), (std::uintmax_t) size);
        large.setLength (true);
    }

    // What counting by decoding costs: every frame of the file decoded once.
    void BM_DecodeLargeFlacThroughout (benchmark::State& state)
    {
        const auto& large = largeFlac();
        juce::AudioFormatManager formats;
        registerPlaybackFormats (formats);
        const auto reader = openCheckedReader (formats, large.file);

        if (reader == nullptr)
        {
            state.SkipWithError ("the file did not open");
            return;
        }

        juce::AudioBuffer<float> chunk (2, 1 << 16);

        for (auto _ : state)
            for (juce::int64 at = 0; at < reader->lengthInSamples; at += chunk.getNumSamples())
                reader->read (&chunk, 0, chunk.getNumSamples(), at, true, true);
    }

    // A second of sound: what opening costs whatever the file's size.
    void BM_OpenSmallFlac (benchmark::State& state)
    {
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("zq-bench-flac-" + juce::Uuid().toString());
        folder.createDirectory();
        const auto file = folder.getChildFile ("small.flac");

        {
            juce::FlacAudioFormat flac;
            auto stream = std::make_unique<juce::FileOutputStream> (file);
            std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (stream.get(), rate, 2, 16, {}, 0));

            if (writer != nullptr)
            {
                stream.release();
                juce::AudioBuffer<float> audio (2, (int) rate);

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < audio.getNumSamples(); ++i)
                        audio.setSample (c, i, 0.3f * std::sin (0.05f * (float) (i + 100 * c)));

                writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
            }
        }

        juce::AudioFormatManager formats;
        registerPlaybackFormats (formats);

        for (auto _ : state)
        {
            const auto reader = openCheckedReader (formats, file);

            if (reader == nullptr)
            {
                state.SkipWithError ("the file did not open");
                break;
            }
        }

        folder.deleteRecursively();
    }

    void BM_OpenLargeFlacWithStoredLength (benchmark::State& state) { openLarge (state, true); }
    void BM_OpenLargeFlacWithLengthZeroed (benchmark::State& state) { openLarge (state, false); }
    void BM_OpenLargeFlacWithLengthZeroedAndJunkBehind (benchmark::State& state) { openLarge (state, false, true); }
}

BENCHMARK (BM_OpenSmallFlac)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_OpenLargeFlacWithStoredLength)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_OpenLargeFlacWithLengthZeroed)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_OpenLargeFlacWithLengthZeroedAndJunkBehind)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DecodeLargeFlacThroughout)->Unit (benchmark::kMillisecond)->Iterations (1);
