/*
 * Checks what measurePlaylistFile and measurePlaylistReader write into a PlaylistItem: the header
 * figures (rate, duration, stereo) and the levels (RMS in dB and crest factor) taken over at most
 * the first five seconds. Worked cases are written as WAV files through the fixtures, and header
 * edge cases as hand-built WAV bytes. Reader edge cases go through MadeUpReader, which claims any
 * rate, channel count or length and counts its reads. Whenever no level can be measured, the item
 * keeps the insert values that expectInsertLevels checks. The chunked-read tests compare bit for
 * bit against measureInOneRead and drive the stop callback and cache-size parameters.
 */
#include "PlaylistFixtures.h"

#include "engine/PlaylistMeasurement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace playlistfixtures;

namespace
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

    // -96 dB and a crest factor of 1 are what an item holds when no level was written; every
    // failure case here expects both.
    void expectInsertLevels (const PlaylistItem& item)
    {
        EXPECT_EQ (item.rmsDb, -96.0);
        EXPECT_EQ (item.crestFactor, 1.0);
    }

    //==========================================================================
    struct FileCase
    {
        const char* name;
        double sampleRate;
        int numChannels;
        int numSamples;
        // Sample value for a channel and frame index, written as 32-bit float so it reaches the
        // reader unchanged.
        SampleFunction sample;
        // Expected figures: rmsDb is 20 log10 of the RMS, crestFactor the peak over the RMS.
        double rmsDb;
        double crestFactor;
    };

    // Lets gtest name a failing case by its name instead of printing its bytes.
    void PrintTo (const FileCase& c, std::ostream* os) { *os << c.name; }

    // Changes sign every 50 frames, frames 0 to 49 at 1 and 50 to 99 at -1, so RMS and peak are
    // both 1: 0 dB and a crest factor of 1.
    float square (int, int i) { return (i / 50) % 2 == 0 ? 1.0f : -1.0f; }

    // Silence gives -96 dB and 1, the same as the insert values. Three channels at plus or minus
    // 0.5 have an RMS of 0.5, since sign does not count. One silent channel: mean square 0.25 / 2
    // = 0.125, RMS 0.354, crest 0.5 / 0.354 = root two. Two seconds: mean square (0.25 + 1) / 2 =
    // 0.625, about -2.04 dB, crest 1 / 0.79 = 1.265.
    const FileCase fileCases[] = {
        { "full-scale square", 44100.0, 2, 44100 * 6, square, 0.0, 1.0 },
        { "constant half", 48000.0, 1, 48000, [] (int, int) { return 0.5f; }, 20.0 * std::log10 (0.5), 1.0 },
        { "silence", 44100.0, 2, 44100, [] (int, int) { return 0.0f; }, -96.0, 1.0 },
        // The mean divides by both channels: 10 log10 (2) below the loud one alone.
        { "one silent channel", 44100.0, 2, 44100, [] (int c, int) { return c == 0 ? 0.5f : 0.0f; },
          20.0 * std::log10 (0.5) - 10.0 * std::log10 (2.0), std::sqrt (2.0) },
        { "three channels", 44100.0, 3, 4410, [] (int c, int) { return c == 1 ? -0.5f : 0.5f; }, 20.0 * std::log10 (0.5), 1.0 },
        // Only the first five seconds count, the louder rest not at all.
        { "louder after five seconds", 44100.0, 1, 44100 * 8, [] (int, int i) { return i < 44100 * 5 ? 0.25f : 1.0f; },
          20.0 * std::log10 (0.25), 1.0 },
        // Shorter than five seconds: all of it counts.
        { "two seconds, louder second half", 48000.0, 2, 96000, [] (int, int i) { return i < 48000 ? 0.5f : 1.0f; },
          10.0 * std::log10 (0.625), 1.0 / std::sqrt (0.625) },
    };

    // Runs GivesTheWorkedValues once for each entry of fileCases.
    struct PlaylistMeasurementOfFiles : ::testing::TestWithParam<FileCase> {};
}

