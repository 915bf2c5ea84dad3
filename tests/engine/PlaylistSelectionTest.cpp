/*
 * Tests how the processor picks its current playlist item: on the first import, from the command
 * line, on an explicit selectItem, and when stepping with selectNextItem and selectPreviousItem.
 * Each test checks currentItemIndex, currentFileName, fileLoaded and the transport's playing state
 * and position. It then checks the current-item notifications counted by CallbackLog. The counts
 * are read only after drainMessages, because the callbacks are posted to the message thread rather
 * than called directly. Most tests build the ThreeItems fixture, whose log is reset once the
 * analyser has measured all three files, so each test sees only what its own selections post.
 */
#include "PlaylistFixtures.h"

#include <gtest/gtest.h>

#include <limits>

using namespace playlistfixtures;

// The analyser thread runs in all of these, so they are threaded tests.

namespace
{
    // Three one-second WAV files, imported in the order a, b, c.
    struct ThreeItems
    {
        ThreeItems()
        {
            for (auto name : { "a.wav", "b.wav", "c.wav" })
                files.push_back (folder.writeConstant (name, 0.5f, 2, 44100));

            // The processor is prepared at 44100 Hz with 512-sample blocks before the import, so
            // that render can push blocks through the transport straight away.
            processor.setPlayConfigDetails (2, 2, 44100.0, 512);
            processor.prepareToPlay (44100.0, 512);
            processor.importFiles ({ files[0].getFullPathName(), files[1].getFullPathName(), files[2].getFullPathName() });

            // From here on only the selections post anything.
            waitUntilMeasured (processor);
            // Clears the counts gathered by the import and the analyser, so that later
            // expectations count only selections.
            log.reset();
        }

        // Some audio through the transport, so that a position is not 0 by chance.
        void render (int blocks = 20)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;

            // With the default 20 blocks of 512 samples at 44100 Hz, the transport advances 10240
            // samples, about 0.23 s, which moves it well off 0 and stays inside a one-second file.
            for (int i = 0; i < blocks; ++i)
                processor.processBlock (buffer, midi);
        }

        // Members are built in declaration order: the folder exists before files are written into
        // it, and log is made from a processor that is already constructed. They are destroyed in
        // reverse order, so the processor goes before the folder that holds its files.
        TempFolder folder;
        std::vector<juce::File> files;
        ZorvaQuellitAudioProcessor processor { juce::StringArray {} };
        CallbackLog log { processor };
    };
}

TEST (PlaylistSelectionConcurrency, TheFirstImportMakesItemZeroCurrentLoadedAndStopped)
{
    TempFolder folder;
    const auto a = folder.writeConstant ("a.wav", 0.5f);
    const auto b = folder.writeConstant ("b.wav", 0.5f);

    ZorvaQuellitAudioProcessor processor (juce::StringArray {});
    CallbackLog log (processor);
    processor.importFiles ({ a.getFullPathName(), b.getFullPathName() });

    // These are checked before any message is drained, so the first item is selected and loaded
    // inside importFiles itself. Only the notifications wait for the message thread.
    EXPECT_EQ (processor.currentItemIndex, 0);
    EXPECT_TRUE (processor.fileLoaded.load());
    EXPECT_EQ (processor.currentFileName, "a.wav");
    EXPECT_FALSE (processor.transportSource.isPlaying());

    drainMessages();
    ASSERT_EQ (log.currentItemChanged, 1);

    // The import's playlist change is posted before the current-item change;
    // the analyser's own may come anywhere.
    const auto firstCurrent = std::find (log.order.begin(), log.order.end(), 'C');
    // The search runs over the range before the first 'C'. If no 'P' lies there, find returns
    // firstCurrent and the check fails. For example, the order "PC" passes and "CP" fails.
    EXPECT_NE (std::find (log.order.begin(), firstCurrent, 'P'), firstCurrent);

    // A later import leaves the current item alone.
    const auto c = folder.writeConstant ("c.wav", 0.5f);
    processor.importFiles ({ c.getFullPathName() });
    drainMessages();

    EXPECT_EQ (processor.currentItemIndex, 0);
    EXPECT_EQ (processor.currentFileName, "a.wav");
    EXPECT_EQ (log.currentItemChanged, 1);
}

TEST (PlaylistSelectionConcurrency, TheCommandLineImportLeavesItsFirstItemLoaded)
{
    TempFolder folder;
    const auto a = folder.writeConstant ("a.wav", 0.5f);

    // The array holds an empty entry first and the path second. The item at index 0 being a.wav
    // shows that the empty entry is not listed as an item.
    ZorvaQuellitAudioProcessor processor (juce::StringArray { "", a.getFullPathName() });

    EXPECT_EQ (processor.currentItemIndex, 0);
    EXPECT_TRUE (processor.fileLoaded.load());
    EXPECT_EQ (processor.currentFileName, "a.wav");
    EXPECT_FALSE (processor.transportSource.isPlaying());
}

// Three selections post three current-item changes, including the one that reselects the item
// already current. None of them post a playlist change.
TEST (PlaylistSelectionConcurrency, SelectingLoadsNotifiesAndPlaysOnlyWhenAsked)
{
    ThreeItems t;

    t.processor.selectItem (2, false);
    EXPECT_EQ (t.processor.currentItemIndex, 2);
    EXPECT_EQ (t.processor.currentFileName, "c.wav");
    EXPECT_FALSE (t.processor.transportSource.isPlaying());

    t.processor.selectItem (1, true);
    EXPECT_EQ (t.processor.currentItemIndex, 1);
    EXPECT_EQ (t.processor.currentFileName, "b.wav");
    EXPECT_TRUE (t.processor.transportSource.isPlaying());

    // Selecting the current item again reloads it from its start.
    t.render();
    // Guards the next check: a position of 0 after the reselection only means something if the
    // transport had moved off 0 first.
    ASSERT_GT (t.processor.transportSource.getCurrentPosition(), 0.0);
    t.processor.selectItem (1, false);
    EXPECT_EQ (t.processor.transportSource.getCurrentPosition(), 0.0);
    EXPECT_FALSE (t.processor.transportSource.isPlaying());

    drainMessages();
    EXPECT_EQ (t.log.currentItemChanged, 3);
    EXPECT_EQ (t.log.playlistChanged, 0);
}

