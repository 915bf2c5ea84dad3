/*
 * Checks that every format the processor opens renders with zero allocations on the rendering
 * thread. A second test shows that the framework's Ogg Vorbis reader allocates mid-file. writeFile
 * turns a Kind into a fixture holding a 1000 Hz sine at 44100 Hz. The parameterised test plays
 * that file through a Rig at the case's device rate and expects renderAllocations to report zero.
 * The cases are the cross product of nine kinds, two channel counts and two device rates, 36 in
 * all.
 */
#include "RenderScenario.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace
{
    enum class Kind { wav16, wav24, wavFloat, aiff, flac16, flac24, mp3Cbr, mp3Vbr, ogg };

    struct FormatCase
    {
        // Points into the static names vector built at instantiation, which outlives every test.
        const char* name;
        Kind kind;
        int channels;
        double deviceRate;
    };

    // Lets gtest print a case by its name rather than as raw bytes.
    void PrintTo (const FormatCase& c, std::ostream* os) { *os << c.name; }

    constexpr double fileRate = 44100.0;
    constexpr double seconds = 2.0;
    constexpr int blockSize = 512;

    // Each kind reuses one file name per extension. This is safe only because each test makes its
    // own FixtureFolder.
    juce::File writeFile (const FixtureFolder& files, Kind kind, const juce::AudioBuffer<float>& audio)
    {
        juce::AiffAudioFormat aiff;
        juce::FlacAudioFormat flac;
        juce::OggVorbisAudioFormat ogg;

        switch (kind)
        {
            case Kind::wav16:    return files.writeWav ("tone.wav", audio, fileRate, 16);
            case Kind::wav24:    return files.writeWav ("tone.wav", audio, fileRate, 24);
            case Kind::wavFloat: return files.writeWav ("tone.wav", audio, fileRate, 32);
            case Kind::aiff:     return files.write ("tone.aiff", aiff, audio, fileRate, 16);
            case Kind::flac16:   return files.write ("tone.flac", flac, audio, fileRate, 16);
            case Kind::flac24:   return files.write ("tone.flac", flac, audio, fileRate, 24);
            case Kind::mp3Cbr:   return files.writeMp3 ("tone.mp3", audio, fileRate);
            // The extra arguments to lame select variable bit rate.
            case Kind::mp3Vbr:   return files.writeMp3 ("tone.mp3", audio, fileRate, { "-V", "2" });
            case Kind::ogg:      return files.write ("tone.ogg", ogg, audio, fileRate, 16, 6);
        }

        // This is reached only for a Kind value outside the enum. The returned empty File then
        // fails the existsAsFile assertion.
        return {};
    }
}

class FormatAllocation : public ::testing::TestWithParam<FormatCase> {};

// Every format the program opens, as the processor opens it, played from the
// first block through seeks, host jumps and the file's end, at the file's own
// rate and converted.
TEST_P (FormatAllocation, NoneOnTheRenderingThread)
{
    const auto& c = GetParam();

    // Both MP3 kinds need the external lame encoder to make a fixture, so they are skipped instead
    // of failed when it is absent.
    if ((c.kind == Kind::mp3Cbr || c.kind == Kind::mp3Vbr) && ! FixtureFolder::commandExists ("lame"))
        GTEST_SKIP() << "the lame encoder is not installed (Debian package: lame); no MP3 fixture can be made";

    FixtureFolder files;
    const auto file = writeFile (files, c.kind, makeSine (c.channels, (int) (seconds * fileRate), fileRate, 1000.0));
    ASSERT_TRUE (file.existsAsFile()) << c.name;

    Rig rig (c.deviceRate, blockSize);
    EXPECT_EQ (renderAllocations (rig.processor, file, seconds, c.deviceRate, blockSize), 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Formats, FormatAllocation, ::testing::ValuesIn ([]
{
    const std::pair<const char*, Kind> kinds[] {
        { "WAV 16", Kind::wav16 }, { "WAV 24", Kind::wav24 }, { "WAV float", Kind::wavFloat },
        { "AIFF", Kind::aiff }, { "FLAC 16", Kind::flac16 }, { "FLAC 24", Kind::flac24 },
        { "MP3 CBR", Kind::mp3Cbr }, { "MP3 VBR", Kind::mp3Vbr }, { "Ogg", Kind::ogg },
    };

    // The vector is static so the c_str() pointers stay valid after the lambda returns. Reserving
    // all 36 entries up front prevents reallocation, which would move the strings and change the
    // address of short ones stored inline.
    static std::vector<std::string> names;
    std::vector<FormatCase> cases;
    names.reserve (std::size (kinds) * 4);

    for (const auto& [name, kind] : kinds)
        for (const int channels : { 1, 2 })
            for (const double deviceRate : { 44100.0, 48000.0 })
            {
                // The names read like "WAV 16 mono on 44100" or "Ogg stereo on 48000".
                names.push_back (std::string (name) + (channels == 1 ? " mono" : " stereo") + " on " + std::to_string ((int) deviceRate));
                cases.push_back ({ names.back().c_str(), kind, channels, deviceRate });
            }

    return cases;
}()),
    NamedCase{});

// Why Ogg Vorbis alone is decoded ahead: the framework's decoder, read
// straight on after its set-up, still grows its own buffers now and then in
// the middle of a file (here a loud, busy stretch at a high quality).
TEST (OggVorbisDecoder, AllocatesInsideItsOwnDecodeLongAfterItsFirstRead)
{
    FixtureFolder files;
    // The clip is twenty seconds of stereo at 44100 Hz.
    const int length = 44100 * 20;
    juce::AudioBuffer<float> audio (2, length);
    juce::Random random (9);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
        {
            // The pattern cycles every 3000 samples through five stretches: silence, noise, a
            // single click, a sine, and sparse loud bursts.
            const auto part = (i / 3000) % 5;
            audio.setSample (c, i, part == 0 ? 0.0f
                                 : part == 1 ? random.nextFloat() - 0.5f
                                 : part == 2 ? (i % 3000 == 10 ? 0.9f : 0.0f)
                                 : part == 3 ? 0.5f * std::sin ((float) i * 0.3f)
                                 : 0.9f * (random.nextFloat() - 0.5f) * (i % 200 < 5 ? 1.0f : 0.0f));
        }

    juce::OggVorbisAudioFormat ogg;
    const auto file = files.write ("busy.ogg", ogg, audio, 44100.0, 16, 9);
    std::unique_ptr<juce::AudioFormatReader> reader (ogg.createReaderFor (new juce::FileInputStream (file), true));
    ASSERT_NE (reader, nullptr);

    juce::AudioBuffer<float> block (2, 512);
    // This first read stays outside the counting, so the decoder's set-up allocations are
    // excluded.
    reader->read (&block, 0, 512, 0, true, true);

    long allocations = 0;
    // Consecutive 512-sample blocks are read straight on from the second block to the end.
    for (juce::int64 p = 512; p < length; p += 512)
    {
        allocationCounter::start();
        reader->read (&block, 0, 512, p, true, true);
        allocations += allocationCounter::stop();
    }

    // The expectation is reversed here: at least one allocation must occur, which confirms the
    // decoder still allocates mid-stream.
    EXPECT_GT (allocations, 0);
}
