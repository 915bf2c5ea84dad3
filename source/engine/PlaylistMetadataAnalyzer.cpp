#include "PluginProcessor.h"

#include "BackgroundPriority.h"
#include "PlaylistMeasurement.h"

ZorvaQuellitAudioProcessor::PlaylistMetadataAnalyzer::PlaylistMetadataAnalyzer (ZorvaQuellitAudioProcessor& ownerToMeasureFor)
    : juce::Thread ("PlaylistMetadataAnalyzer", 0),
      owner (ownerToMeasureFor)
{
}

ZorvaQuellitAudioProcessor::PlaylistMetadataAnalyzer::~PlaylistMetadataAnalyzer()
{
    stopThread (5000);
}

void ZorvaQuellitAudioProcessor::PlaylistMetadataAnalyzer::run()
{
    lowerCurrentThreadToBackground();

    // Items are only appended and only this thread marks them measured, so the
    // first unmeasured item never lies before the last one measured.
    size_t searchFrom = 0;

    while (! threadShouldExit())
    {
        juce::File file;
        size_t index = 0;
        bool found = false;

        {
            const juce::ScopedLock lock (owner.playlistLock);

            for (index = searchFrom; index < owner.playlist.size(); ++index)
            {
                if (! owner.playlist[index].analyzed)
                {
                    file = owner.playlist[index].file;
                    found = true;
                    break;
                }
            }
        }

        if (! found)
        {
            wait (100);
            continue;
        }

        // No lock while the file is opened and decoded. A stop request ends a
        // measurement between two reads; the item is left unmeasured.
        const auto measured = measurePlaylistFile (file, [this] { return threadShouldExit(); });

        if (threadShouldExit())
            return;

        {
            const juce::ScopedLock lock (owner.playlistLock);

            auto& item = owner.playlist[index];
            item.durationSeconds = measured.durationSeconds;
            item.rmsDb = measured.rmsDb;
            item.crestFactor = measured.crestFactor;
            item.isStereo = measured.isStereo;
            item.sampleRate = measured.sampleRate;
            item.unreadable = measured.unreadable;
            item.artwork = {};
            item.analyzed = true;
        }

        searchFrom = index + 1;
        owner.notifyPlaylistChanged();
    }
}