TEST_P (PlaylistMeasurementOfFiles, GivesTheWorkedValues)
{
    const auto& c = GetParam();
    TempFolder folder;
    const auto file = folder.writeSamples ("case.wav", c.sampleRate, c.numChannels, c.numSamples, c.sample);

    // Measuring alone leaves analyzed false; this call does not set the flag.
    const auto item = measurePlaylistFile (file);

    EXPECT_EQ (item.file, file);
    EXPECT_FALSE (item.analyzed);
    // Frames over rate, e.g. 264600 / 44100 = 6 s for the square.
    EXPECT_DOUBLE_EQ (item.durationSeconds, c.numSamples / c.sampleRate);
    EXPECT_EQ (item.sampleRate, c.sampleRate);
    EXPECT_EQ (item.isStereo, c.numChannels > 1);
    EXPECT_NEAR (item.rmsDb, c.rmsDb, 1.0e-4);
    EXPECT_NEAR (item.crestFactor, c.crestFactor, 1.0e-4);
}

INSTANTIATE_TEST_SUITE_P (WorkedValues, PlaylistMeasurementOfFiles, ::testing::ValuesIn (fileCases));

TEST (PlaylistMeasurement, IntegerAndCompressedFormatsMeasureAlike)
{
    TempFolder folder;
    const auto sine = makeSine (2, 44100 * 3, 44100.0, 441.0);
    // 16-bit rather than the float default, so integer conversion is part of what is measured.
    const auto wav16 = folder.writeWav ("sine16.wav", sine, 44100.0, 16);

    juce::FlacAudioFormat flacFormat;
    const auto flac = folder.write ("sine.flac", flacFormat, sine, 44100.0, 16);
    // Stops the test if no FLAC file was produced; FLAC is lossless, so its figures must match the
    // 16-bit WAV within 1e-4.
    ASSERT_TRUE (flac.existsAsFile());

    const auto fromWav = measurePlaylistFile (wav16);
    const auto fromFlac = measurePlaylistFile (flac);

    // A sine's RMS is its amplitude over root two, its crest factor root two.
    EXPECT_NEAR (fromWav.rmsDb, 20.0 * std::log10 (0.5 / std::sqrt (2.0)), 0.01);
    EXPECT_NEAR (fromWav.crestFactor, std::sqrt (2.0), 0.01);
    // 132300 frames at 44100 Hz is exactly 3 s.
    EXPECT_DOUBLE_EQ (fromWav.durationSeconds, 3.0);

    EXPECT_EQ (fromFlac.sampleRate, 44100.0);
    EXPECT_TRUE (fromFlac.isStereo);
    EXPECT_DOUBLE_EQ (fromFlac.durationSeconds, 3.0);
    EXPECT_NEAR (fromFlac.rmsDb, fromWav.rmsDb, 1.0e-4);
    EXPECT_NEAR (fromFlac.crestFactor, fromWav.crestFactor, 1.0e-4);
}

TEST (PlaylistMeasurement, AnMp3IsMeasuredWhenAnEncoderIsAtHand)
{
    TempFolder folder;
    const auto mp3 = folder.writeMp3 ("tone.mp3", makeSine (2, 44100 * 6, 44100.0, 441.0), 44100.0);

    if (! mp3.existsAsFile())
        GTEST_SKIP() << "no MP3 encoder: install the Debian package 'lame' to run this case";

    // The encoder's own decoding is the reference: encoding alone changes the
    // level by a few tenths of a dB.
    const auto decoded = folder["decoded.wav"];
    juce::ChildProcess lame;
    // Decodes the MP3 to a WAV that is then measured as the reference.
    ASSERT_TRUE (lame.start (juce::StringArray { "lame", "--quiet", "--decode", mp3.getFullPathName(), decoded.getFullPathName() }));
    // Waits up to 60 s; a timeout fails the test.
    ASSERT_TRUE (lame.waitForProcessToFinish (60000));

    const auto item = measurePlaylistFile (mp3);
    const auto reference = measurePlaylistFile (decoded);

    EXPECT_EQ (item.sampleRate, 44100.0);
    EXPECT_TRUE (item.isStereo);
    EXPECT_NEAR (item.durationSeconds, 6.0, 0.1); // the encoder pads a little
    EXPECT_NEAR (item.rmsDb, reference.rmsDb, 0.05);
    EXPECT_NEAR (item.crestFactor, reference.crestFactor, 0.02);
    // A looser check against the sine's theoretical level, within half a dB.
    EXPECT_NEAR (item.rmsDb, 20.0 * std::log10 (0.5 / std::sqrt (2.0)), 0.5);
}

