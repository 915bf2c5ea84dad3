#pragma once

#include "engine/AnalysisFifo.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Small audio files written at test time, in a folder that goes with the object.
class FixtureFolder
{
public:
    FixtureFolder()
        // Unique across processes: the test runner starts many at once.
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("zq-fixtures-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    ~FixtureFolder() { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    // Writes the audio with one of the framework's writers; an invalid File when
    // the format refuses the settings.
    juce::File write (const juce::String& name, juce::AudioFormat& format, const juce::AudioBuffer<float>& audio,
                      double sampleRate, int bitsPerSample, int qualityIndex = 0) const
    {
        auto target = file (name);
        target.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (target);

        if (! stream->openedOk())
            return {};

        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), sampleRate,
                                                                                 (unsigned int) audio.getNumChannels(),
                                                                                 bitsPerSample, {}, qualityIndex));
        if (writer == nullptr)
            return {};

        stream.release(); // the writer owns it now
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return target;
    }

    juce::File writeWav (const juce::String& name, const juce::AudioBuffer<float>& audio, double sampleRate, int bits = 16) const
    {
        juce::WavAudioFormat wav;
        return write (name, wav, audio, sampleRate, bits);
    }

    // An MP3 encoded by the lame command from a WAV of the same audio, at a
    // constant 192 kbit/s unless other options are given; invalid when lame is
    // missing or fails.
    juce::File writeMp3 (const juce::String& name, const juce::AudioBuffer<float>& audio, double sampleRate,
                         const juce::StringArray& encoderOptions = { "-b", "192" }) const
    {
        if (! commandExists ("lame"))
            return {};

        const auto wav = writeWav (name + ".source.wav", audio, sampleRate);
        const auto target = file (name);
        juce::ChildProcess lame;
        juce::StringArray args { "lame", "--quiet" };
        args.addArray (encoderOptions);
        args.add (wav.getFullPathName());
        args.add (target.getFullPathName());

        if (! lame.start (args) || ! lame.waitForProcessToFinish (60000) || lame.getExitCode() != 0)
            return {};

        return target.existsAsFile() ? target : juce::File();
    }

    static bool commandExists (const juce::String& command)
    {
        juce::ChildProcess which;
        return which.start (juce::StringArray { "sh", "-c", "command -v " + command })
            && which.waitForProcessToFinish (10000)
            && which.getExitCode() == 0;
    }

private:
    juce::File folder;
};

inline juce::AudioBuffer<float> makeSine (int numChannels, int numSamples, double sampleRate, double frequency, float level = 0.5f)
{
    juce::AudioBuffer<float> audio (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            audio.setSample (c, i, level * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate + c));

    return audio;
}

inline bool isSilent (const juce::AudioBuffer<float>& buffer)
{
    return buffer.getMagnitude (0, buffer.getNumSamples()) == 0.0f;
}

// Every frame the ring holds, oldest first; the ring is empty afterwards.
inline std::vector<std::pair<float, float>> popAll (AnalysisFifo& fifo)
{
    std::vector<std::pair<float, float>> frames;
    float l, r;
    while (fifo.popFrame (l, r))
        frames.emplace_back (l, r);
    return frames;
}

// A play head whose answers a test sets, from any thread.
class FakePlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition.load())
            return {};

        PositionInfo info;
        info.setIsPlaying (playing.load());

        if (hasTime.load())
            info.setTimeInSeconds (timeInSeconds.load());

        return info;
    }

    std::atomic<bool> hasPosition { true };
    std::atomic<bool> playing { false };
    std::atomic<bool> hasTime { true };
    std::atomic<double> timeInSeconds { 0.0 };
};
