/*
 * Encodes generated sine tones with the lame command-line encoder and checks how the program reads
 * the resulting MP3s. It compares length, rate, channel count and level against lame's own
 * decoding, checks that a large ID3v2 picture leaves the samples bit-identical, that seeks land on
 * the exact sample, and that damaged frame headers give only finite output through measurement,
 * the reader and the audio processor. Every test is skipped when no lame command is found. The
 * helpers write a WAV source, run lame on it, and open the result through the same format
 * registration and checked opener used for playback, so each test encodes, opens, then compares.
 */
#include "engine/AudioFixtures.h"
#include "CraftedFiles.h"

#include "engine/formats/AudioFormats.h"
#include "engine/formats/FileChecks.h"
#include "engine/PlaylistMeasurement.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace crafted;

namespace
{
    bool haveLame() { return FixtureFolder::commandExists ("lame"); }

    // Returns true only when the process starts, finishes within 120 seconds and exits with code
    // 0; a start failure, a timeout and a non-zero exit all give false.
    bool run (const juce::StringArray& args)
    {
        juce::ChildProcess process;
        return process.start (args) && process.waitForProcessToFinish (120000) && process.getExitCode() == 0;
    }

    // The source is written as a 16-bit WAV and encoded by lame with the
    // given options; invalid when the encoder fails.
    juce::File encode (const FixtureFolder& folder, const juce::String& name, const juce::AudioBuffer<float>& audio,
                       double rate, const juce::StringArray& options)
    {
        // The source sits beside the target with ".wav" appended, so "tone.mp3" is encoded from
        // "tone.mp3.wav".
        const auto source = folder.writeWav (name + ".wav", audio, rate);
        const auto target = folder.file (name);
        juce::StringArray args { "lame", "--quiet" };
        args.addArray (options);
        args.add (source.getFullPathName());
        args.add (target.getFullPathName());
        // On failure this returns a default File, so the caller's existsAsFile assertion fails
        // instead of opening a stale file.
        return run (args) && target.existsAsFile() ? target : juce::File();
    }

    std::unique_ptr<juce::AudioFormatReader> open (const juce::File& file)
    {
        // A fresh manager on each call, registered like playback's, so the test opens files
        // exactly as the player would; the result is null when the checked opener refuses the
        // file.
        juce::AudioFormatManager formats;
        registerPlaybackFormats (formats);
        return openCheckedReader (formats, file);
    }

    juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader)
    {
        // Reads the whole stream into one buffer sized from the reader's own length, so a wrong
        // lengthInSamples shows up as a missing or extra tail.
        juce::AudioBuffer<float> audio ((int) reader.numChannels, (int) reader.lengthInSamples);
        reader.read (&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio;
    }

    bool allFinite (const juce::AudioBuffer<float>& audio)
    {
        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                if (! std::isfinite (audio.getSample (c, i)))
                    return false;
        return true;
    }

    // An ID3v2.3 tag holding one picture frame of the given size.
    Bytes id3WithPicture (int pictureBytes)
    {
        // The APIC body is text encoding, a NUL-terminated MIME type (ten characters plus the
        // terminator, hence 11), picture type, an empty NUL-terminated description, then the
        // picture data.
        Bytes frame;
        frame.push_back (0); // text encoding
        append (frame, "image/jpeg", 11);
        frame.push_back (3); // front cover
        frame.push_back (0); // empty description
        // The picture is random data behind a JPEG start marker, so it can hold byte pairs that
        // look like MPEG frame syncs; a reader that scans through the tag instead of skipping it
        // could lock onto one.
        const auto picture = randomBytes (pictureBytes, 99);
        frame.push_back (0xff);
        frame.push_back (0xd8);
        append (frame, picture.data(), picture.size());

        Bytes body;
        tag (body, "APIC");
        // In ID3v2.3 a frame's size is a plain big-endian 32-bit count, followed by two flag
        // bytes, here zero.
        be32 (body, (std::uint32_t) frame.size());
        be16 (body, 0);
        append (body, frame.data(), frame.size());

        Bytes tagBytes { 'I', 'D', '3', 3, 0, 0 };
        const auto size = (std::uint32_t) body.size();
        // The tag size is written syncsafe, 7 bits per byte, most significant first: a body of 200
        // bytes gives 0, 0, 1, 72.
        for (int shift : { 21, 14, 7, 0 })
            tagBytes.push_back ((std::uint8_t) ((size >> shift) & 0x7f));
        append (tagBytes, body.data(), body.size());
        return tagBytes;
    }

    struct EncodeCase
    {
        const char* name;
        int channels;
        double rate;
        std::vector<const char*> options;
        bool exactLength; // the encoder's delay and padding are recorded
    };

    // Lets GoogleTest print a case by its name in failure messages.
    void PrintTo (const EncodeCase& c, std::ostream* os) { *os << c.name; }
}

//==============================================================================
class Mp3Encodings : public ::testing::TestWithParam<EncodeCase> {};