TEST (PlaylistMeasurement, WhatNoFormatOpensKeepsEveryInsertValue)
{
    TempFolder folder;
    // Begins with the RIFF magic but holds no valid header after it.
    const auto text = folder.touch ("not really.wav", "RIFF, but not quite");
    const auto empty = folder.touch ("empty.flac", "");

    // Also a missing file and the folder itself: none opens as audio, so only file is set and
    // every other figure stays as inserted.
    for (const auto& file : { text, empty, folder["missing.wav"], folder.root })
    {
        const auto item = measurePlaylistFile (file);
        EXPECT_EQ (item.file, file);
        EXPECT_EQ (item.durationSeconds, 0.0);
        EXPECT_EQ (item.sampleRate, 0.0);
        EXPECT_FALSE (item.isStereo);
        expectInsertLevels (item);
    }
}

TEST (PlaylistMeasurement, AFileWithoutSamplesHasItsHeaderValuesOnly)
{
    TempFolder folder;
    // Zero frames: rate and channel count come from the header, duration is 0, and with nothing to
    // average the levels stay as inserted.
    const auto file = folder.writeSamples ("empty.wav", 96000.0, 2, 0, [] (int, int) { return 1.0f; });

    const auto item = measurePlaylistFile (file);
    EXPECT_EQ (item.durationSeconds, 0.0);
    EXPECT_EQ (item.sampleRate, 96000.0);
    EXPECT_TRUE (item.isStereo);
    expectInsertLevels (item);
}

//==============================================================================
namespace
{
    // A WAV header with whatever fields a test wants, followed by a little data.
    juce::File writeCraftedWav (const juce::File& file, juce::uint16 numChannels, juce::uint32 sampleRate,
                                juce::uint16 bitsPerSample, juce::uint32 claimedDataBytes)
    {
        juce::MemoryOutputStream out;
        // Channels times bytes per sample; 0 bits gives 0, and 65535 channels at 2 bytes gives
        // 131070, which the uint16 cast turns into 65534.
        const auto blockAlign = (juce::uint16) (numChannels * (bitsPerSample / 8));

        // MemoryOutputStream's writeInt and writeShort write little-endian, the byte order WAV
        // uses.
        out.write ("RIFF", 4);
        // 36 header bytes plus the claimed data, capped so a claim near 4 GB does not wrap: 36 +
        // 0xfffffff0 exceeds 0xffffffff and is written as 0xffffffff.
        out.writeInt ((int) std::min ((juce::uint64) 36 + claimedDataBytes, (juce::uint64) 0xffffffff));
        out.write ("WAVEfmt ", 8);
        // fmt chunk of 16 bytes, format tag 1 for PCM.
        out.writeInt (16);
        out.writeShort (1);
        out.writeShort ((short) numChannels);
        out.writeInt ((int) sampleRate);
        out.writeInt ((int) (sampleRate * blockAlign));
        out.writeShort ((short) blockAlign);
        out.writeShort ((short) bitsPerSample);
        out.write ("data", 4);
        // The declared data size, independent of the 8192 bytes actually written below.
        out.writeInt ((int) claimedDataBytes);

        // 4096 shorts of 8192 make 8192 bytes; read as 16-bit stereo that is 2048 frames of 8192 /
        // 32768 = 0.25.
        for (int i = 0; i < 4096; ++i)
            out.writeShort (8192);

        file.replaceWithData (out.getData(), out.getDataSize());
        return file;
    }
}

