/*
 * Tests the processor as a host sees it: its name, buses and layout rule, its programs and state,
 * and the editor and factory. It also checks what processBlock does to audio. The audio tests fill
 * a buffer with fillDistinct, keep a copy, run one processBlock, and then compare both the output
 * and the frames popped from analysisFifo against that copy. Most tests use PreparedProcessor,
 * which configures and prepares a processor at 48 kHz. AnyLayoutProcessor lifts the layout rule so
 * that the tests can arrange fewer inputs than outputs.
 */
#include "AudioFixtures.h"

#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#if JUCE_INTEL
 #include <xmmintrin.h>
#endif
#include <memory>
#include <vector>

namespace
{
    using Set = juce::AudioChannelSet;

    // Channel counts, 0 for a disabled bus; the sets are made when needed because
    // statics holding them outlive the framework's leak detector.
    juce::AudioProcessor::BusesLayout makeLayout (const std::vector<int>& inputs, const std::vector<int>& outputs)
    {
        // canonicalChannelSet gives a disabled set for 0, mono for 1 and stereo for 2. So {0} adds
        // one disabled bus, while {} adds no bus at all.
        juce::AudioProcessor::BusesLayout layout;
        for (int n : inputs)
            layout.inputBuses.add (Set::canonicalChannelSet (n));
        for (int n : outputs)
            layout.outputBuses.add (Set::canonicalChannelSet (n));
        return layout;
    }

    void fillDistinct (juce::AudioBuffer<float>& buffer)
    {
        // The channel number shifts both the phase and a small offset, so the channels differ at
        // almost every sample. At sample 0, channel 0 is 0 and channel 1 is about 0.9·sin 1 +
        // 0.001 ≈ 0.758. No value exceeds about 0.902.
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, std::sin (0.01f * (float) i + (float) c) * 0.9f + 0.001f * (float) c);
    }

    struct PreparedProcessor
    {
        explicit PreparedProcessor (int numChannels = 2, int blockSize = 512)
        {
            // Inputs and outputs are given the same channel count, the only kind of layout the
            // rule accepts.
            processor.setPlayConfigDetails (numChannels, numChannels, 48000.0, blockSize);
            processor.prepareToPlay (48000.0, blockSize);
        }

        ZorvaQuellitAudioProcessor processor;
    };
}

