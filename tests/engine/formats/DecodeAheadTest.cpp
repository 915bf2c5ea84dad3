#include "engine/PlaybackRig.h"

#include "engine/formats/AudioFormats.h"
#include "engine/formats/DecodeAheadReader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
    constexpr double oggRate = 44100.0;

    // Six seconds, twice what the ring holds, so that it wraps around: a tone
    // whose pitch rises, so that every stretch of it differs from the others.
    juce::File writeOgg (const FixtureFolder& files, int channels, double seconds = 6.0)
    {
        const int length = (int) (seconds * oggRate);
        juce::AudioBuffer<float> audio (channels, length);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                audio.setSample (c, i, 0.5f * (float) std::sin (0.02 * i + 1.0e-7 * i * (double) i + c));

        juce::OggVorbisAudioFormat ogg;
        return files.write ("sweep.ogg", ogg, audio, oggRate, 16, 6);
    }

    // The file as the framework's reader decodes it from its start.
    juce::AudioBuffer<float> decodeWhole (const juce::File& file)
    {
        juce::OggVorbisAudioFormat ogg;
        std::unique_ptr<juce::AudioFormatReader> reader (ogg.createReaderFor (new juce::FileInputStream (file), true));
        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio;
    }

    std::unique_ptr<DecodeAheadReader> openDecodingAhead (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        registerPlaybackFormats (formats);
        auto reader = openPlaybackReader (formats, file);
        auto* decodingAhead = dynamic_cast<DecodeAheadReader*> (reader.get());
        if (decodingAhead == nullptr)
            return nullptr;
        reader.release();
        return std::unique_ptr<DecodeAheadReader> (decodingAhead);
    }

    // Reads as the render does: asks first, and reads only once ready.
    bool readWhenReady (DecodeAheadReader& reader, juce::AudioBuffer<float>& into, juce::int64 start, int numSamples)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (! reader.isReadyFor (start, numSamples))
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        const auto underruns = reader.getUnderruns();
        reader.read (&into, 0, numSamples, start, true, true);
        return reader.getUnderruns() == underruns;
    }

    // What a read gave when it counted an underrun: the file's samples where
    // they were decoded, silence where not, nothing else.
    bool isFileOrSilence (const juce::AudioBuffer<float>& got, const juce::AudioBuffer<float>& whole, juce::int64 start, int numSamples)
    {
        for (int c = 0; c < whole.getNumChannels(); ++c)
            for (int i = 0; i < numSamples; ++i)
                if (const auto p = start + i; got.getSample (c, i) != 0.0f && (p < 0 || p >= whole.getNumSamples() || got.getSample (c, i) != whole.getSample (c, (int) p)))
                    return false;
        return true;
    }

    int firstMismatch (const juce::AudioBuffer<float>& got, const juce::AudioBuffer<float>& whole, juce::int64 start, int numSamples)
    {
        for (int c = 0; c < whole.getNumChannels(); ++c)
            for (int i = 0; i < numSamples; ++i)
            {
                const auto p = start + i;
                const float expected = p >= 0 && p < whole.getNumSamples() ? whole.getSample (c, (int) p) : 0.0f;
                if (got.getSample (c, i) != expected)
                    return i;
            }
        return -1;
    }
}

// Only the format whose decoder allocates is decoded ahead; the others are
// read in the render.
TEST (DecodeAheadReader, OnlyOggVorbisIsDecodedAhead)
{
    FixtureFolder files;
    juce::AudioFormatManager formats;
    registerPlaybackFormats (formats);

    const auto ogg = openPlaybackReader (formats, writeOgg (files, 2, 0.5));
    const auto wav = openPlaybackReader (formats, files.writeWav ("tone.wav", makeSine (2, 1000, 44100.0, 440.0), 44100.0));
    ASSERT_TRUE (ogg != nullptr && wav != nullptr);
    EXPECT_NE (dynamic_cast<DecodeAheadReader*> (ogg.get()), nullptr);
    EXPECT_EQ (dynamic_cast<DecodeAheadReader*> (wav.get()), nullptr);
    EXPECT_EQ (ogg->lengthInSamples, 22050);
    EXPECT_EQ (ogg->sampleRate, oggRate);
}

