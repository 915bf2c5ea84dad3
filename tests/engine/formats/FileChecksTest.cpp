/*
 * Checks that the checked opener, with the playback formats registered, accepts well-formed and
 * cut-short WAV, RF64 and AIFF containers with the number of frames actually present, and refuses
 * malformed ones at once. Each container is built byte by byte from the crafted helpers. Every
 * refused file must also measure as unreadable in the playlist. Further tests cover every format
 * the framework writes under every accepted extension, lossless round trips, random bytes, headers
 * that claim more than the file holds, and FLAC streams whose description or frames disagree. A
 * refused file also must not load into the processor or change its output.
 */
#include "engine/AudioFixtures.h"
#include "CraftedFiles.h"

#include "engine/formats/AudioFormats.h"
#include "engine/formats/FileChecks.h"
#include "engine/PlaylistMeasurement.h"
#include "engine/PluginProcessor.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace crafted;

namespace
{
    struct ContainerCase
    {
        const char* name;
        // Built inside the test, so every run gets fresh bytes.
        std::function<Bytes()> make;
        juce::int64 expectedFrames; // -1: refused
    };

    // Lets the test framework print a case by its name.
    void PrintTo (const ContainerCase& c, std::ostream* os) { *os << c.name; }

    // A fresh format manager per call; a refused file gives null.
    std::unique_ptr<juce::AudioFormatReader> open (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        registerPlaybackFormats (formats);
        return openCheckedReader (formats, file);
    }

    Bytes wavWith (const std::function<void (Bytes&)>& addChunks)
    {
        Bytes chunks;
        addChunks (chunks);
        return riff (chunks);
    }

    Bytes aiffWith (const std::function<void (Bytes&)>& addChunks, const char* type = "AIFF")
    {
        Bytes chunks;
        addChunks (chunks);
        return form (chunks, type);
    }

    Bytes text (const char* s) { return Bytes (s, s + std::strlen (s)); }

    Bytes listOf (const char* type, const Bytes& subChunks)
    {
        Bytes body;
        tag (body, type);
        append (body, subChunks.data(), subChunks.size());
        return body;
    }

    Bytes subChunk (const char* type, const Bytes& body, std::uint32_t claimedSize)
    {
        Bytes b;
        chunkClaiming (b, type, body, claimedSize);
        return b;
    }

    // The WavFormat defaults: 16-bit stereo PCM at 44100 Hz.
    const WavFormat stereo16;

    // Listed with a new item's values: the measurement reads nothing of it.
    void expectUnreadable (const juce::File& file)
    {
        const auto item = measurePlaylistFile (file);
        EXPECT_EQ (item.durationSeconds, 0.0);
        EXPECT_EQ (item.sampleRate, 0.0);
        EXPECT_EQ (item.rmsDb, -96.0);
        EXPECT_EQ (item.crestFactor, 1.0);
    }
}

//==============================================================================
class ContainerStructure : public ::testing::TestWithParam<ContainerCase> {};

TEST_P (ContainerStructure, OpensWhatTheReaderHandlesAndRefusesTheRestAtOnce)
{
    const auto& c = GetParam();
    FixtureFolder folder;
    const auto bytes = c.make();
    // FORM-based files start with 'F' and are named .aiff; RIFF and RF64 files are named .wav.
    const auto file = write (folder.file (bytes[0] == 'F' ? "crafted.aiff" : "crafted.wav"), bytes);
    const auto reader = open (file);

    if (c.expectedFrames < 0)
    {
        EXPECT_EQ (reader, nullptr);
        expectUnreadable (file);
        return;
    }

    ASSERT_NE (reader, nullptr);
    // The count comes from the samples present: 200 stereo samples give 100 frames.
    EXPECT_EQ (reader->lengthInSamples, c.expectedFrames);

    // What is there reads as it was written: a quarter of full scale.
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    // Every written sample is 8192 / 32768 = 0.25, so both the minimum and the maximum of each
    // channel must be exactly 0.25; any sample read from a wrong offset moves one of them.
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        EXPECT_EQ (audio.findMinMax (ch, 0, audio.getNumSamples()), juce::Range<float> (0.25f, 0.25f));
}

