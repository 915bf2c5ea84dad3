#pragma once

#include "AudioFixtures.h"

#include "engine/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace playlistfixtures
{
    using SampleFunction = std::function<float (int channel, int index)>;

    inline juce::AudioBuffer<float> makeAudio (int numChannels, int numSamples, const SampleFunction& sample)
    {
        juce::AudioBuffer<float> audio (numChannels, numSamples);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                audio.setSample (c, i, sample (c, i));

        return audio;
    }

    // A fixture folder addressed by relative paths, sub-folders made as needed.
    struct TempFolder : FixtureFolder
    {
        juce::File operator[] (const juce::String& relativePath) const { return file (relativePath); }

        // A file that is not audio; enough for everything but measuring.
        juce::File touch (const juce::String& relativePath, const juce::String& content = "not audio") const
        {
            const auto target = file (relativePath);
            target.getParentDirectory().createDirectory();
            target.replaceWithText (content);
            return target;
        }

        // 32 bits means IEEE float, so sample values arrive unchanged.
        juce::File writeSamples (const juce::String& relativePath, double sampleRate, int numChannels, int numSamples,
                                 const SampleFunction& sample, int bitsPerSample = 32) const
        {
            file (relativePath).getParentDirectory().createDirectory();
            return writeWav (relativePath, makeAudio (numChannels, numSamples, sample), sampleRate, bitsPerSample);
        }

        juce::File writeConstant (const juce::String& relativePath, float value, int numChannels = 2, int numSamples = 4410) const
        {
            return writeSamples (relativePath, 44100.0, numChannels, numSamples, [value] (int, int) { return value; });
        }

        const juce::File root = file ({});
    };

    // Runs the message loop until the condition holds or the time is up.
    inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 10000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }

        return true;
    }

    // Every call posted before this one has run when it returns, since posted
    // calls run in order.
    inline void drainMessages()
    {
        auto done = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([done] { *done = true; });
        pumpUntil ([done] { return *done; });
    }

    inline std::vector<PlaylistItem> copyPlaylist (ZorvaQuellitAudioProcessor& processor)
    {
        const juce::ScopedLock lock (processor.playlistLock);
        return processor.playlist;
    }

    inline std::vector<juce::File> playlistFiles (ZorvaQuellitAudioProcessor& processor)
    {
        std::vector<juce::File> files;

        for (const auto& item : copyPlaylist (processor))
            files.push_back (item.file);

        return files;
    }

    inline bool allMeasured (ZorvaQuellitAudioProcessor& processor)
    {
        for (const auto& item : copyPlaylist (processor))
            if (! item.analyzed)
                return false;

        return true;
    }

    // Waits until the analyser has measured every item and its calls have run.
    inline bool waitUntilMeasured (ZorvaQuellitAudioProcessor& processor)
    {
        const auto measured = pumpUntil ([&processor] { return allMeasured (processor); });
        drainMessages();
        return measured;
    }

    // Counts the calls of both callbacks and the order they came in.
    struct CallbackLog
    {
        explicit CallbackLog (ZorvaQuellitAudioProcessor& processor)
        {
            processor.onPlaylistChanged = [this] { ++playlistChanged; order.push_back ('P'); };
            processor.onCurrentItemChanged = [this] { ++currentItemChanged; order.push_back ('C'); };
        }

        void reset()
        {
            playlistChanged = currentItemChanged = 0;
            order.clear();
        }

        int playlistChanged = 0;
        int currentItemChanged = 0;
        std::vector<char> order;
    };

    // Paths as plain strings, for comparisons that print well when they fail.
    inline std::vector<std::string> pathsOf (const std::vector<juce::File>& files)
    {
        std::vector<std::string> paths;

        for (const auto& f : files)
            paths.push_back (f.getFullPathName().toStdString());

        return paths;
    }
}