TEST_P (Mp3Encodings, DecodeToTheSourceLengthAndLevel)
{
    if (! haveLame())
        GTEST_SKIP() << "no MP3 encoder: install the Debian package 'lame' to run this case";

    const auto& c = GetParam();
    FixtureFolder folder;
    // Just over two seconds of audio, e.g. 101430 samples at 44100 Hz, so the length is not a
    // whole number of frames.
    const int length = (int) (c.rate * 2.3);
    const auto audio = makeSine (c.channels, length, c.rate, c.rate / 37.0, 0.5f);

    juce::StringArray options;
    for (auto* o : c.options)
        options.add (o);

    const auto mp3 = encode (folder, "tone.mp3", audio, c.rate, options);
    ASSERT_TRUE (mp3.existsAsFile());

    // The encoder's own decoder is the reference for the level.
    const auto decoded = folder.file ("decoded.wav");
    // A decode by lame itself is the level reference, which separates our decoder's error from the
    // encoder's loss.
    ASSERT_TRUE (run ({ "lame", "--quiet", "--decode", mp3.getFullPathName(), decoded.getFullPathName() }));

    const auto reader = open (mp3);
    ASSERT_NE (reader, nullptr);
    // Exact comparisons: the rate and channel count come straight from the stream header, not from
    // any estimate.
    EXPECT_EQ (reader->sampleRate, c.rate);
    EXPECT_EQ ((int) reader->numChannels, c.channels);

    // Cases with an info frame must give back exactly the source length; the one encoded with "-t"
    // may be off by up to 3456 samples.
    if (c.exactLength)
        EXPECT_EQ (reader->lengthInSamples, length);
    else // the decoder cannot know the encoder's delay: a few frames more
        EXPECT_NEAR ((double) reader->lengthInSamples, length, 3 * 1152);

    const auto item = measurePlaylistFile (mp3);
    const auto reference = measurePlaylistFile (decoded);
    // The measured duration has to agree with the reader's sample count, so the playlist figure
    // and playback cannot disagree.
    EXPECT_NEAR (item.durationSeconds, (double) reader->lengthInSamples / c.rate, 1.0e-9);
    EXPECT_NEAR (item.rmsDb, reference.rmsDb, 0.1);
    // A sine of peak 0.5 has an RMS of about 0.354, about -9.03 dB; the 1 dB tolerance covers what
    // the encoder itself changes.
    EXPECT_NEAR (item.rmsDb, 20.0 * std::log10 (0.5 / std::sqrt (2.0)), 1.0); // the encoder's own change

    const auto samples = readAll (*reader);
    EXPECT_TRUE (allFinite (samples));
    // The source peaks at 0.5; encoding may overshoot somewhat, but a peak of 0.7 or more points
    // to scaling or reconstruction gone wrong.
    EXPECT_LT (samples.getMagnitude (0, samples.getNumSamples()), 0.7f);
}

