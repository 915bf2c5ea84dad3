/*
 * Checks that FLAC files whose stream description gives a total of 0 samples are measured, loaded,
 * played and seeked with their true length. Each test builds its file from the framework's encoder
 * with the total zeroed, possibly cut mid-frame, padded with zeros or followed by tags, or from an
 * external encoder writing to its standard output. Results are compared with a reader of the same
 * audio whose total is stored, with the playlist measurement and with a processor in a test rig.
 * In the rig, loadFile must come before fileLoaded is checked, and transportSource.start before
 * playToEnd.
 */
#include "FlacFixtures.h"
#include "engine/PlaybackRig.h"
#include "engine/PlaylistFixtures.h"

#include "engine/formats/AudioFormats.h"
#include "engine/formats/FlacFrames.h"
#include "engine/PlaylistMeasurement.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
    // Registers the playback formats and opens through the program's checked opener; the tests
    // treat a null result as a failure to open.
    std::unique_ptr<juce::AudioFormatReader> open (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        registerPlaybackFormats (formats);
        return openCheckedReader (formats, file);
    }

    // Reads count samples from start into a new buffer with as many channels as the reader, using
    // both its left and right channels.
    juce::AudioBuffer<float> readRange (juce::AudioFormatReader& reader, juce::int64 start, int count)
    {
        juce::AudioBuffer<float> audio ((int) reader.numChannels, count);
        reader.read (&audio, 0, count, start, true, true);
        return audio;
    }

    // One file shape per case; PrintTo gives its name to test output.
    struct LengthCase
    {
        const char* name;
        int channels, bits;
        double rate;
        bool cut; // in the middle of a frame, about halfway through the file
    };

    void PrintTo (const LengthCase& c, std::ostream* os) { *os << c.name; }
}

class FlacOfUnknownLength : public ::testing::TestWithParam<LengthCase> {};

