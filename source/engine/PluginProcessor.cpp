/*
 * Plays one loaded audio file inside a host or standalone, optionally following the host's play
 * state and position, and passes every rendered frame to an analysis FIFO. loadFile and
 * clearLoadedFile swap the reader source on the message thread, while processBlock on the audio
 * thread reads only the atomic flags fileLoaded, playFromFile and dawSyncEnabled before touching
 * the transport. syncWithHost runs at the start of each block, so a host start, stop or seek takes
 * effect in that same block. Teardown stops the playlist analyser before anything else, because
 * the analyser thread reads the playlist and calls back into the processor.
 */
#include "PluginProcessor.h"

#include "engine/formats/AudioFormats.h"
#include "CommandLine.h"

#include "window/PluginEditor.h"

#include <cmath>

ZorvaQuellitAudioProcessor::ZorvaQuellitAudioProcessor()
    : ZorvaQuellitAudioProcessor (getCommandLineArguments())
{
}

ZorvaQuellitAudioProcessor::ZorvaQuellitAudioProcessor (const juce::StringArray& commandLineArguments)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    registerPlaybackFormats (formatManager);

    metadataAnalyzer = std::make_unique<PlaylistMetadataAnalyzer> (*this);

    // No callback is installed yet, so this import notifies nobody; the editor
    // catches up with it when it is built.
    if (! commandLineArguments.isEmpty())
        importFiles (commandLineArguments);
}

ZorvaQuellitAudioProcessor::~ZorvaQuellitAudioProcessor()
{
    // The analyser reads the playlist, so it must stop before anything goes.
    metadataAnalyzer.reset();
    // Detached before the members are destroyed, so the transport no longer points at readerSource
    // while they go.
    transportSource.setSource (nullptr);
}

const juce::String ZorvaQuellitAudioProcessor::getName() const { return "ZorvaQuellit"; }

void ZorvaQuellitAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    transportSource.prepareToPlay (maximumExpectedSamplesPerBlock, sampleRate);
    analysisFifo.reset();
}

void ZorvaQuellitAudioProcessor::releaseResources()
{
    transportSource.releaseResources();
}

void ZorvaQuellitAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();

    // Output channels that have no matching input carry no signal of their own, so they are
    // cleared to silence here.
    for (int channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        if (channel < buffer.getNumChannels())
            buffer.clear (channel, 0, numSamples);

    syncWithHost();

    // Both flags must be set; otherwise the input passes through unchanged and is still analysed
    // below.
    if (numSamples > 0 && playFromFile.load() && fileLoaded.load())
        transportSource.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, numSamples));

    if (numSamples > 0 && buffer.getNumChannels() > 0)
    {
        const float* left = buffer.getReadPointer (0);
        // A mono buffer feeds its one channel as both left and right.
        const float* right = buffer.getNumChannels() > 1 ? buffer.getReadPointer (1) : left;

        for (int i = 0; i < numSamples; ++i)
            analysisFifo.pushFrame (left[i], right[i]);
    }
}

double ZorvaQuellitAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool ZorvaQuellitAudioProcessor::acceptsMidi() const { return false; }
bool ZorvaQuellitAudioProcessor::producesMidi() const { return false; }
bool ZorvaQuellitAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* ZorvaQuellitAudioProcessor::createEditor()
{
    return new ZorvaQuellitAudioProcessorEditor (*this);
}

bool ZorvaQuellitAudioProcessor::hasEditor() const { return true; }

int ZorvaQuellitAudioProcessor::getNumPrograms() { return 1; }
int ZorvaQuellitAudioProcessor::getCurrentProgram() { return 0; }
void ZorvaQuellitAudioProcessor::setCurrentProgram (int) {}
const juce::String ZorvaQuellitAudioProcessor::getProgramName (int) { return {}; }
void ZorvaQuellitAudioProcessor::changeProgramName (int, const juce::String&) {}

void ZorvaQuellitAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void ZorvaQuellitAudioProcessor::setStateInformation (const void*, int) {}

bool ZorvaQuellitAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    // Only mono or stereo output is accepted, and the input must match it, so stereo in with mono
    // out is refused.
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
void ZorvaQuellitAudioProcessor::loadFile (const juce::File& file)
{
    // Stop and detach while the flags still say loaded; only then is the old
    // reader source out of every render's reach and safe to delete.
    transportSource.stop();
    transportSource.setSource (nullptr);
    readerSource.reset();

    auto reader = openPlaybackReader (formatManager, file);

    // The old source is already gone by this point, so a failed load leaves nothing loaded; only
    // the name is kept, for display.
    if (reader == nullptr)
    {
        unopenedFileName = file.getFileName();
        currentFileName = {};
        fileLoaded = false;
        playFromFile = false;
        return;
    }

    const double fileRate = reader->sampleRate;
    // The true argument gives the source ownership of the reader, which is why it is released from
    // the unique pointer here.
    readerSource = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);
    transportSource.setSource (readerSource.get(), 0, nullptr, fileRate);

    unopenedFileName = {};
    currentFileName = file.getFileName();
    // The flags are set last, after the new source is attached, so the audio thread sees a loaded
    // file only once its source is in place.
    fileLoaded = true;
    playFromFile = true;
}

void ZorvaQuellitAudioProcessor::clearLoadedFile()
{
    transportSource.stop();
    transportSource.setSource (nullptr);
    readerSource.reset();

    unopenedFileName = {};
    currentFileName = {};
    fileLoaded = false;
    playFromFile = false;
}

void ZorvaQuellitAudioProcessor::setDawSyncEnabled (bool shouldSync)
{
    dawSyncEnabled = shouldSync;

    // Turning sync off stops playback. Turning it on re-arms file playback only when a file is
    // loaded.
    if (! shouldSync)
        transportSource.stop();
    else if (fileLoaded.load())
        playFromFile = true;
}

void ZorvaQuellitAudioProcessor::syncWithHost()
{
    // Returns without doing anything unless sync is on, a file is loaded, and the host reports a
    // position.
    if (! dawSyncEnabled.load() || ! fileLoaded.load())
        return;

    auto* hostPlayHead = getPlayHead();

    if (hostPlayHead == nullptr)
        return;

    const auto position = hostPlayHead->getPosition();

    if (! position.hasValue())
        return;

    const bool hostPlaying = position->getIsPlaying();

    if (hostPlaying && ! transportSource.isPlaying())
    {
        transportSource.start();

        // Sync may have been switched off since the check above; its stop must
        // not be undone by this start.
        if (! dawSyncEnabled.load())
            transportSource.stopWithoutWaiting();
    }
    else if (! hostPlaying && transportSource.isPlaying())
    {
        transportSource.stopWithoutWaiting();
    }

    // While the host is stopped, its position is not followed.
    if (! hostPlaying)
        return;

    // Only a drift above 0.05 seconds causes a seek. For example, a host at 10.00 s and a
    // transport at 10.08 s triggers one, while small jitter does not trigger a seek in every
    // block.
    if (const auto hostTime = position->getTimeInSeconds())
        if (std::abs (*hostTime - transportSource.getCurrentPosition()) > 0.05)
            transportSource.setPosition (*hostTime);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The framework's plugin entry point; the host takes ownership of the new processor.
    return new ZorvaQuellitAudioProcessor();
}