TEST (PlaylistMeasurement, AbsurdHeadersAreMeasuredAsFarAsTheyCanBeRead)
{
    struct Case { const char* name; juce::uint16 channels; juce::uint32 rate; juce::uint16 bits; juce::uint32 dataBytes; };
    const Case cases[] = {
        { "65535 channels", 0xffff, 44100, 16, 8192 },
        { "a rate of 4294967295 Hz", 2, 0xffffffff, 16, 8192 },
        { "a rate of 0 Hz", 2, 0, 16, 8192 },
        { "0 bits per sample", 2, 44100, 0, 8192 },
        { "256 channels at 10 MHz claiming 4 GB", 256, 10'000'000, 16, 0xfffffff0 },
        { "stereo claiming 4 GB", 2, 44100, 16, 0xfffffff0 },
    };

    TempFolder folder;

    // Each case overwrites crafted.wav; whatever the reader makes of it, every figure must be
    // finite and the duration not negative.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto item = measurePlaylistFile (writeCraftedWav (folder["crafted.wav"], c.channels, c.rate, c.bits, c.dataBytes));

        EXPECT_TRUE (std::isfinite (item.durationSeconds));
        EXPECT_TRUE (std::isfinite (item.sampleRate));
        EXPECT_TRUE (std::isfinite (item.rmsDb));
        EXPECT_TRUE (std::isfinite (item.crestFactor));
        EXPECT_GE (item.durationSeconds, 0.0);
    }

    // A rate beyond what is read is no figure of the file's.
    const auto hugeRate = measurePlaylistFile (writeCraftedWav (folder["rate.wav"], 2, 0x80000000u, 16, 8192));
    // 0x80000000 is 2^31 Hz, a rate that RefusedHeadersShowNoneOfTheirClaims also expects refused,
    // so no figure of the header is kept.
    EXPECT_EQ (hugeRate.sampleRate, 0.0);
    EXPECT_EQ (hugeRate.durationSeconds, 0.0);
    EXPECT_FALSE (hugeRate.isStereo);
    expectInsertLevels (hugeRate);

    // A header that promises more than the file holds: duration and level are
    // those of the data present, 2048 frames of 0.25 on each side.
    const auto longStereo = measurePlaylistFile (writeCraftedWav (folder["long.wav"], 2, 44100, 16, 0xfffffff0));
    EXPECT_EQ (longStereo.sampleRate, 44100.0);
    // 2048 / 44100, about 0.0464 s, from the frames present rather than the 0xfffffff0 bytes
    // claimed.
    EXPECT_DOUBLE_EQ (longStereo.durationSeconds, 2048 / 44100.0);
    EXPECT_NEAR (longStereo.rmsDb, 20.0 * std::log10 (0.25), 1.0e-3);
    EXPECT_NEAR (longStereo.crestFactor, 1.0, 1.0e-6);
}

//==============================================================================
namespace
{
    // A reader that makes its samples up and says of itself whatever a test
    // needs, as a crafted file would.
    class MadeUpReader final : public juce::AudioFormatReader
    {
    public:
        // The base gets a null stream, since samples come from sampleAt; the body sets the base's
        // fields to whatever the test claims. Declaring 32-bit float data lets read() pass the
        // written values through as floats.
        MadeUpReader (double rate, unsigned int channels, juce::int64 length, SampleFunction sampleAt, bool readsFail = false)
            : juce::AudioFormatReader (nullptr, "made up"), sample (std::move (sampleAt)), fail (readsFail)
        {
            sampleRate = rate;
            numChannels = channels;
            lengthInSamples = length;
            bitsPerSample = 32;
            usesFloatingPointData = true;
        }

        // Counts every call and the largest request, so tests see how the measurement reads; with
        // readsFail set it writes nothing and reports failure.
        bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override
        {
            ++reads;
            largestRead = std::max (largestRead, numSamples);

            if (fail)
                return false;

            // Null destination channels are skipped; the index given to the sample function is
            // capped at 2^30 so a start past int range cannot overflow the cast.
            for (int c = 0; c < numDestChannels; ++c)
                if (auto* dest = reinterpret_cast<float*> (destChannels[c]))
                    for (int i = 0; i < numSamples; ++i)
                        dest[startOffsetInDestBuffer + i] = sample (c, (int) juce::jmin (startSampleInFile + i, (juce::int64) 1 << 30));

            return true;
        }

        int reads = 0;
        int largestRead = 0;

    private:
        SampleFunction sample;
        bool fail;
    };

    // Measures into a default item and returns it, dropping measurePlaylistReader's result.
    PlaylistItem measure (juce::AudioFormatReader& reader)
    {
        PlaylistItem item;
        measurePlaylistReader (reader, item);
        return item;
    }
}