INSTANTIATE_TEST_SUITE_P (Wav, ContainerStructure, ::testing::Values (
    ContainerCase { "plain", [] { return wav (stereo16, quarterScale16 (200)); }, 100 },
    ContainerCase { "odd chunk padded before the data", [] { return wavWith ([] (Bytes& c) {
        chunk (c, "fmt ", fmtBody (stereo16)); chunk (c, "junk", text ("odd")); chunk (c, "data", quarterScale16 (200)); }); }, 100 },
    ContainerCase { "text and cue labels", [] { return wavWith ([] (Bytes& c) {
        chunk (c, "fmt ", fmtBody (stereo16));
        chunk (c, "LIST", listOf ("INFO", subChunk ("INAM", text ("a title"), 7)));
        chunk (c, "LIST", listOf ("adtl", subChunk ("labl", Bytes { 1, 0, 0, 0, 'h', 'i', 0 }, 7)));
        chunk (c, "data", quarterScale16 (200)); }); }, 100 },
    // A recording cut off: only what is present counts, whatever the header says.
    ContainerCase { "claims ten seconds, holds 100 bytes", [] { return wavWith ([] (Bytes& c) {
        // The claimed ten seconds are 44100 * 4 * 10 bytes, but only 50 samples (100 bytes) are
        // present, which gives 25 stereo frames.
        chunk (c, "fmt ", fmtBody (stereo16)); chunkClaiming (c, "data", quarterScale16 (50), 44100 * 4 * 10); }); }, 25 },
    ContainerCase { "data of 0xffffffff bytes", [] { return wavWith ([] (Bytes& c) {
        // Here only the size claim differs from the previous case.
        chunk (c, "fmt ", fmtBody (stereo16)); chunkClaiming (c, "data", quarterScale16 (50), 0xffffffff); }); }, 25 },
    ContainerCase { "RIFF size beyond the file", [] { auto b = wav (stereo16, quarterScale16 (200)); b[4] = b[5] = b[6] = b[7] = 0xff; return b; }, 100 },

    // The reader's chunk loop never ends on these: a list past the end of the file.
    ContainerCase { "LIST of 0xffffffff bytes", [] { return wavWith ([] (Bytes& c) {
        chunk (c, "fmt ", fmtBody (stereo16)); chunk (c, "data", quarterScale16 (200));
        // The inner INAM entry is true to its size. Only the LIST claims more than the file holds.
        chunkClaiming (c, "LIST", listOf ("INFO", subChunk ("INAM", text ("x"), 1)), 0xffffffff); }); }, -1 },
    ContainerCase { "LIST of 0x7fffffff bytes", [] { return wavWith ([] (Bytes& c) {
        chunk (c, "fmt ", fmtBody (stereo16)); chunk (c, "data", quarterScale16 (200));
        // The list holds nothing but its 4-byte type.
        chunkClaiming (c, "LIST", listOf ("INFO", {}), 0x7fffffff); }); }, -1 },
    ContainerCase { "adtl list of 0xffffffff bytes", [] { return wavWith ([] (Bytes& c) {
        chunk (c, "fmt ", fmtBody (stereo16)); chunk (c, "data", quarterScale16 (200));
        chunkClaiming (c, "LIST", listOf ("adtl", {}), 0xffffffff); }); }, -1 },
    ContainerCase { "adtl label shorter than its identifier", [] { return wavWith ([] (Bytes& c) {
        chunk (c, "fmt ", fmtBody (stereo16));
        // The label body is 2 bytes, shorter than the 4-byte identifier it should begin with.
        chunk (c, "LIST", listOf ("adtl", subChunk ("labl", Bytes { 1, 0 }, 2)));
        chunk (c, "data", quarterScale16 (200)); }); }, -1 },
    ContainerCase { "adtl label past its list", [] { return wavWith ([] (Bytes& c) {
        chunk (c, "fmt ", fmtBody (stereo16));
        // The LIST size is true, but its ltxt entry claims 0x1000 bytes while holding 20.
        chunk (c, "LIST", listOf ("adtl", subChunk ("ltxt", Bytes (20), 0x1000)));
        chunk (c, "data", quarterScale16 (200)); }); }, -1 },
    ContainerCase { "metadata chunk past the end", [] { return wavWith ([] (Bytes& c) {
        // The cue chunk claims 0x10000 bytes while holding 8, so the data chunk falls inside the
        // span it claims.
        chunk (c, "fmt ", fmtBody (stereo16)); chunkClaiming (c, "cue ", Bytes (8), 0x10000); chunk (c, "data", quarterScale16 (200)); }); }, -1 },

    ContainerCase { "no data chunk", [] { return wavWith ([] (Bytes& c) { chunk (c, "fmt ", fmtBody (stereo16)); }); }, -1 },
    ContainerCase { "data before its format", [] { return wavWith ([] (Bytes& c) {
        chunk (c, "data", quarterScale16 (200)); chunk (c, "fmt ", fmtBody (stereo16)); }); }, -1 },
    ContainerCase { "two formats", [] { return wavWith ([] (Bytes& c) {
        // The second format is tag 1, mono, 8000 Hz, 8 bits, with block align derived.
        chunk (c, "fmt ", fmtBody (stereo16)); chunk (c, "fmt ", fmtBody ({ 1, 1, 8000, 8 })); chunk (c, "data", quarterScale16 (200)); }); }, -1 },
    ContainerCase { "two data chunks", [] { return wavWith ([] (Bytes& c) {
        chunk (c, "fmt ", fmtBody (stereo16)); chunk (c, "data", quarterScale16 (200)); chunk (c, "data", quarterScale16 (200)); }); }, -1 },
    ContainerCase { "short format chunk", [] { return wavWith ([] (Bytes& c) {
        // Cut to 12 bytes, the format keeps tag, channels, rate and byte rate, and loses block
        // align and bits.
        auto f = fmtBody (stereo16); f.resize (12); chunk (c, "fmt ", f); chunk (c, "data", quarterScale16 (200)); }); }, -1 },
    ContainerCase { "0 channels", [] { return wav ({ 1, 0, 44100, 16, 4 }, quarterScale16 (200)); }, -1 },
    ContainerCase { "65535 channels", [] { return wav ({ 1, 0xffff, 44100, 16, 4 }, quarterScale16 (200)); }, -1 },
    ContainerCase { "0 bits", [] { return wav ({ 1, 2, 44100, 0, 4 }, quarterScale16 (200)); }, -1 },
    ContainerCase { "12 bits", [] { return wav ({ 1, 2, 44100, 12, 4 }, quarterScale16 (200)); }, -1 },
    ContainerCase { "16-bit float", [] { return wav ({ 3, 2, 44100, 16 }, quarterScale16 (200)); }, -1 },
    ContainerCase { "block align not the frame size", [] { return wav ({ 1, 2, 44100, 16, 6 }, quarterScale16 (200)); }, -1 },
    ContainerCase { "a rate of 0", [] { return wav ({ 1, 2, 0, 16 }, quarterScale16 (200)); }, -1 },
    ContainerCase { "compressed data", [] { return wav ({ 2, 2, 44100, 16 }, quarterScale16 (200)); }, -1 },
    ContainerCase { "Vorbis inside RIFF", [] { return wav ({ 0x674f, 2, 44100, 16 }, quarterScale16 (200)); }, -1 },
    ContainerCase { "RF64 without its size chunk", [] { auto b = wav (stereo16, quarterScale16 (200)); std::memcpy (b.data(), "RF64", 4); return b; }, -1 },

    // RF64 sizes are 64 bits wide: added to positions, the largest overflow.
    ContainerCase { "RF64", [] { return rf64 (stereo16, quarterScale16 (200)); }, 100 },
    ContainerCase { "RF64 claiming a gigabyte of data", [] { return rf64 (stereo16, quarterScale16 (200), 0, 1ull << 30); }, 100 },
    ContainerCase { "RF64 of a RIFF size near 2^63", [] { return rf64 (stereo16, quarterScale16 (200), 0x7ffffffffffffff9ull); }, 100 },
    ContainerCase { "RF64 of the largest RIFF size", [] { return rf64 (stereo16, quarterScale16 (200), 0xffffffffffffffffull); }, -1 },
    ContainerCase { "RF64 of a data size near 2^63", [] { return rf64 (stereo16, quarterScale16 (200), 0, 0x7ffffffffffffffdull); }, -1 },
    ContainerCase { "RF64 of a data size past 2^63", [] { return rf64 (stereo16, quarterScale16 (200), 0, 0x8000000000000001ull); }, -1 }),
    NamedCase{});