// Case names are cut down to letters and digits for GoogleTest, so "CBR 128 stereo 44100" becomes
// "CBR128stereo44100".
INSTANTIATE_TEST_SUITE_P (Lame, Mp3Encodings, ::testing::Values (
    EncodeCase { "CBR 128 stereo 44100", 2, 44100.0, { "-b", "128" }, true },
    EncodeCase { "CBR 32 mono 8000", 1, 8000.0, { "-b", "32", "-m", "m" }, true },
    EncodeCase { "CBR 64 stereo 16000", 2, 16000.0, { "-b", "64" }, true },
    EncodeCase { "VBR stereo 48000", 2, 48000.0, { "-V", "2" }, true },
    EncodeCase { "VBR mono 22050", 1, 22050.0, { "-V", "5", "-m", "m" }, true },
    EncodeCase { "VBR mono 11025", 1, 11025.0, { "-V", "6", "-m", "m" }, true },
    EncodeCase { "ABR joint stereo 32000", 2, 32000.0, { "--abr", "96", "-m", "j" }, true },
    EncodeCase { "VBR stereo 24000 with ID3v2", 2, 24000.0, { "-V", "4", "--add-id3v2", "--tt", "Title", "--ta", "Artist" }, true },
    EncodeCase { "CBR 12000 mono without an info frame", 1, 12000.0, { "-b", "24", "-m", "m", "-t" }, false }),
    [] (const auto& testCase) { return juce::String (testCase.param.name).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").toStdString(); });

//==============================================================================
TEST (Mp3Decoding, ALargePictureInTheTagChangesNothingOfTheAudio)
{
    if (! haveLame())
        GTEST_SKIP() << "no MP3 encoder: install the Debian package 'lame' to run this case";

    FixtureFolder folder;
    // A one-second stereo tone at 160 kbit/s is the untagged reference.
    const auto plain = encode (folder, "plain.mp3", makeSine (2, 44100, 44100.0, 1000.0), 44100.0, { "-b", "160" });
    ASSERT_TRUE (plain.existsAsFile());

    // Larger than the window searched for the first frame: the tag is skipped
    // by its size, not searched through.
    auto bytes = id3WithPicture (600 * 1024);
    const auto audioBytes = read (plain);
    // The tag goes in front of the untouched encoded bytes, so the two files differ only by the
    // tag.
    bytes.insert (bytes.end(), audioBytes.begin(), audioBytes.end());
    const auto tagged = write (folder.file ("tagged.mp3"), bytes);

    const auto a = open (plain);
    const auto b = open (tagged);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    // The plain file must decode to exactly one second before the tagged one is compared with it.
    EXPECT_EQ (a->lengthInSamples, 44100);
    EXPECT_EQ (b->lengthInSamples, a->lengthInSamples);

    const auto x = readAll (*a);
    const auto y = readAll (*b);
    // Compared byte for byte rather than with a tolerance: skipping a tag must not change a single
    // sample.
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (x.getReadPointer (c), y.getReadPointer (c), sizeof (float) * 44100), 0);
}

TEST (Mp3Decoding, SeeksLandOnTheSampleAskedFor)
{
    if (! haveLame())
        GTEST_SKIP() << "no MP3 encoder: install the Debian package 'lame' to run this case";

    // A pure tone at a variable rate is coded in the smallest frames, where a
    // frame's data can begin many frames back.
    FixtureFolder folder;
    // Three seconds of stereo, 132300 samples per channel.
    const auto mp3 = encode (folder, "seek.mp3", makeSine (2, 3 * 44100, 44100.0, 321.0), 44100.0, { "-V", "3" });
    const auto reader = open (mp3);
    ASSERT_NE (reader, nullptr);
    // A straight read from the start is the reference every seek is checked against.
    const auto whole = readAll (*reader);

    // Backwards, forwards and across the end, as a transport asks.
    for (const auto start : { 100000, 5, 70001, 3 * 44100 - 300 })
    {
        SCOPED_TRACE (start);
        juce::AudioBuffer<float> part (2, 1000);
        reader->read (&part, 0, 1000, start, true, true);
        // For a start of 132000 this gives 300 samples to compare; for the others all 1000.
        const auto inside = std::min (1000, 3 * 44100 - start);

        for (int c = 0; c < 2; ++c)
        {
            float worst = 0.0f;
            for (int i = 0; i < inside; ++i)
                worst = std::max (worst, std::abs (part.getSample (c, i) - whole.getSample (c, start + i)));
            // An exact match is required: a seek that starts decoding from the wrong frame or
            // without its reservoir shows up as any difference at all.
            EXPECT_EQ (worst, 0.0f);
            // The part past the end must be silent; for the first three starts this range is
            // empty.
            EXPECT_EQ (part.getMagnitude (c, inside, 1000 - inside), 0.0f);
        }
    }
}

//==============================================================================
// Damaged frames inside a real stream: the decoder skips or conceals them,
// never reads outside its tables, and never plays anything not finite.
TEST (Mp3Decoding, DamagedFrameHeadersInsideAStreamDecodeSafely)
{
    if (! haveLame())
        GTEST_SKIP() << "no MP3 encoder: install the Debian package 'lame' to run this case";

    FixtureFolder folder;
    const auto source = encode (folder, "source.mp3", makeSine (2, 2 * 44100, 44100.0, 700.0), 44100.0, { "-b", "128", "-m", "j" });
    ASSERT_TRUE (source.existsAsFile());

    for (const auto& damage : frameHeaderDamages())
    {
        SCOPED_TRACE (damage.name);
        auto bytes = read (source);
        // Every damage in the shared list is applied to a fresh copy of the source bytes, so the
        // damages never build on each other.
        forEachLaterMpegFrame (bytes, damage.apply);
        const auto file = write (folder.file ("damaged.mp3"), bytes);

        const auto item = measurePlaylistFile (file);
        EXPECT_TRUE (std::isfinite (item.rmsDb) && std::isfinite (item.crestFactor) && std::isfinite (item.durationSeconds));

        // A reader may refuse the damaged file; only a reader that opens has to give finite
        // samples.
        if (const auto reader = open (file))
        {
            EXPECT_TRUE (allFinite (readAll (*reader)));
        }

        ZorvaQuellitAudioProcessor processor (juce::StringArray {});
        // Played at 48000 Hz from a 44100 Hz file, so the resampling path also gets the damaged
        // data.
        processor.prepareToPlay (48000.0, 512);
        processor.loadFile (file);
        processor.transportSource.start();

        // 200 blocks of 512 samples are 102400 samples, about 2.13 seconds at 48000 Hz, longer
        // than the two-second source; the loop stops earlier once the transport stops.
        for (int block = 0; block < 200 && processor.transportSource.isPlaying(); ++block)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            buffer.clear();
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
            // An ASSERT here ends the whole test, so later damages are not tried once a block is
            // not finite.
            ASSERT_TRUE (allFinite (buffer)) << "block " << block;
        }
    }
}
