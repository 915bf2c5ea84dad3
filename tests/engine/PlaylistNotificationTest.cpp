#include "PlaylistFixtures.h"

#include <gtest/gtest.h>

using namespace playlistfixtures;

// The analyser thread runs in all of these, so they are threaded tests.

TEST (PlaylistNotificationConcurrency, AnImportOfOnlyListedPathsStillPostsOnePlaylistChange)
{
    TempFolder folder;
    const auto a = folder.writeConstant ("a.wav", 0.5f);
    const auto b = folder.writeConstant ("b.wav", 0.25f);

    ZorvaQuellitAudioProcessor processor (juce::StringArray {});
    CallbackLog log (processor);
    processor.importFiles ({ a.getFullPathName(), b.getFullPathName() });
    ASSERT_TRUE (waitUntilMeasured (processor));
    log.reset();

    processor.importFiles ({ b.getFullPathName(), folder.root.getFullPathName() });
    drainMessages();

    EXPECT_EQ (playlistFiles (processor).size(), 2u);
    EXPECT_EQ (log.playlistChanged, 1);
    EXPECT_EQ (log.currentItemChanged, 0);
}

TEST (PlaylistNotificationConcurrency, NothingIsPostedOnTheMessageThreadWhileTheCallbackIsEmpty)
{
    TempFolder folder;
    const auto a = folder.writeConstant ("a.wav", 0.5f);

    ZorvaQuellitAudioProcessor processor (juce::StringArray {});
    processor.importFiles ({ a.getFullPathName() });

    // Installed before anything posted could run: only the analyser's call,
    // which is posted from its thread whatever the callback, reaches it.
    CallbackLog log (processor);
    ASSERT_TRUE (waitUntilMeasured (processor));

    EXPECT_EQ (log.playlistChanged, 1);
    EXPECT_EQ (log.currentItemChanged, 0);
}

TEST (PlaylistNotificationConcurrency, ACallbackClearedBeforeItsCallRunsIsNeverCalled)
{
    // What an editor does in its destructor: clear the callbacks, then go.
    struct FakeEditor
    {
        int calls = 0;
    };

    TempFolder folder;
    const auto a = folder.writeConstant ("a.wav", 0.5f);
    const auto b = folder.writeConstant ("b.wav", 0.5f);

    ZorvaQuellitAudioProcessor processor (juce::StringArray {});
    int callsAfterTheEditorWentAway = 0;
    auto editor = std::make_unique<FakeEditor>();

    processor.onPlaylistChanged = [&callsAfterTheEditorWentAway, e = editor.get()] { ++callsAfterTheEditorWentAway; ++e->calls; };
    processor.onCurrentItemChanged = processor.onPlaylistChanged;

    processor.importFiles ({ a.getFullPathName(), b.getFullPathName() });
    processor.onPlaylistChanged = nullptr;
    processor.onCurrentItemChanged = nullptr;
    editor.reset();

    ASSERT_TRUE (waitUntilMeasured (processor));
    EXPECT_EQ (callsAfterTheEditorWentAway, 0);
}

TEST (PlaylistNotificationConcurrency, ACallbackMayReplaceItselfWhileItRuns)
{
    TempFolder folder;
    const auto a = folder.writeConstant ("a.wav", 0.5f);

    ZorvaQuellitAudioProcessor processor (juce::StringArray {});
    int firstCalls = 0, secondCalls = 0;

    // The closure's own captures must survive its replacement mid-call.
    auto counter = std::make_shared<int> (0);
    processor.onPlaylistChanged = [&processor, &firstCalls, &secondCalls, counter]
    {
        processor.onPlaylistChanged = [&secondCalls] { ++secondCalls; };
        ++*counter;
        ++firstCalls;
    };
    counter.reset();

    processor.importFiles ({ a.getFullPathName() });
    ASSERT_TRUE (waitUntilMeasured (processor));

    EXPECT_EQ (firstCalls, 1);
    EXPECT_EQ (secondCalls, 1); // the analyser's call for the one item
}

TEST (PlaylistNotificationConcurrency, CallsQueuedForADestroyedProcessorNeverRun)
{
    TempFolder folder;
    juce::StringArray paths;

    for (int i = 0; i < 20; ++i)
        paths.add (folder.writeConstant ("f" + juce::String (i) + ".wav", 0.5f, 2, 44100).getFullPathName());

    int oldCalls = 0, newCalls = 0;

    auto processor = std::make_unique<ZorvaQuellitAudioProcessor> (juce::StringArray {});
    auto* old = processor.get();

    // Each call reads the processor itself: run after its destruction, it
    // would be a use after free.
    processor->onPlaylistChanged = [old, &oldCalls] { if (! old->playlist.empty()) ++oldCalls; };
    processor->onCurrentItemChanged = processor->onPlaylistChanged;
    processor->importFiles (paths);

    // Let the analyser post some calls of its own, none of them run yet, and
    // destroy the processor while it is still measuring.
    for (int i = 0; i < 5000 && ! copyPlaylist (*processor)[5].analyzed; ++i)
        juce::Thread::sleep (1);

    processor.reset();

    // "Reset to default state": a new processor, perhaps at the same address.
    processor = std::make_unique<ZorvaQuellitAudioProcessor> (juce::StringArray {});
    processor->onPlaylistChanged = [&newCalls] { ++newCalls; };
    processor->onCurrentItemChanged = [&newCalls] { ++newCalls; };

    drainMessages();
    EXPECT_EQ (oldCalls, 0);
    EXPECT_EQ (newCalls, 0);
}