TEST (PlaylistMeasurement, AFractionalRateIsTruncatedForTheFiveSeconds)
{
    // 220500 samples at 0.5 and nothing louder unless a sample past them counts.
    MadeUpReader reader (44100.9, 1, 44100 * 6, [] (int, int i) { return i < 5 * 44100 ? 0.5f : 1.0f; });
    // Five seconds at 44100.9 Hz is 220504.5 samples; truncating the rate to 44100 gives 220500,
    // so every sample read is 0.5 and the crest factor is exactly 1.
    const auto item = measure (reader);

    EXPECT_EQ (item.sampleRate, 44100.9);
    // Duration keeps the fractional rate: 264600 / 44100.9.
    EXPECT_DOUBLE_EQ (item.durationSeconds, 44100 * 6 / 44100.9);
    EXPECT_NEAR (item.rmsDb, 20.0 * std::log10 (0.5), 1.0e-4);
    EXPECT_EQ (item.crestFactor, 1.0);
}

TEST (PlaylistMeasurement, ALengthBeyondThirtyTwoBitsStillMeasuresFiveSeconds)
{
    // Cut to its low 32 bits this length would be 100 samples, all at 1.0.
    MadeUpReader reader (44100.0, 1, ((juce::int64) 1 << 32) + 100, [] (int, int i) { return i < 100 ? 1.0f : 0.5f; });
    const auto item = measure (reader);

    // (2^32 + 100) / 44100 = 4294967396 / 44100, about 97391.55 s.
    EXPECT_NEAR (item.durationSeconds, 97391.55, 0.01);
    // Over 220500 samples, 100 at 1.0 and the rest at 0.5 give a mean square of 55200 / 220500 =
    // 0.2503, RMS 0.5003: about -6.015 dB against -6.021, and crest 1 / 0.5003 = 1.999.
    EXPECT_NEAR (item.rmsDb, 20.0 * std::log10 (0.5), 0.01);
    EXPECT_NEAR (item.crestFactor, 2.0, 0.01);
}

TEST (PlaylistMeasurement, ClaimsTooBigToReadKeepTheInsertLevels)
{
    // A header the reader check accepts, but five seconds of it are far more
    // than any real file holds.
    MadeUpReader reader (1.0e7, 256, (juce::int64) 1 << 40, [] (int, int) { return 0.5f; });
    const auto item = measure (reader);

    // Five seconds at 10 MHz over 256 channels is 1.28e10 samples, so nothing is read; rate and
    // duration from the header are kept, and isStereo holds for any count above one.
    EXPECT_EQ (reader.reads, 0);
    EXPECT_EQ (item.sampleRate, 1.0e7);
    EXPECT_DOUBLE_EQ (item.durationSeconds, (double) ((juce::int64) 1 << 40) / 1.0e7);
    EXPECT_TRUE (item.isStereo);
    expectInsertLevels (item);
}