TEST (ProcessorIdentity, ReportsWhatAHostAsks)
{
    ZorvaQuellitAudioProcessor p;
    EXPECT_EQ (p.getName(), "ZorvaQuellit");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());

    // These are ASSERTs so that the getBus calls below are never made on a missing bus.
    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (true, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_EQ (p.getBus (false, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_TRUE (p.getBus (true, 0)->isEnabled());
    EXPECT_TRUE (p.getBus (false, 0)->isEnabled());
    EXPECT_TRUE (p.getParameters().isEmpty());
}

TEST (ProcessorIdentity, StartsWithEverythingEmpty)
{
    ZorvaQuellitAudioProcessor p;
    // An empty std::function converts to false, so both callbacks start unset.
    EXPECT_FALSE (p.onPlaylistChanged);
    EXPECT_FALSE (p.onCurrentItemChanged);
    EXPECT_EQ (p.analysisFifo.fifoNumReady.load(), 0);
    EXPECT_EQ (p.readerSource, nullptr);
    EXPECT_FALSE (p.transportSource.isPlaying());
    EXPECT_EQ (p.currentFileName, "");
    EXPECT_FALSE (p.fileLoaded.load());
    EXPECT_FALSE (p.playFromFile.load());
    EXPECT_FALSE (p.dawSyncEnabled.load());
    EXPECT_EQ (p.currentItemIndex, -1);
    // Asserted first because the next two lines dereference it.
    ASSERT_NE (p.metadataAnalyzer, nullptr);
    EXPECT_EQ (p.metadataAnalyzer->getThreadName(), "PlaylistMetadataAnalyzer");
    EXPECT_FALSE (p.metadataAnalyzer->isThreadRunning());
}

TEST (ProcessorIdentity, OpensFilesOfEveryBasicFormat)
{
    ZorvaQuellitAudioProcessor p;
    juce::StringArray names;
    for (auto* format : p.formatManager)
        names.add (format->getFormatName());

    for (auto* expected : { "WAV file", "AIFF file", "FLAC file", "Ogg-Vorbis file", "MP3 file" })
        EXPECT_TRUE (names.contains (expected)) << expected << " in " << names.joinIntoString (", ");

    // FLAC and MP3 come once more at the end.
    ASSERT_GE (names.size(), 2);
    // startsWith is used so that these last two names only have to begin with the format's name.
    EXPECT_TRUE (names[names.size() - 2].startsWith ("FLAC file")) << names[names.size() - 2];
    EXPECT_TRUE (names[names.size() - 1].startsWith ("MP3 file")) << names[names.size() - 1];
}

struct LayoutCase
{
    const char* name;
    std::vector<int> inputs, outputs;
    bool accepted;
};

void PrintTo (const LayoutCase& c, std::ostream* os) { *os << c.name; }

class ProcessorLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P (ProcessorLayouts, FollowsTheLayoutRule)
{
    ZorvaQuellitAudioProcessor p;
    const auto& c = GetParam();
    EXPECT_EQ (p.checkBusesLayoutSupported (makeLayout (c.inputs, c.outputs)), c.accepted) << c.name;
}

// The rule accepts only matching mono or stereo buses. The name generator keeps only lowercase
// letters and digits, because gtest parameter names may not contain spaces or punctuation. For
// example, "5.1 in and out" becomes "51inandout".
INSTANTIATE_TEST_SUITE_P (Table, ProcessorLayouts, ::testing::Values (
    LayoutCase { "stereo in, stereo out", { 2 }, { 2 }, true },
    LayoutCase { "mono in, mono out", { 1 }, { 1 }, true },
    LayoutCase { "mono in, stereo out", { 1 }, { 2 }, false },
    LayoutCase { "stereo in, mono out", { 2 }, { 1 }, false },
    LayoutCase { "no input, stereo out", {}, { 2 }, false },
    LayoutCase { "disabled input, stereo out", { 0 }, { 2 }, false },
    LayoutCase { "three in and out", { 3 }, { 3 }, false },
    LayoutCase { "5.1 in and out", { 6 }, { 6 }, false },
    LayoutCase { "stereo in, disabled out", { 2 }, { 0 }, false }),
    [] (const auto& testCase) { return juce::String (testCase.param.name).retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789").toStdString(); });

TEST (ProcessorPrograms, OneNamelessProgramThatNeverChanges)
{
    ZorvaQuellitAudioProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 1);
    // The loop includes indices out of range on both sides. Renaming and switching have no effect
    // on any of them.
    for (int index : { 0, 1, -1, 1000 })
    {
        p.setCurrentProgram (index);
        p.changeProgramName (index, "renamed");
        EXPECT_EQ (p.getProgramName (index), "") << index;
        EXPECT_EQ (p.getCurrentProgram(), 0) << index;
    }
}

TEST (ProcessorState, SavesNothingAndIgnoresWhatItIsGiven)
{
    ZorvaQuellitAudioProcessor p;

    juce::MemoryBlock empty;
    p.getStateInformation (empty);
    EXPECT_EQ (empty.getSize(), 0u);

    // A block that already holds data is left untouched.
    const char existing[] = "keep me";
    // sizeof counts the terminating null, so the block holds 8 bytes.
    juce::MemoryBlock block (existing, sizeof (existing));
    p.getStateInformation (block);
    EXPECT_EQ (block, juce::MemoryBlock (existing, sizeof (existing)));

    // The fixed seed makes the 4096 bytes of noise the same on every run.
    juce::Random random (42);
    std::vector<char> noise (4096);
    for (auto& b : noise)
        b = (char) random.nextInt (256);
    p.setStateInformation (noise.data(), (int) noise.size());
    // A null pointer with size 0 is passed as well, and the state must still be as it started.
    p.setStateInformation (nullptr, 0);

    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_FALSE (p.fileLoaded.load());
    EXPECT_EQ (p.currentItemIndex, -1);
    juce::MemoryBlock after;
    p.getStateInformation (after);
    EXPECT_EQ (after.getSize(), 0u);
}

TEST (ProcessorAudio, StereoInputPassesThroughAndFillsTheFifoInOrder)
{
    PreparedProcessor pp;
    juce::AudioBuffer<float> block (2, 512);
    fillDistinct (block);
    juce::AudioBuffer<float> original (block);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);

    pp.processor.processBlock (block, midi);

    // Stereo in, stereo out: the block must leave processBlock bit-for-bit unchanged.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (block.getSample (c, i), original.getSample (c, i)) << c << "/" << i;

    // The note-on at sample 3 is left in the MIDI buffer.
    EXPECT_EQ (midi.getNumEvents(), 1);

    // One pushed frame per sample, as (left, right) pairs, in the order the samples appear in the
    // block.
    const auto frames = popAll (pp.processor.analysisFifo);
    ASSERT_EQ (frames.size(), 512u);
    for (int i = 0; i < 512; ++i)
    {
        EXPECT_EQ (frames[(size_t) i].first, original.getSample (0, i));
        EXPECT_EQ (frames[(size_t) i].second, original.getSample (1, i));
    }
}

TEST (ProcessorAudio, MonoBlockPushesItsSampleAsBothSides)
{
    PreparedProcessor pp (1, 256);
    ASSERT_EQ (pp.processor.getTotalNumInputChannels(), 1);
    juce::AudioBuffer<float> block (1, 256);
    fillDistinct (block);
    juce::AudioBuffer<float> original (block);
    juce::MidiBuffer midi;

    pp.processor.processBlock (block, midi);

    const auto frames = popAll (pp.processor.analysisFifo);
    ASSERT_EQ (frames.size(), 256u);
    for (int i = 0; i < 256; ++i)
    {
        EXPECT_EQ (block.getSample (0, i), original.getSample (0, i));
        // With one channel, each frame carries that channel's sample on both sides.
        EXPECT_EQ (frames[(size_t) i].first, original.getSample (0, i));
        EXPECT_EQ (frames[(size_t) i].second, original.getSample (0, i));
    }
}

TEST (ProcessorAudio, EmptyBlockPushesNothing)
{
    PreparedProcessor pp;
    juce::MidiBuffer midi;

    // Neither a block of zero samples nor one of zero channels pushes a frame.
    juce::AudioBuffer<float> noSamples (2, 0);
    pp.processor.processBlock (noSamples, midi);
    EXPECT_EQ (pp.processor.analysisFifo.fifoNumReady.load(), 0);

    juce::AudioBuffer<float> noChannels (0, 0);
    pp.processor.processBlock (noChannels, midi);
    EXPECT_EQ (pp.processor.analysisFifo.fifoNumReady.load(), 0);
}

// Our layout rule never lets inputs and outputs differ, but a host may still
// call with fewer inputs than outputs; this subclass lets the test arrange it.
struct AnyLayoutProcessor : ZorvaQuellitAudioProcessor
{
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
};

TEST (ProcessorAudio, OutputsWithoutInputAreSilenced)
{
    for (int inputs : { 1, 0 })
    {
        AnyLayoutProcessor p;
        // Stereo output stays; the input bus becomes mono for the first run and disabled for the
        // second.
        ASSERT_TRUE (p.setChannelLayoutOfBus (true, 0, inputs == 1 ? Set::mono() : Set::disabled()));
        ASSERT_EQ (p.getTotalNumInputChannels(), inputs);
        ASSERT_EQ (p.getTotalNumOutputChannels(), 2);
        p.prepareToPlay (48000.0, 128);

        juce::AudioBuffer<float> block (2, 128);
        fillDistinct (block);
        juce::AudioBuffer<float> original (block);
        juce::MidiBuffer midi;
        p.processBlock (block, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 128; ++i)
                ASSERT_EQ (block.getSample (c, i), c < inputs ? original.getSample (c, i) : 0.0f) << inputs << ": " << c << "/" << i;

        const auto frames = popAll (p.analysisFifo);
        ASSERT_EQ (frames.size(), 128u);
        // The fifo receives the block after the silencing: the right side is 0 in both runs, and
        // the left side is the input sample only when there is an input.
        EXPECT_EQ (frames[5].first, inputs == 1 ? original.getSample (0, 5) : 0.0f);
        EXPECT_EQ (frames[5].second, 0.0f);
    }
}

TEST (ProcessorAudio, PrepareToPlayEmptiesTheRingAndReleaseKeepsIt)
{
    PreparedProcessor pp;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, 512);
    fillDistinct (block);

    // 200 blocks of 512 samples are 102400 frames, more than the ring holds. fifoNumReady stays
    // capped at 65536.
    for (int i = 0; i < 200; ++i)
        pp.processor.processBlock (block, midi); // overflows the ring

    pp.processor.releaseResources();
    EXPECT_EQ (pp.processor.analysisFifo.fifoNumReady.load(), 65536);

    // Preparing again, even at a new rate and block size, resets the count and both indices to 0,
    // so nothing can be popped.
    pp.processor.prepareToPlay (44100.0, 256);
    auto& fifo = pp.processor.analysisFifo;
    EXPECT_EQ (fifo.fifoNumReady.load(), 0);
    EXPECT_EQ (fifo.fifoWriteIndex.load(), 0);
    EXPECT_EQ (fifo.fifoReadIndex.load(), 0);
    float l, r;
    EXPECT_FALSE (fifo.popFrame (l, r));
}

TEST (ProcessorAudio, DenormalInputPassesUnchangedAndTheCallersFloatModeIsRestored)
{
    PreparedProcessor pp;
    juce::AudioBuffer<float> block (2, 4);
    // Three times the smallest subnormal is still a subnormal. Flushing it to zero would make the
    // comparisons below fail.
    const float tiny = std::numeric_limits<float>::denorm_min() * 3.0f;
    block.clear();
    block.setSample (0, 1, tiny);
    block.setSample (1, 2, -tiny);
    juce::MidiBuffer midi;

   #if JUCE_INTEL
    // MXCSR holds the SSE flush-to-zero and denormals-are-zero bits, so an equal value after the
    // call shows the caller's mode was restored.
    const auto modeBefore = _mm_getcsr();
   #endif
    pp.processor.processBlock (block, midi);
   #if JUCE_INTEL
    EXPECT_EQ (_mm_getcsr(), modeBefore);
   #endif

    EXPECT_EQ (block.getSample (0, 1), tiny);
    EXPECT_EQ (block.getSample (1, 2), -tiny);
}

TEST (ProcessorEditor, CreatesAnEditorOfTheStartingSize)
{
    ZorvaQuellitAudioProcessor p;
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 950);
    EXPECT_EQ (editor->getHeight(), 800);
    // The editor is bound to the processor that created it.
    EXPECT_EQ (&editor->processor, &p);
}

TEST (ProcessorFactory, MakesANewProcessorEachTime)
{
    std::unique_ptr<juce::AudioProcessor> a (createPluginFilter());
    std::unique_ptr<juce::AudioProcessor> b (createPluginFilter());
    ASSERT_NE (dynamic_cast<ZorvaQuellitAudioProcessor*> (a.get()), nullptr);
    ASSERT_NE (dynamic_cast<ZorvaQuellitAudioProcessor*> (b.get()), nullptr);
    // Two calls return two distinct processors.
    EXPECT_NE (a.get(), b.get());
}