//==============================================================================
INSTANTIATE_TEST_SUITE_P (Aiff, ContainerStructure, ::testing::Values (
    ContainerCase { "plain", [] { return aiff (2, 100, 16, 44100, quarterScale16 (200, true)); }, 100 },
    ContainerCase { "32-bit", [] { Bytes s; for (int i = 0; i < 200; ++i) be32 (s, 0x20000000); return aiff (2, 100, 32, 44100, s); }, 100 },
    ContainerCase { "AIFC, big-endian", [] { return aiffWith ([] (Bytes& c) {
        // An AIFC description ends with its compression type; "NONE" is followed by a zero-length
        // name and its pad byte.
        auto comm = commBody (2, 100, 16, 44100); tag (comm, "NONE"); comm.push_back (0); comm.push_back (0);
        // The four bytes go in as given, before the description.
        chunk (c, "FVER", Bytes { 0xa2, 0x80, 0x51, 0x40 }, true);
        chunk (c, "COMM", comm, true); chunk (c, "SSND", ssndBody (quarterScale16 (200, true)), true); }, "AIFC"); }, 100 },
    ContainerCase { "claims ten seconds, holds 100 bytes", [] { return aiffWith ([] (Bytes& c) {
        chunk (c, "COMM", commBody (2, 441000, 16, 44100), true);
        // The claim is 441000 frames at 4 bytes each plus the 8 bytes of offset and block size;
        // only 25 frames are present.
        chunkClaiming (c, "SSND", ssndBody (quarterScale16 (50, true)), 441000 * 4 + 8, true); }); }, 25 },

    // Whole bytes per frame only: 1 bit gives 0 of them, and the reader divides by that.
    ContainerCase { "1 bit", [] { return aiff (2, 100, 1, 44100, quarterScale16 (200, true)); }, -1 },
    ContainerCase { "1 bit without sound", [] { return aiffWith ([] (Bytes& c) { chunk (c, "COMM", commBody (2, 100, 1, 44100), true); }); }, -1 },
    ContainerCase { "1 bit after its sound", [] { return aiffWith ([] (Bytes& c) {
        // A 1-bit, mono description follows the sound it describes.
        chunk (c, "SSND", ssndBody (quarterScale16 (200, true)), true); chunk (c, "COMM", commBody (1, 100, 1, 44100), true); }); }, -1 },
    ContainerCase { "12 bits", [] { return aiff (2, 100, 12, 44100, quarterScale16 (200, true)); }, -1 },
    ContainerCase { "0 channels", [] { return aiff (0, 100, 16, 44100, quarterScale16 (200, true)); }, -1 },
    ContainerCase { "65535 channels", [] { return aiff (0xffff, 100, 16, 44100, quarterScale16 (200, true)); }, -1 },
    ContainerCase { "negative frame count", [] { return aiff (2, 0x80000000, 16, 44100, quarterScale16 (200, true)); }, -1 },
    ContainerCase { "a rate of 0", [] { return aiff (2, 100, 16, 0, quarterScale16 (200, true)); }, -1 },
    ContainerCase { "sound before its description", [] { return aiffWith ([] (Bytes& c) {
        chunk (c, "SSND", ssndBody (quarterScale16 (200, true)), true); chunk (c, "COMM", commBody (2, 100, 16, 44100), true); }); }, -1 },
    ContainerCase { "sound offset past its chunk", [] { return aiffWith ([] (Bytes& c) {
        chunk (c, "COMM", commBody (2, 100, 16, 44100), true);
        // Setting the top byte of the offset field puts the start of the samples near 0x7f000000
        // bytes in, far past the chunk.
        auto s = ssndBody (quarterScale16 (200, true)); s[0] = 0x7f; chunk (c, "SSND", s, true); }); }, -1 },
    ContainerCase { "short description", [] { return aiffWith ([] (Bytes& c) {
        // Ten bytes hold channels, frames, bits and only the first two bytes of the rate.
        auto comm = commBody (2, 100, 16, 44100); comm.resize (10);
        chunk (c, "COMM", comm, true); chunk (c, "SSND", ssndBody (quarterScale16 (200, true)), true); }); }, -1 },
    ContainerCase { "marker chunk past the end", [] { return aiffWith ([] (Bytes& c) {
        // The marker chunk claims 0x7fffffff bytes while holding 4, and the sound chunk follows
        // it.
        chunk (c, "COMM", commBody (2, 100, 16, 44100), true); chunkClaiming (c, "MARK", Bytes (4), 0x7fffffff, true);
        chunk (c, "SSND", ssndBody (quarterScale16 (200, true)), true); }); }, -1 },
    ContainerCase { "16-bit float", [] { return aiffWith ([] (Bytes& c) {
        // The compression type is added with no name after it, in an AIFC container.
        auto comm = commBody (2, 100, 16, 44100); tag (comm, "fl32");
        chunk (c, "COMM", comm, true); chunk (c, "SSND", ssndBody (quarterScale16 (200, true)), true); }, "AIFC"); }, -1 },
    ContainerCase { "unknown compression", [] { return aiffWith ([] (Bytes& c) {
        auto comm = commBody (2, 100, 16, 44100); tag (comm, "ima4");
        chunk (c, "COMM", comm, true); chunk (c, "SSND", ssndBody (quarterScale16 (200, true)), true); }, "AIFC"); }, -1 }),
    NamedCase{});