// An encoder writing to a pipe cannot go back to fill in the total of
// samples. Such a file is measured and played as long as it is; cut short,
// as long as its whole frames.
TEST_P (FlacOfUnknownLength, IsMeasuredAndPlayedWithItsTrueLength)
{
    const auto& c = GetParam();
    // The extra 1234 samples keep the length off a multiple of 4096: at 44100 Hz, 265834 samples
    // are 64 whole blocks and 3690 more, 65 frames in all.
    const auto numSamples = (int) (6 * c.rate) + 1234;
    FixtureFolder folder;
    const auto audio = makeSine (c.channels, numSamples, c.rate, 997.0);
    const auto stored = flacfixtures::write (folder, "stored.flac", audio, c.rate, c.bits, false);
    ASSERT_TRUE (stored.existsAsFile());

    auto bytes = crafted::read (stored);
    // The framework's encoder writes the true total, so this file can serve as the reference.
    ASSERT_EQ (flacfixtures::storedLength (bytes), numSamples);
    auto expectedLength = (juce::int64) numSamples;

    if (c.cut)
    {
        // The framework's encoder writes blocks of 4096 samples.
        const auto frames = crafted::flacFrameOffsets (bytes);
        // Cutting halfway between the starts of frame k and frame k+1 leaves frames 0 to k-1
        // whole. With 65 frames, k is 32 and 131072 samples are expected.
        const auto k = frames.size() / 2;
        // More than 20 frames also guarantees that frames[k + 1] exists.
        ASSERT_GT (frames.size(), 20u);
        bytes.resize ((frames[k] + frames[k + 1]) / 2);
        expectedLength = (juce::int64) k * 4096;
    }

    // This copy keeps its stored total. Cut, it claims more samples than it holds; uncut, it
    // equals the reference. forgetLength must come after this write, because it changes bytes in
    // place.
    const auto storedCut = crafted::write (folder.file ("stored-cut.flac"), bytes);
    flacfixtures::forgetLength (bytes);
    const auto unknown = crafted::write (folder.file ("unknown.flac"), bytes);

    const auto reference = open (stored);
    ASSERT_NE (reference, nullptr);

    // Both files must yield expectedLength: one because it has no total, the other because its
    // total overstates it.
    for (const auto& file : { unknown, storedCut })
    {
        SCOPED_TRACE (file.getFileName());

        const auto item = measurePlaylistFile (file);
        EXPECT_DOUBLE_EQ (item.durationSeconds, (double) expectedLength / c.rate);
        EXPECT_EQ (item.sampleRate, c.rate);
        EXPECT_EQ (item.isStereo, c.channels > 1);
        // The level expected of a sine peaking at 0.5, 0.5/√2, about -9.03 dB.
        EXPECT_NEAR (item.rmsDb, 20.0 * std::log10 (0.5 / std::sqrt (2.0)), 0.01);

        Rig rig (c.rate, 512);
        auto& p = rig.processor;
        p.loadFile (file);
        ASSERT_TRUE (p.fileLoaded.load());
        // The reported length must be the counted one, neither 0 nor the stored total of a cut
        // file.
        EXPECT_EQ (p.readerSource->getTotalLength(), expectedLength);

        // Every sample plays, as the whole file with its length decodes it.
        p.transportSource.start();
        // The played buffer may run past the audio, so only a lower bound is checked.
        const auto played = rig.playToEnd();
        ASSERT_GE (played.getNumSamples(), expectedLength);
        const auto wanted = readRange (*reference, 0, (int) expectedLength);

        // The rig's output has two channels; a mono file's only channel is compared with both.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < (int) expectedLength; ++i)
                ASSERT_EQ (played.getSample (ch, i), wanted.getSample (c.channels > 1 ? ch : 0, i)) << ch << "/" << i;
    }

    // Seeks either way land where they do in the whole file.
    const auto reader = open (unknown);
    ASSERT_NE (reader, nullptr);

    // Starts near the end, near the beginning, in the middle and at 0, so seeks go both forward
    // and back. Each 600-sample read stays inside the first expectedLength samples, which a cut
    // file shares with the reference.
    for (const auto start : { expectedLength - 700, (juce::int64) 5000, expectedLength / 2 + 17, (juce::int64) 0 })
    {
        const auto a = readRange (*reader, start, 600), b = readRange (*reference, start, 600);

        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < 600; ++i)
                ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << start << ": " << ch << "/" << i;
    }
}

// NamedCase turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P (Files, FlacOfUnknownLength, ::testing::Values (
    LengthCase { "16-bit stereo", 2, 16, 44100.0, false },
    LengthCase { "24-bit stereo", 2, 24, 48000.0, false },
    LengthCase { "16-bit mono", 1, 16, 48000.0, false },
    LengthCase { "24-bit mono", 1, 24, 44100.0, false },
    LengthCase { "16-bit stereo cut short", 2, 16, 44100.0, true },
    LengthCase { "24-bit mono cut short", 1, 24, 48000.0, true }),
    NamedCase{});

// As the program takes it in: imported, selected and measured in the background.
TEST (FlacOfUnknownLengthConcurrency, AnImportedFileIsListedAndLoadedWithItsLength)
{
    FixtureFolder folder;
    // 144077 stereo samples at 48 kHz, written with the total forgotten.
    const auto file = flacfixtures::write (folder, "piped.flac", makeSine (2, 48000 * 3 + 77, 48000.0, 1000.0), 48000.0, 16, true);
    ASSERT_TRUE (file.existsAsFile());

    ZorvaQuellitAudioProcessor processor (juce::StringArray {});
    processor.prepareToPlay (48000.0, 512);
    processor.importFiles ({ file.getFullPathName() });
    // importFiles measures in the background; the checks below need that to have finished.
    ASSERT_TRUE (playlistfixtures::waitUntilMeasured (processor));

    // Importing also loads the file, and its reader must have the counted length.
    ASSERT_TRUE (processor.fileLoaded.load());
    EXPECT_EQ (processor.readerSource->getTotalLength(), 48000 * 3 + 77);

    const auto items = playlistfixtures::copyPlaylist (processor);
    ASSERT_EQ (items.size(), 1u);
    EXPECT_DOUBLE_EQ (items[0].durationSeconds, (48000 * 3 + 77) / 48000.0);
    EXPECT_EQ (items[0].sampleRate, 48000.0);
    EXPECT_TRUE (items[0].isStereo);
    EXPECT_NEAR (items[0].rmsDb, 20.0 * std::log10 (0.5 / std::sqrt (2.0)), 0.01);
}