// Straight through, across the ring's wrap, and after seeks both ways: what
// is read is exactly the file's samples from the position asked for.
TEST (DecodeAheadReader, ReadsExactlyTheFilesSamplesThroughSeeksBothWays)
{
    FixtureFolder files;
    for (const int channels : { 1, 2 })
    {
        const auto file = writeOgg (files, channels);
        const auto whole = decodeWhole (file);
        const auto reader = openDecodingAhead (file);
        ASSERT_NE (reader, nullptr);
        ASSERT_EQ (reader->lengthInSamples, whole.getNumSamples());

        // The start is decoded when the file is opened.
        EXPECT_TRUE (reader->isReadyFor (0, 4096));

        juce::AudioBuffer<float> block (channels, 1000);
        for (juce::int64 p = 0; p < reader->lengthInSamples + 2000; p += 1000)
        {
            ASSERT_TRUE (readWhenReady (*reader, block, p, 1000)) << p;
            ASSERT_EQ (firstMismatch (block, whole, p, 1000), -1) << channels << " channels at " << p;
        }

        juce::Random random (channels);
        for (int seek = 0; seek < 40; ++seek)
        {
            const juce::int64 p = random.nextInt ((int) reader->lengthInSamples + 3000) - 1000;
            for (int b = 0; b < 3; ++b)
            {
                ASSERT_TRUE (readWhenReady (*reader, block, p + b * 1000, 1000)) << p;
                ASSERT_EQ (firstMismatch (block, whole, p + b * 1000, 1000), -1) << channels << " channels after a seek to " << p;
            }
        }

        EXPECT_EQ (reader->getUnderruns(), 0);
    }
}

// A read the decoder has not caught up with yet is silence, counted; never
// other samples of the file.
TEST (DecodeAheadReader, AReadAheadOfTheDecoderIsCountedSilence)
{
    FixtureFolder files;
    const auto file = writeOgg (files, 2);
    const auto whole = decodeWhole (file);
    const auto reader = openDecodingAhead (file);
    ASSERT_NE (reader, nullptr);

    juce::AudioBuffer<float> block (2, 512);
    int silent = 0;

    for (const juce::int64 target : { 200000, 90000, 250000, 10000, 150000, 60000 })
    {
        // The jump is asked for here, so the decoder cannot have served it yet.
        EXPECT_FALSE (reader->isReadyFor (target, 512)) << target;
        const auto underruns = reader->getUnderruns();
        reader->read (&block, 0, 512, target, true, true);

        if (reader->getUnderruns() == underruns)
        {
            EXPECT_EQ (firstMismatch (block, whole, target, 512), -1) << target;
        }
        else
        {
            ++silent;
            EXPECT_EQ (reader->getUnderruns(), underruns + 1) << target;
            EXPECT_TRUE (isFileOrSilence (block, whole, target, 512)) << target;
        }
    }

    EXPECT_EQ (reader->getUnderruns(), silent);
}

// Played by the processor, at the file's rate and converted, with seeks and
// host jumps: every block is either exactly what the decoded file played from
// a WAV gives, or a silent block that holds the position while the decoder
// catches up.
class OggPlayback : public ::testing::TestWithParam<double> {};