TEST (PlaylistMeasurement, RefusedHeadersShowNoneOfTheirClaims)
{
    struct Case { const char* name; double rate; unsigned int channels; juce::int64 length; };
    // Each claim is turned down before any read, so not even rate, duration or stereo are kept.
    const Case cases[] = {
        { "a rate of 2^31 Hz", 2147483648.0, 2, 44100 },
        { "a rate of 1 GHz", 1.0e9, 2, (juce::int64) 1 << 34 },
        { "a million channels", 44100.0, 1'000'000, 44100 },
        { "a negative length", 44100.0, 2, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MadeUpReader reader (c.rate, c.channels, c.length, [] (int, int) { return 0.5f; });
        const auto item = measure (reader);

        EXPECT_EQ (reader.reads, 0);
        EXPECT_EQ (item.sampleRate, 0.0);
        EXPECT_EQ (item.durationSeconds, 0.0);
        EXPECT_FALSE (item.isStereo);
        expectInsertLevels (item);
    }
}

TEST (PlaylistMeasurement, RatesThatAreNotPositiveNumbersAreNotKept)
{
    // Zero, negative, NaN and infinite rates all leave rate and duration at 0 and the levels as
    // inserted.
    for (const auto rate : { 0.0, -44100.0, (double) notANumber, (double) infinity })
    {
        MadeUpReader reader (rate, 1, 44100, [] (int, int) { return 0.5f; });
        const auto item = measure (reader);

        EXPECT_EQ (item.sampleRate, 0.0);
        EXPECT_EQ (item.durationSeconds, 0.0);
        expectInsertLevels (item);
    }
}

TEST (PlaylistMeasurement, SamplesThatAreNotFiniteCountAsSilence)
{
    // Every tenth sample is infinite or not a number, the rest 0.5.
    MadeUpReader reader (1000.0, 2, 1000, [] (int c, int i) { return i % 10 == 0 ? (c == 0 ? infinity : notANumber) : 0.5f; });
    const auto item = measure (reader);

    EXPECT_NEAR (item.rmsDb, 10.0 * std::log10 (0.25 * 0.9), 1.0e-4);
    EXPECT_NEAR (item.crestFactor, 0.5 / std::sqrt (0.25 * 0.9), 1.0e-4);
}

TEST (PlaylistMeasurement, LevelsThatOverflowKeepTheInsertValues)
{
    // 1e30 squared is 1e60, past float's range of about 3.4e38.
    MadeUpReader reader (1000.0, 1, 1000, [] (int, int) { return 1.0e30f; });
    expectInsertLevels (measure (reader));
}

TEST (PlaylistMeasurement, SamplesAFailedReadLeavesUnwrittenCountAsSilence)
{
    // Every read reports failure and writes nothing; the rate from the header is still kept.
    MadeUpReader reader (44100.0, 2, 44100, [] (int, int) { return 0.5f; }, true);
    const auto item = measure (reader);

    EXPECT_GT (reader.reads, 0);
    EXPECT_EQ (item.sampleRate, 44100.0);
    expectInsertLevels (item);
}

//==============================================================================
namespace
{
    // The measurement as one read of the whole span into one buffer, summed in
    // the order the figures are defined in: the oracle for the chunked reads.
    PlaylistItem measureInOneRead (juce::AudioFormatReader& reader)
    {
        PlaylistItem item;
        // The span is the rate truncated to whole samples times five, or the whole length if that
        // is shorter.
        const auto n = (int) std::min ((juce::int64) reader.sampleRate * 5, reader.lengthInSamples);
        const auto numChannels = (int) reader.numChannels;

        juce::AudioBuffer<float> buffer (numChannels, n);
        // Cleared first so any sample the read leaves unwritten counts as silence.
        buffer.clear();
        reader.read (&buffer, 0, n, 0, true, true);

        // Sums in float, channel by channel and sample by sample; the tests compare with
        // EXPECT_EQ, so the chunked code must add in this same order.
        float sum = 0.0f, peak = 0.0f;

        for (int c = 0; c < numChannels; ++c)
        {
            for (int i = 0; i < n; ++i)
            {
                const auto sample = buffer.getSample (c, i);
                sum += sample * sample;
                peak = std::max (peak, std::abs (sample));
            }
        }

        // Mean over every sample of every channel.
        const auto rms = std::sqrt (sum / (float) (n * numChannels));
        item.rmsDb = (double) (20.0f * std::log10 (rms));
        item.crestFactor = (double) (peak / rms);
        return item;
    }

    // Rounding differs with the order of the additions, so these samples tell
    // one order from another.
    float uneven (int c, int i)
    {
        // A sine whose frequency grows with the channel index, plus a small per-sample offset
        // below 0.001; the product is taken in int64 so a large index cannot overflow int.
        return 0.3f * std::sin (0.0137f * (float) i * (float) (c + 1)) + 0.001f * (float) (((juce::int64) i * 7919 + c * 104729) % 1000) / 1000.0f;
    }
}

TEST (PlaylistMeasurement, ChunkedReadsGiveExactlyTheFiguresOfOneRead)
{
    struct Case { const char* name; double rate; int channels; int frames; int bits; const char* extension; };
    // 4095 and 4097 frames sit on either side of a 4096-frame chunk; other cases cover longer than
    // five seconds, odd lengths, many channels, and FLAC and AIFF.
    const Case cases[] = {
        { "mono float, shorter than one chunk", 44100.0, 1, 4095, 32, ".wav" },
        { "stereo 16-bit, one frame past a chunk", 44100.0, 2, 4097, 16, ".wav" },
        { "stereo 24-bit, longer than five seconds", 8000.0, 2, 8000 * 7, 24, ".wav" },
        { "five channels of float", 22050.0, 5, 22050 * 2 + 123, 32, ".wav" },
        { "stereo FLAC", 48000.0, 2, 48000 * 6, 16, ".flac" },
        { "three-channel AIFF", 16000.0, 3, 16000 * 3, 16, ".aiff" },
    };

    TempFolder folder;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto audio = makeAudio (c.channels, c.frames, uneven);
        const auto name = juce::String ("case") + c.extension;
        // Bit depth per case exercises float, 16-bit and 24-bit conversion.
        const auto file = folder.write (name, *formats.findFormatForFileExtension (c.extension), audio, c.rate, c.bits);
        ASSERT_TRUE (file.existsAsFile());

        const std::unique_ptr<juce::AudioFormatReader> reference (formats.createReaderFor (file));
        ASSERT_NE (reference, nullptr);
        const auto expected = measureInOneRead (*reference);
        const auto item = measurePlaylistFile (file);

        // Exact equality, not a tolerance: the figures must come out bit for bit the same.
        EXPECT_EQ (item.rmsDb, expected.rmsDb);
        EXPECT_EQ (item.crestFactor, expected.crestFactor);
    }
}