TEST (PlaylistSelectionConcurrency, AnIndexOutOfRangeChangesNothing)
{
    ThreeItems t;
    t.processor.selectItem (1, true);
    drainMessages();
    t.log.reset();

    // Covers both sides of the range: below zero, exactly the size (3 items), and both int
    // extremes. None may change the item, stop playback or post anything.
    for (const auto index : { -1, 3, std::numeric_limits<int>::max(), std::numeric_limits<int>::min() })
    {
        t.processor.selectItem (index, false);
        EXPECT_EQ (t.processor.currentItemIndex, 1);
        EXPECT_EQ (t.processor.currentFileName, "b.wav");
        EXPECT_TRUE (t.processor.transportSource.isPlaying());
    }

    drainMessages();
    EXPECT_EQ (t.log.currentItemChanged, 0);
}

TEST (PlaylistSelectionConcurrency, AnItemThatCannotBeOpenedIsStillSelected)
{
    TempFolder folder;
    const auto good = folder.writeConstant ("good.wav", 0.5f);
    // The file holds text, so it cannot be opened as audio. The selection still moves to it and
    // posts, but nothing stays loaded and the name is cleared.
    const auto bad = folder.touch ("bad.wav", "text");

    ZorvaQuellitAudioProcessor processor (juce::StringArray { good.getFullPathName(), bad.getFullPathName() });
    CallbackLog log (processor);

    processor.selectItem (1, true);

    EXPECT_EQ (processor.currentItemIndex, 1);
    EXPECT_FALSE (processor.fileLoaded.load());
    EXPECT_EQ (processor.currentFileName, "");
    EXPECT_FALSE (processor.transportSource.isPlaying());

    drainMessages();
    EXPECT_EQ (log.currentItemChanged, 1);
}

TEST (PlaylistSelectionConcurrency, NextAndPreviousOnAnEmptyPlaylistDoNothing)
{
    ZorvaQuellitAudioProcessor processor (juce::StringArray {});
    CallbackLog log (processor);

    // With no items there is nothing to step to, so the index stays at -1 and nothing is posted.
    processor.selectNextItem();
    processor.selectPreviousItem();
    drainMessages();

    EXPECT_EQ (processor.currentItemIndex, -1);
    EXPECT_FALSE (processor.fileLoaded.load());
    EXPECT_EQ (log.currentItemChanged, 0);
}

namespace
{
    // One row of the stepping table: the starting index, the direction, the playing state set
    // before the step, and the index expected after it.
    struct StepCase
    {
        int from;       // -1: no current item
        bool next;
        bool playing;
        int expected;
    };

    // Lets gtest name a failing row readably, for example "next from 2, playing".
    void PrintTo (const StepCase& c, std::ostream* os)
    {
        *os << (c.next ? "next" : "previous") << " from " << c.from << (c.playing ? ", playing" : ", stopped");
    }

    struct PlaylistStepConcurrency : ::testing::TestWithParam<StepCase> {};
}

TEST_P (PlaylistStepConcurrency, WrapsAroundAndKeepsThePlayingState)
{
    const auto& c = GetParam();
    ThreeItems t;

    if (c.from >= 0)
    {
        // Selects the starting item in the wanted playing state, then renders, so that the zero
        // position checked after the step is caused by the step itself.
        t.processor.selectItem (c.from, c.playing);
        t.render();
    }
    else
    {
        // No item current, as before any selection; only a test can get here
        // with items listed, since the first import selects one.
        const juce::ScopedLock lock (t.processor.playlistLock);
        // Written under playlistLock because the analyser thread is still running.
        t.processor.currentItemIndex = -1;

        if (c.playing)
            t.processor.transportSource.start();
    }

    ASSERT_EQ (t.processor.transportSource.isPlaying(), c.playing);
    drainMessages();
    t.log.reset();

    if (c.next)
        t.processor.selectNextItem();
    else
        t.processor.selectPreviousItem();

    // A step loads the new item from its start and keeps whatever playing state was in force
    // before the step.
    EXPECT_EQ (t.processor.currentItemIndex, c.expected);
    EXPECT_EQ (t.processor.currentFileName, t.files[(size_t) c.expected].getFileName());
    EXPECT_EQ (t.processor.transportSource.isPlaying(), c.playing);
    EXPECT_EQ (t.processor.transportSource.getCurrentPosition(), 0.0);

    drainMessages();
    EXPECT_EQ (t.log.currentItemChanged, 1);
}

// With three items, next from 2 wraps to 0 and previous from 0 wraps to 2. With no current item,
// next gives 0 and previous gives the last item, 2.
INSTANTIATE_TEST_SUITE_P (Table, PlaylistStepConcurrency, ::testing::Values (
    StepCase { -1, true, false, 0 },
    StepCase { -1, false, false, 2 },
    StepCase { 0, true, false, 1 },
    StepCase { 0, false, false, 2 },
    StepCase { 2, true, false, 0 },
    StepCase { 2, false, true, 1 },
    StepCase { 1, true, true, 2 },
    StepCase { 2, true, true, 0 },
    StepCase { 0, false, true, 2 }));