TEST_P (OggPlayback, PlaysExactlyWhatItsDecodePlaysHoldingItsPlaceWhileDecoding)
{
    const double deviceRate = GetParam();
    FixtureFolder files;
    const auto ogg = writeOgg (files, 2);
    const auto wav = files.writeWav ("decoded.wav", decodeWhole (ogg), oggRate, 32);

    Rig oggRig (deviceRate, 512), wavRig (deviceRate, 512);
    FakePlayHead oggHost, wavHost;
    oggRig.processor.loadFile (ogg);
    wavRig.processor.loadFile (wav);
    ASSERT_EQ (oggRig.processor.currentFileName, "sweep.ogg");
    auto* oggReader = dynamic_cast<DecodeAheadReader*> (oggRig.processor.readerSource->getAudioFormatReader());
    ASSERT_NE (oggReader, nullptr);
    auto& decodingAhead = *oggReader;

    int held = 0, compared = 0;

    const auto play = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            const auto underruns = decodingAhead.getUnderruns();
            const auto out = oggRig.process();

            if (decodingAhead.getUnderruns() != underruns)
            {
                ASSERT_TRUE (isSilent (out));
                ++held;
                --b;
                ASSERT_LT (held, 20000) << "the decoder never caught up";
                std::this_thread::sleep_for (std::chrono::microseconds (100));
                continue;
            }

            ASSERT_TRUE (equals (out, wavRig.process())) << "block " << compared << " at " << deviceRate;
            EXPECT_EQ (oggRig.processor.transportSource.getCurrentPosition(), wavRig.processor.transportSource.getCurrentPosition());
            ++compared;
        }
    };

    for (auto* rig : { &oggRig, &wavRig })
        rig->processor.transportSource.start();

    // The first block needs no waiting: the start was decoded at opening.
    const auto first = oggRig.process();
    ASSERT_FALSE (isSilent (first));
    ASSERT_TRUE (equals (first, wavRig.process()));

    play (400);

    for (const double target : { 1.0, 5.0, 0.2, 3.3 })
    {
        for (auto* rig : { &oggRig, &wavRig })
            rig->processor.transportSource.setPosition (target);
        play (30);
    }

    for (const double target : { 4.0, 0.5 })
    {
        for (auto [rig, host] : { std::pair { &oggRig, &oggHost }, std::pair { &wavRig, &wavHost } })
        {
            host->playing = true;
            host->timeInSeconds = target;
            rig->processor.setPlayHead (host);
            rig->processor.setDawSyncEnabled (true);
        }
        play (30);
    }

    for (auto* rig : { &oggRig, &wavRig })
    {
        rig->processor.setDawSyncEnabled (false);
        rig->processor.setPlayHead (nullptr);
        rig->processor.transportSource.start();
        rig->processor.transportSource.setPosition (5.8);
    }

    play ((int) (0.3 * deviceRate / 512));
    EXPECT_FALSE (oggRig.processor.transportSource.isPlaying());
    EXPECT_FALSE (wavRig.processor.transportSource.isPlaying());
    EXPECT_GT (compared, 500);
    EXPECT_GT (held, 0); // a jump back is never decoded before the block that asks for it
}

INSTANTIATE_TEST_SUITE_P (DeviceRates, OggPlayback, ::testing::Values (44100.0, 48000.0, 96000.0));

// The render reads and jumps about on one thread while the decoder fills the
// ring on its own: every sample read is the file's, or counted silence.
TEST (DecodeAheadConcurrency, ARenderThreadSeekingAboutReadsOnlyTheFilesSamples)
{
    FixtureFolder files;
    const auto file = writeOgg (files, 2);
    const auto whole = decodeWhole (file);
    auto reader = openDecodingAhead (file);
    ASSERT_NE (reader, nullptr);

    std::atomic<int> wrong { 0 }, underrunReads { 0 };
    std::thread render ([&]
    {
        juce::Random random (7);
        juce::AudioBuffer<float> block (2, 256);
        juce::int64 p = 0;

        for (int i = 0; i < 6000; ++i)
        {
            if (random.nextInt (50) == 0)
                p = random.nextInt ((int) whole.getNumSamples());

            reader->isReadyFor (p, 256);
            const auto underruns = reader->getUnderruns();
            reader->read (&block, 0, 256, p, true, true);

            if (reader->getUnderruns() != underruns)
            {
                ++underrunReads;
                wrong += isFileOrSilence (block, whole, p, 256) ? 0 : 1;
            }
            else if (firstMismatch (block, whole, p, 256) != -1)
            {
                ++wrong;
            }

            p += 256;
            if (i % 8 == 0)
                std::this_thread::yield();
        }
    });

    render.join();
    EXPECT_EQ (wrong.load(), 0);
    EXPECT_EQ (reader->getUnderruns(), underrunReads.load());

    // Torn down while the decoder may still be filling the ring.
    reader->isReadyFor (100000, 256);
    reader.reset();
}