// The same sound through a pipe and into a file, by an encoder of its own.
TEST (FlacOfUnknownLength, AnEncodersPipedOutputMeasuresAsItsFileDoes)
{
    // Without the external encoder, no piped file can be made, so the test is skipped.
    if (! FixtureFolder::commandExists ("sox"))
        GTEST_SKIP() << "sox is not installed (Debian package: sox); no piped FLAC can be made";

    FixtureFolder folder;
    // The output "-" sends the FLAC to standard output, where the encoder cannot go back to write
    // the total. The second run makes an ordinary file from the same synthesis.
    const auto piped = flacfixtures::writeOutputOf (folder.file ("piped.flac"),
        { "sox", "-D", "-n", "-r", "48000", "-c", "2", "-b", "16", "-t", "flac", "-", "synth", "5", "sine", "1000", "vol", "0.5" });
    const auto direct = folder.file ("direct.flac");
    juce::ChildProcess sox;
    ASSERT_TRUE (sox.start (juce::StringArray { "sox", "-D", "-n", "-r", "48000", "-c", "2", "-b", "16", direct.getFullPathName(),
                                                "synth", "5", "sine", "1000", "vol", "0.5" }));
    ASSERT_TRUE (sox.waitForProcessToFinish (60000));
    ASSERT_TRUE (piped.existsAsFile() && direct.existsAsFile());
    // Without a zero total, this test would not exercise the unknown-length path.
    ASSERT_EQ (flacfixtures::storedLength (crafted::read (piped)), 0) << "the encoder knew the length after all";

    const auto item = measurePlaylistFile (piped);
    const auto reference = measurePlaylistFile (direct);
    EXPECT_DOUBLE_EQ (item.durationSeconds, 5.0);
    EXPECT_EQ (item.sampleRate, 48000.0);
    EXPECT_TRUE (item.isStereo);
    // Exact equality holds only if both files decode to the same samples.
    EXPECT_EQ (item.rmsDb, reference.rmsDb);
    EXPECT_EQ (item.crestFactor, reference.crestFactor);

    Rig rig (48000.0, 512);
    rig.processor.loadFile (piped);
    ASSERT_TRUE (rig.processor.fileLoaded.load());
    EXPECT_DOUBLE_EQ (rig.processor.transportSource.getLengthInSeconds(), 5.0);
}

// Where the last frame tells the length, nothing is counted by decoding: a
// file far longer than what the message thread may decode still opens there.
TEST (FlacOfUnknownLength, ALongFileOpensWithoutBeingDecodedToItsEnd)
{
    FixtureFolder folder;
    const auto numSamples = 44100 * 12;
    const auto file = flacfixtures::write (folder, "noise.flac", flacfixtures::makeNoise (2, numSamples), 44100.0, 16, true);
    // At over four times the bounded count's byte limit, counting by decoding would stop early, so
    // the length must come from the last frame. Noise keeps the file from compressing small.
    ASSERT_GT (file.getSize(), 4 * FlacLengthCount::bounded().maxBytes);

    Rig rig (44100.0, 512);
    rig.processor.loadFile (file);
    ASSERT_TRUE (rig.processor.fileLoaded.load());
    EXPECT_EQ (rig.processor.readerSource->getTotalLength(), numSamples);
}