//==============================================================================
namespace
{
    // One second of a sine in every container the framework writes.
    struct Written
    {
        juce::String name;
        juce::File file;
    };

    std::vector<Written> writeEveryFormat (const FixtureFolder& folder, const juce::AudioBuffer<float>& audio, double rate)
    {
        juce::WavAudioFormat wav;
        juce::AiffAudioFormat aiff;
        juce::FlacAudioFormat flac;
        juce::OggVorbisAudioFormat ogg;

        std::vector<Written> files {
            { "WAV 8-bit", folder.write ("w8.wav", wav, audio, rate, 8) },
            { "WAV 16-bit", folder.write ("w16.wav", wav, audio, rate, 16) },
            { "WAV 24-bit", folder.write ("w24.wav", wav, audio, rate, 24) },
            { "WAV 32-bit float", folder.write ("w32.wav", wav, audio, rate, 32) },
            { "AIFF 8-bit", folder.write ("a8.aiff", aiff, audio, rate, 8) },
            { "AIFF 16-bit", folder.write ("a16.aiff", aiff, audio, rate, 16) },
            { "AIFF 24-bit", folder.write ("a24.aiff", aiff, audio, rate, 24) },
            { "FLAC", folder.write ("f.flac", flac, audio, rate, 24) },
            { "Ogg Vorbis", folder.write ("o.ogg", ogg, audio, rate, 16, 5) },
        };

        // MP3 joins the list only when the writer produced a file, so the loops run without it.
        if (const auto mp3 = folder.writeMp3 ("m.mp3", audio, rate); mp3.existsAsFile())
            files.push_back ({ "MP3", mp3 });

        return files;
    }

    juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader)
    {
        // The buffer is sized by the reader's own channel and frame counts.
        juce::AudioBuffer<float> audio ((int) reader.numChannels, (int) reader.lengthInSamples);
        reader.read (&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio;
    }
}

TEST (FileContent, EveryFormatOpensUnderEveryAcceptedNameAsWhatItHolds)
{
    FixtureFolder folder;
    const auto audio = makeSine (2, 44100, 44100.0, 440.0, 0.5f);
    const juce::StringArray extensions { ".wav", ".aif", ".aiff", ".flac", ".mp3", ".ogg" };

    for (const auto& written : writeEveryFormat (folder, audio, 44100.0))
    {
        SCOPED_TRACE (written.name);
        ASSERT_TRUE (written.file.existsAsFile());
        const auto original = open (written.file);
        ASSERT_NE (original, nullptr);
        // The reference is what the file decodes to under its own name.
        const auto expected = readAll (*original);

        for (const auto& extension : extensions)
        {
            SCOPED_TRACE (extension);
            const auto renamed = folder.file ("renamed" + extension);
            ASSERT_TRUE (written.file.copyFileTo (renamed));
            const auto reader = open (renamed);
            ASSERT_NE (reader, nullptr);
            // The reader must be chosen by content, so the format stays the original one under any
            // extension.
            EXPECT_EQ (reader->getFormatName(), original->getFormatName());
            EXPECT_EQ (reader->lengthInSamples, original->lengthInSamples);

            const auto decoded = readAll (*reader);
            // memcmp compares bits, so the decoded floats must be identical, not merely close.
            for (int c = 0; c < decoded.getNumChannels(); ++c)
                EXPECT_EQ (std::memcmp (decoded.getReadPointer (c), expected.getReadPointer (c),
                                        sizeof (float) * (size_t) decoded.getNumSamples()), 0);
        }
    }
}

