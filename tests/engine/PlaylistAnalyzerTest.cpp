/*
 * Exercises the background thread that measures imported playlist items. The tests cover the order
 * of measurement, one change notification per item, reuse of an idle thread, prompt stopping,
 * destruction mid-measurement, and thread priority. Fixture files come from the playlistfixtures
 * helpers. Each test waits with waitUntilMeasured before reading snapshots through copyPlaylist.
 */
#include "PlaylistFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace playlistfixtures;

// Three items, the middle one a text file with a .wav name. On every notification, the callback
// checks that no measured item comes after an unmeasured one.
TEST (PlaylistAnalyzerConcurrency, MeasuresItemsInOrderWithOneNotificationEach)
{
    TempFolder folder;
    // Two seconds of a constant 0.5 on two channels: RMS is 0.5, about -6.02 dB, and the crest
    // factor (peak over RMS) is 1.
    const auto half = folder.writeConstant ("1 half.wav", 0.5f, 2, 44100 * 2);
    const auto unreadable = folder.touch ("2 unreadable.wav", "this is text");
    const auto quarter = folder.writeSamples ("3 quarter.wav", 48000.0, 1, 48000 * 7, [] (int, int) { return 0.25f; });

    // Built with an empty list of start-up paths.
    ZorvaQuellitAudioProcessor processor (juce::StringArray {});
    CallbackLog log (processor);

    // Whenever the playlist is looked at, the measured items come first.
    bool alwaysInOrder = true;
    // Counts into log.playlistChanged itself. It also clears alwaysInOrder if any snapshot shows a
    // measured item after an unmeasured one.
    processor.onPlaylistChanged = [&]
    {
        ++log.playlistChanged;
        bool seenUnmeasured = false;

        for (const auto& item : copyPlaylist (processor))
        {
            alwaysInOrder = alwaysInOrder && ! (item.analyzed && seenUnmeasured);
            seenUnmeasured = seenUnmeasured || ! item.analyzed;
        }
    };

    processor.importFiles ({ half.getFullPathName(), unreadable.getFullPathName(), quarter.getFullPathName() });
    EXPECT_TRUE (processor.metadataAnalyzer->isThreadRunning());
    ASSERT_TRUE (waitUntilMeasured (processor));

    EXPECT_TRUE (alwaysInOrder);
    EXPECT_EQ (log.playlistChanged, 1 + 3); // the import's, then one per item

    const auto items = copyPlaylist (processor);
    ASSERT_EQ (items.size(), 3u);

    EXPECT_EQ (items[0].file, half);
    EXPECT_DOUBLE_EQ (items[0].durationSeconds, 2.0);
    EXPECT_EQ (items[0].sampleRate, 44100.0);
    EXPECT_TRUE (items[0].isStereo);
    EXPECT_NEAR (items[0].rmsDb, 20.0 * std::log10 (0.5), 1.0e-4);
    EXPECT_NEAR (items[0].crestFactor, 1.0, 1.0e-6);

    // Unreadable: measured once, with the values it was inserted with.
    EXPECT_TRUE (items[1].analyzed);
    EXPECT_EQ (items[1].durationSeconds, 0.0);
    EXPECT_EQ (items[1].sampleRate, 0.0);
    EXPECT_FALSE (items[1].isStereo);
    EXPECT_EQ (items[1].rmsDb, -96.0);
    EXPECT_EQ (items[1].crestFactor, 1.0);

    EXPECT_DOUBLE_EQ (items[2].durationSeconds, 7.0);
    EXPECT_EQ (items[2].sampleRate, 48000.0);
    EXPECT_FALSE (items[2].isStereo);
    EXPECT_NEAR (items[2].rmsDb, 20.0 * std::log10 (0.25), 1.0e-4);

    for (const auto& item : items)
        EXPECT_FALSE (item.artwork.isValid());
}