TEST (PlaylistMeasurement, ChannelsThatDoNotFitTheCacheAreReadInFurtherPassesWithTheSameFigures)
{
    MadeUpReader reader (10000.0, 5, 10000 * 6, uneven);
    const auto expected = measureInOneRead (reader);

    // Room for no other channel, one, three, and all of them.
    for (const auto cacheBytes : { (std::size_t) 0, (std::size_t) 50000 * 4, (std::size_t) 50000 * 4 * 3, defaultMeasurementCacheBytes })
    {
        SCOPED_TRACE (cacheBytes);
        MadeUpReader chunked (10000.0, 5, 10000 * 6, uneven);
        PlaylistItem item;

        EXPECT_TRUE (measurePlaylistReader (chunked, item, {}, cacheBytes));
        EXPECT_EQ (item.rmsDb, expected.rmsDb);
        EXPECT_EQ (item.crestFactor, expected.crestFactor);
        // Whatever the cache size, no single read asks for more than 8192 frames.
        EXPECT_LE (chunked.largestRead, 8192);
    }
}

TEST (PlaylistMeasurement, AHeaderClaimingHugeAudioIsReadAFewThousandFramesAtATime)
{
    // 64 channels at 768 kHz: five seconds would be 945 MB in one buffer.
    MadeUpReader reader (768000.0, 64, (juce::int64) 1 << 32, [] (int, int) { return 0.0f; });
    int asked = 0;
    PlaylistItem item;

    // Stopped after a few reads: the point is the size of each.
    EXPECT_FALSE (measurePlaylistReader (reader, item, [&asked] { return ++asked > 3; }));
    EXPECT_GT (reader.reads, 0);
    EXPECT_LE (reader.largestRead, 8192);
}

TEST (PlaylistMeasurement, AStopRequestEndsTheReadsAndWritesNoLevels)
{
    struct Case { const char* name; unsigned int channels; std::size_t cacheBytes; };
    const Case cases[] = {
        { "one pass", 2, defaultMeasurementCacheBytes },
        { "a pass per channel", 3, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MadeUpReader reader (48000.0, c.channels, 48000 * 10, [] (int, int) { return 0.5f; });
        PlaylistItem item;
        int readsWhenStopped = -1;
        int asked = 0;

        const auto finished = measurePlaylistReader (reader, item, [&]
        {
            // Stops on the fifth call and records the read count then; an equal count at the end
            // shows no read came after the stop.
            if (++asked < 5)
                return false;

            readsWhenStopped = reader.reads;
            return true;
        }, c.cacheBytes);

        EXPECT_FALSE (finished);
        EXPECT_EQ (reader.reads, readsWhenStopped);
        // The rate is kept, but no level is written once stopped.
        EXPECT_EQ (item.sampleRate, 48000.0);
        expectInsertLevels (item);
    }
}
