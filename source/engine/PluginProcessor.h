#pragma once

#include "AnalysisFifo.h"
#include "FileTransport.h"
#include "PlaylistItem.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

class ZorvaQuellitAudioProcessor : public juce::AudioProcessor
{
public:
    class PlaylistMetadataAnalyzer : public juce::Thread
    {
    public:
        explicit PlaylistMetadataAnalyzer (ZorvaQuellitAudioProcessor& ownerToMeasureFor);
        ~PlaylistMetadataAnalyzer() override;
        void run() override;

    private:
        ZorvaQuellitAudioProcessor& owner;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaylistMetadataAnalyzer)
    };

    // Imports the paths named on the process's command line.
    ZorvaQuellitAudioProcessor();
    // Imports the given paths instead, as if they had been named on the command line.
    explicit ZorvaQuellitAudioProcessor (const juce::StringArray& commandLineArguments);
    ~ZorvaQuellitAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Message thread only.
    void loadFile (const juce::File& file);
    void clearLoadedFile();
    void setDawSyncEnabled (bool shouldSync);

    // Playlist operations; message thread only.
    void importFiles (const juce::StringArray& paths);
    void selectItem (int index, bool startPlaying);
    void selectPreviousItem();
    void selectNextItem();

    // Members in this order: construction follows it and destruction reverses it.
    std::function<void()> onPlaylistChanged;
    std::function<void()> onCurrentItemChanged;
    AnalysisFifo analysisFifo;
    juce::AudioFormatManager formatManager;
    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
    FileTransport transportSource;
    juce::String currentFileName;
    // The name of the file that the last load could not open; empty once a
    // load succeeds or the file is cleared. Message thread only.
    juce::String unopenedFileName;
    std::atomic<bool> fileLoaded { false };
    std::atomic<bool> playFromFile { false };
    std::atomic<bool> dawSyncEnabled { false };
    std::vector<PlaylistItem> playlist;
    int currentItemIndex = -1;
    juce::CriticalSection playlistLock;
    std::unique_ptr<PlaylistMetadataAnalyzer> metadataAnalyzer;

private:
    void syncWithHost();

    // Post the callback's call; raised on the message thread with the callback
    // empty they post nothing. The analyser thread raises the first one.
    void notifyPlaylistChanged();
    void notifyCurrentItemChanged();
    void postNotification (std::function<void()> ZorvaQuellitAudioProcessor::* callback);

    // The full paths of the listed items, compared as juce::File compares them,
    // so that an import checks duplicates in constant time. Guarded by playlistLock.
    std::unordered_set<juce::String> listedPaths;

    // Posted calls hold this rather than the processor: a call still queued when
    // the processor is destroyed finds it empty. Made once here, so the analyser
    // thread only ever copies it.
    JUCE_DECLARE_WEAK_REFERENCEABLE (ZorvaQuellitAudioProcessor)
    const juce::WeakReference<ZorvaQuellitAudioProcessor> notificationTarget { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZorvaQuellitAudioProcessor)
};