TEST (PlaylistAnalyzerConcurrency, ItemsImportedLaterArePickedUpByTheSameThread)
{
    TempFolder folder;
    const auto first = folder.writeConstant ("first.wav", 0.5f);
    const auto second = folder.writeConstant ("second.wav", 0.25f);

    ZorvaQuellitAudioProcessor processor (juce::StringArray {});
    CallbackLog log (processor);
    processor.importFiles ({ first.getFullPathName() });
    ASSERT_TRUE (waitUntilMeasured (processor));

    // Kept so the second import can be shown to run on the same thread.
    const auto threadBefore = processor.metadataAnalyzer->getThreadId();
    log.reset();

    // The thread is idle now, waiting in steps of 100 ms.
    processor.importFiles ({ second.getFullPathName() });
    ASSERT_TRUE (waitUntilMeasured (processor));

    EXPECT_EQ (processor.metadataAnalyzer->getThreadId(), threadBefore);
    // Two notifications after the reset: the import's, then the single item's.
    EXPECT_EQ (log.playlistChanged, 2);

    const auto items = copyPlaylist (processor);
    ASSERT_EQ (items.size(), 2u);
    EXPECT_NEAR (items[1].rmsDb, 20.0 * std::log10 (0.25), 1.0e-4);
}

TEST (PlaylistAnalyzerConcurrency, AnIdleThreadStopsAtOnce)
{
    TempFolder folder;
    const auto file = folder.writeConstant ("a.wav", 0.5f);

    // The file is imported through the constructor's list, with no importFiles call.
    auto processor = std::make_unique<ZorvaQuellitAudioProcessor> (juce::StringArray { file.getFullPathName() });
    ASSERT_TRUE (waitUntilMeasured (*processor));

    // A stop request wakes the 100 ms wait; the bound only tells a woken
    // thread from one that ran into the 5000 ms limit.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    processor.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2000.0);
}

TEST (PlaylistAnalyzerConcurrency, DestroyingTheProcessorMidMeasurementIsSafe)
{
    TempFolder folder;
    // Eight seconds of stereo at 48 kHz, so each item takes a full read of a long file.
    const auto longFile = folder.writeSamples ("long.wav", 48000.0, 2, 48000 * 8,
                                    [] (int c, int i) { return 0.5f * std::sin (0.01f * (float) i + (float) c); });

    // Forty items that all read the same long file through links of their own.
    juce::StringArray paths;

    for (int i = 0; i < 40; ++i)
    {
        const auto link = folder["link" + juce::String (i) + ".wav"];
        // Each link is a distinct path to the same file, giving forty separate items.
        ASSERT_TRUE (longFile.createSymbolicLink (link, true));
        paths.add (link.getFullPathName());
    }

    int callsAfterwards = 0;

    {
        ZorvaQuellitAudioProcessor processor (paths);
        processor.onPlaylistChanged = [&callsAfterwards] { ++callsAfterwards; };

        // Waits at most about 5 s for the first item, then leaves the scope with later items
        // possibly still unmeasured.
        for (int i = 0; i < 5000 && ! copyPlaylist (processor)[0].analyzed; ++i)
            juce::Thread::sleep (1);
    }

    // Any notification posted before destruction would run here; none may reach the callback.
    drainMessages();
    EXPECT_EQ (callsAfterwards, 0);
}

namespace
{
    // The nice values of this process's threads, from the kernel's own table.
    std::vector<int> threadNiceValues()
    {
        std::vector<int> values;

        // Each directory under /proc/self/task is one thread of this process, so this works only
        // on Linux.
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
        {
            const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();

            // Fields after the name, which may hold spaces; the nice value is field 19.
            const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", {});

            // After the closing parenthesis, tokens[0] is field 3, so tokens[16] is field 19.
            // Shorter lines are skipped.
            if (fields.size() > 16)
                values.push_back (fields[16].getIntValue());
        }

        return values;
    }

    // A positive nice value means lower than normal priority.
    int countBelowNormalPriority()
    {
        const auto values = threadNiceValues();
        return (int) std::count_if (values.begin(), values.end(), [] (int nice) { return nice > 0; });
    }
}

// Before the processor exists, no thread is below normal priority. While it exists exactly one is,
// and after it is destroyed none is again.
TEST (PlaylistAnalyzerConcurrency, TheThreadRunsBelowNormalPriority)
{
    TempFolder folder;
    const auto file = folder.writeConstant ("a.wav", 0.5f);
    ASSERT_EQ (countBelowNormalPriority(), 0);

    auto processor = std::make_unique<ZorvaQuellitAudioProcessor> (juce::StringArray { file.getFullPathName() });
    ASSERT_TRUE (waitUntilMeasured (*processor));
    EXPECT_EQ (countBelowNormalPriority(), 1);

    processor.reset();
    EXPECT_EQ (countBelowNormalPriority(), 0);
}