// Behind its last frame, more than the end is searched for: only decoding
// tells where the frames end. That is done to the end in the background, on
// the message thread only as far as finding the end of any file takes, and a
// stop request ends it.
TEST (FlacOfUnknownLength, WhereOnlyDecodingTellsTheCountIsBoundedAndStoppable)
{
    FixtureFolder folder;
    auto bytes = crafted::read (flacfixtures::write (folder, "noise.source.flac", flacfixtures::makeNoise (2, 44100 * 3),
                                                     44100.0, 16, true));
    // Zeros longer than the tail window leave no frame within reach of the end, so only decoding
    // can tell the count.
    bytes.resize (bytes.size() + (size_t) flacframes::tailWindow + 4096, 0);
    const auto file = crafted::write (folder.file ("noise.flac"), bytes);

    // The background measurement decodes to the end and finds all 3 seconds.
    EXPECT_DOUBLE_EQ (measurePlaylistFile (file).durationSeconds, 3.0);

    Rig rig (44100.0, 512);
    rig.processor.loadFile (file);
    // Loading gives up, since it may decode only a bounded amount.
    EXPECT_FALSE (rig.processor.fileLoaded.load());

    int asked = 0;
    // The callback says stop on its third call. Exactly three calls show the count ends at once,
    // leaving a zeroed result.
    const auto stopped = measurePlaylistFile (file, [&asked] { return ++asked >= 3; });
    EXPECT_EQ (asked, 3) << "the count went on after the stop request";
    EXPECT_EQ (stopped.durationSeconds, 0.0);
    EXPECT_EQ (stopped.sampleRate, 0.0);
}

// Tags behind the audio are not frames, and the last frame ends where they begin.
TEST (FlacOfUnknownLength, TagsBehindTheAudioAreNotPartOfIt)
{
    FixtureFolder folder;
    const auto numSamples = 44100 * 2 + 300;
    const auto source = crafted::read (flacfixtures::write (folder, "tone.source.flac", makeSine (2, numSamples, 44100.0, 441.0),
                                                            44100.0, 16, true));

    // An ID3v1 tag is 128 bytes beginning "TAG".
    crafted::Bytes id3v1 { 'T', 'A', 'G' };
    id3v1.resize (128, 'x');

    // Builds an APE tag holding one item: value length 5, flags 0, then the key "Title", its
    // terminating zero and the value "tone", 11 bytes in all.
    auto apeTag = [] (bool withHeader)
    {
        crafted::Bytes items;
        crafted::le32 (items, 5);
        crafted::le32 (items, 0);
        crafted::append (items, "Title\0tone", 11);

        // A 32-byte header or footer: "APETAGEX", version 2000, size, item count 1, flags, and 8
        // zero bytes. Flag bit 31 marks a tag that has a header, and bit 29 marks this block as
        // the header.
        auto frame = [&items] (bool isHeader, bool hasHeader)
        {
            crafted::Bytes b;
            crafted::tag (b, "APET");
            crafted::tag (b, "AGEX");
            crafted::le32 (b, 2000);
            // The size counts the items and the footer, but not the header.
            crafted::le32 (b, (std::uint32_t) items.size() + 32);
            crafted::le32 (b, 1);
            crafted::le32 (b, (hasHeader ? 0x80000000u : 0u) | (isHeader ? 0x20000000u : 0u));
            b.resize (b.size() + 8, 0);
            return b;
        };

        crafted::Bytes tag;
        if (withHeader)
            tag = frame (true, true);
        crafted::append (tag, items.data(), items.size());
        const auto footer = frame (false, withHeader);
        crafted::append (tag, footer.data(), footer.size());
        return tag;
    };

    // In the last case, the APE tag comes before the ID3v1 tag at the file's end.
    const struct { const char* name; std::vector<crafted::Bytes> tags; } cases[] {
        { "an ID3v1 tag", { id3v1 } },
        { "an APE tag", { apeTag (false) } },
        { "an APE tag with its header", { apeTag (true) } },
        { "an APE tag, then an ID3v1 tag", { apeTag (true), id3v1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto bytes = source;
        for (const auto& tag : c.tags)
            crafted::append (bytes, tag.data(), tag.size());

        const auto file = crafted::write (folder.file ("tagged.flac"), bytes);
        const auto reader = open (file);
        ASSERT_NE (reader, nullptr);
        // The length must be the audio's alone, so no tag byte may be counted into the last frame.
        EXPECT_EQ (reader->lengthInSamples, numSamples);
    }
}