TEST (FileContent, LosslessFormatsReadBackWhatWasWritten)
{
    FixtureFolder folder;
    // Three channels test that nothing assumes mono or stereo.
    const auto audio = makeSine (3, 44100, 44100.0, 440.0, 0.5f);

    for (const auto& written : writeEveryFormat (folder, audio, 44100.0))
    {
        // Lossy formats are excluded because their samples differ from the input.
        if (written.name == "MP3" || written.name == "Ogg Vorbis")
            continue;

        SCOPED_TRACE (written.name);
        const auto reader = open (written.file);
        ASSERT_NE (reader, nullptr);
        ASSERT_EQ (reader->numChannels, 3u);
        ASSERT_EQ (reader->lengthInSamples, 44100);

        const auto decoded = readAll (*reader);
        // The 8-bit step is 1/128, so 1/64 allows two steps. The 16-bit step, 1/32768 (about
        // 3e-5), fits within 1e-4.
        const auto tolerance = written.name.contains ("8-bit") ? 1.0f / 64 : 1.0e-4f;
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 44100; i += 7)
                ASSERT_NEAR (decoded.getSample (c, i), audio.getSample (c, i), tolerance) << c << "/" << i;
    }
}

//==============================================================================
// A file of random bytes is no audio, whatever its name: not measured, not
// loaded, and nothing of it reaches the output.
TEST (FileContent, RandomBytesUnderEveryNameAreUnreadable)
{
    FixtureFolder folder;
    const juce::StringArray extensions { ".wav", ".aif", ".aiff", ".flac", ".mp3", ".ogg" };

    // One processor serves every file, so a refused load must also leave the previously refused
    // state intact.
    ZorvaQuellitAudioProcessor processor (juce::StringArray {});
    processor.setPlayConfigDetails (2, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    // The input must pass through unchanged, which shows that nothing of a refused file reaches
    // the output.
    const auto input = makeSine (2, 512, 48000.0, 313.0, 0.8f);

    for (int seed = 1; seed <= 12; ++seed)
    {
        for (const auto size : { 700, 64 * 1024, 400 * 1024 })
        {
            for (const auto& extension : extensions)
            {
                SCOPED_TRACE (juce::String (seed) + " " + juce::String (size) + extension);
                // The seed depends on both loop values, so each size gets different noise: seed 1
                // at 700 bytes uses 8619.
                auto bytes = randomBytes (size, seed * 7919 + size);

                // Also behind a well-formed tag, where MPEG audio would begin.
                if (seed % 3 == 0)
                {
                    // An ID3v2 header with a 7-bit-per-byte size of 2 × 128 = 256, which the
                    // zero-filled resize below matches.
                    Bytes tagged { 'I', 'D', '3', 3, 0, 0, 0, 0, 2, 0 };
                    tagged.resize (10 + 256);
                    tagged.insert (tagged.end(), bytes.begin(), bytes.end());
                    bytes = tagged;
                }

                const auto file = write (folder.file ("noise" + extension), bytes);
                EXPECT_EQ (open (file), nullptr);

                expectUnreadable (file);

                processor.loadFile (file);
                EXPECT_FALSE (processor.fileLoaded.load());
                // The transport is started anyway, so any audio that had been loaded would play
                // into the block.
                processor.transportSource.start();

                juce::AudioBuffer<float> buffer (input);
                juce::MidiBuffer midi;
                processor.processBlock (buffer, midi);
                for (int c = 0; c < 2; ++c)
                    ASSERT_EQ (std::memcmp (buffer.getReadPointer (c), input.getReadPointer (c), sizeof (float) * 512), 0);
            }
        }
    }
}

//==============================================================================
TEST (FileContent, AHeaderClaimingMoreThanTheFileHoldsGivesTheDurationPresent)
{
    FixtureFolder folder;
    // The same cut-short WAV and AIFF as the structure cases that expect 25 frames.
    const auto wavFile = write (folder.file ("cut.wav"), wavWith ([] (Bytes& c) {
        chunk (c, "fmt ", fmtBody (stereo16));
        chunkClaiming (c, "data", quarterScale16 (50), 44100 * 4 * 10); }));
    const auto aiffFile = write (folder.file ("cut.aiff"), aiffWith ([] (Bytes& c) {
        chunk (c, "COMM", commBody (2, 441000, 16, 44100), true);
        chunkClaiming (c, "SSND", ssndBody (quarterScale16 (50, true)), 441000 * 4 + 8, true); }));

    for (const auto& file : { wavFile, aiffFile })
    {
        SCOPED_TRACE (file.getFileName());
        const auto item = measurePlaylistFile (file);
        EXPECT_DOUBLE_EQ (item.durationSeconds, 25 / 44100.0);
        // A constant 0.25 has an RMS of 0.25, about -12.04 dB.
        EXPECT_NEAR (item.rmsDb, 20.0 * std::log10 (0.25), 1.0e-4);

        // And what plays is as long as what is listed.
        ZorvaQuellitAudioProcessor processor (juce::StringArray {});
        processor.prepareToPlay (44100.0, 512);
        processor.loadFile (file);
        ASSERT_TRUE (processor.fileLoaded.load());
        // The transport's length must match the listed duration of 25 frames.
        EXPECT_DOUBLE_EQ (processor.transportSource.getLengthInSeconds(), 25 / 44100.0);
    }
}

//==============================================================================
// The framework's FLAC reader copies each frame by the stream description's
// channel count into a buffer of its block size: a description that lies
// about either makes it read or write outside its buffers.
TEST (FileContent, AFlacDescriptionThatDisagreesWithItsFramesIsRefused)
{
    FixtureFolder folder;
    juce::FlacAudioFormat flac;
    // A valid file, checked to open, whose bytes each lie below edits.
    const auto good = folder.write ("good.flac", flac, makeSine (2, 20000, 44100.0, 440.0), 44100.0, 16);
    const auto original = read (good);
    ASSERT_NE (open (good), nullptr);

    // Offsets into the file: "fLaC", the block header, then the description.
    struct Lie { const char* name; std::function<void (Bytes&)> apply; };
    // The stream description begins at 8, after the 4-byte "fLaC" and the 4-byte block header.
    // Byte 12 of it holds the low rate bits, the channel count less one, and the top bit of the
    // sample size less one. The last lie rewrites the block header itself: not the last block,
    // with a length of 0xffffff.
    const Lie lies[] {
        { "eight channels", [] (Bytes& b) { b[8 + 12] |= 0x0e; } },
        { "one channel", [] (Bytes& b) { b[8 + 12] &= (std::uint8_t) ~0x0e; } },
        { "largest block of 16", [] (Bytes& b) { b[8 + 2] = 0; b[8 + 3] = 16; } },
        { "smallest block of 0", [] (Bytes& b) { b[8 + 0] = 0; b[8 + 1] = 0; } },
        { "32 bits", [] (Bytes& b) { b[8 + 12] |= 0x01; b[8 + 13] |= 0xf0; } },
        { "a rate of 0", [] (Bytes& b) { b[8 + 10] = 0; b[8 + 11] = 0; b[8 + 12] &= 0x0f; } },
        { "metadata past the end", [] (Bytes& b) { b[4] = 0x04; b[5] = b[6] = b[7] = 0xff; } },
    };

    for (const auto& lie : lies)
    {
        SCOPED_TRACE (lie.name);
        // Each lie starts again from an unmodified copy.
        auto bytes = original;
        lie.apply (bytes);
        const auto file = write (folder.file ("lying.flac"), bytes);
        EXPECT_EQ (open (file), nullptr);
        expectUnreadable (file);

        ZorvaQuellitAudioProcessor processor (juce::StringArray {});
        processor.prepareToPlay (44100.0, 512);
        processor.loadFile (file);
        // The processor must refuse the file as well, not only the opener.
        EXPECT_FALSE (processor.fileLoaded.load());
    }
}

TEST (FileContent, AFlacFileCutShortIsAsLongAsTheFramesItHolds)
{
    FixtureFolder folder;
    juce::FlacAudioFormat flac;
    const auto whole = folder.write ("whole.flac", flac, makeSine (2, 40000, 44100.0, 440.0), 44100.0, 16);
    auto bytes = read (whole);
    // The whole file lists all 40000 frames.
    EXPECT_DOUBLE_EQ (measurePlaylistFile (whole).durationSeconds, 40000 / 44100.0);

    // Cut inside the third of its ten frames of 4096 samples.
    bytes.resize (bytes.size() / 4);
    const auto cut = write (folder.file ("cut.flac"), bytes);
    // Only whole frames count, so the duration is a multiple of 4096: at least one frame and at
    // most three.
    const auto frames = measurePlaylistFile (cut).durationSeconds * 44100.0;
    EXPECT_GE (frames, 4096.0);
    EXPECT_LE (frames, 3 * 4096.0);
    EXPECT_DOUBLE_EQ (std::fmod (frames, 4096.0), 0.0);
}

// Frames whose own checksums hold but whose channel count differs from the
// stream's: the framework's reader copied them by the stream's count.
TEST (FileContent, FlacFramesUnlikeTheirStreamPlayAsSilence)
{
    FixtureFolder folder;
    juce::FlacAudioFormat flac;
    const auto stereo = read (folder.write ("stereo.flac", flac, makeSine (2, 44100, 44100.0, 440.0), 44100.0, 16));
    const auto mono = read (folder.write ("mono.flac", flac, makeSine (1, 44100, 44100.0, 440.0), 44100.0, 16));
    const auto eight = read (folder.write ("eight.flac", flac, makeSine (8, 44100, 44100.0, 440.0), 44100.0, 16));

    const auto s = flacFrameOffsets (stereo), m = flacFrameOffsets (mono), e = flacFrameOffsets (eight);
    // The splice uses offsets up to index 6, so each stream needs at least seven frames. 44100
    // samples in blocks of 4096 give eleven.
    ASSERT_GE (s.size(), 8u);
    ASSERT_GE (m.size(), 8u);
    ASSERT_GE (e.size(), 8u);

    // Frame 3 from the eight-channel stream, frame 5 from the mono one.
    Bytes spliced (stereo.begin(), stereo.begin() + (long) s[3]);
    spliced.insert (spliced.end(), eight.begin() + (long) e[3], eight.begin() + (long) e[4]);
    spliced.insert (spliced.end(), stereo.begin() + (long) s[4], stereo.begin() + (long) s[5]);
    spliced.insert (spliced.end(), mono.begin() + (long) m[5], mono.begin() + (long) m[6]);
    spliced.insert (spliced.end(), stereo.begin() + (long) s[6], stereo.end());
    const auto file = write (folder.file ("spliced.flac"), spliced);

    // stereo.flac was written when the stereo bytes were read above, so it holds the unspliced
    // stream.
    const auto original = open (folder.file ("stereo.flac"));
    const auto reader = open (file);
    ASSERT_NE (reader, nullptr);
    // The length still comes from the stereo stream's description.
    ASSERT_EQ (reader->lengthInSamples, 44100);
    const auto expected = readAll (*original);
    const auto decoded = readAll (*reader);

    // The stream's frames are 4096 samples long.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 44100; ++i)
        {
            // Blocks 3 and 5 are the foreign frames and must be exactly zero; every other sample
            // must equal the unspliced stream bit for bit.
            const auto block = i / 4096;
            const auto wanted = (block == 3 || block == 5) ? 0.0f : expected.getSample (c, i);
            ASSERT_EQ (decoded.getSample (c, i), wanted) << c << "/" << i;
        }

    const auto item = measurePlaylistFile (file);
    // The silent blocks must not make the measured level infinite or NaN.
    EXPECT_TRUE (std::isfinite (item.rmsDb));
}
