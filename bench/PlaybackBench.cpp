/*
 * Measures the processor's processBlock while a file plays, for each format, and while a seek
 * comes before every block. A shared fixture writes ten seconds of the same programme as WAV, FLAC
 * and Ogg into a temporary folder kept for the run, and adds an MP3 through the lame command when
 * that succeeds. Each benchmark loads a fixture, starts the transport and renders stereo blocks of
 * 512 frames. Untimed, it empties the analysis FIFO once it passes 32768 frames.
 * percentOfBlockPeriod gives each block's time as a percentage of the 512 / 48000 s period.
 */
#include "engine/formats/DecodeAheadReader.h"
#include "engine/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>

namespace
{
    constexpr double deviceRate = 48000.0;
    constexpr double fileRate = 44100.0;
    constexpr int blockSize = 512;
    // 512 / 48000 ≈ 10.67 ms, the time a device gives each block.
    constexpr double blockPeriodSeconds = blockSize / deviceRate;

    // Ten seconds of stereo: two tones and some noise, so the codecs have work to do.
    juce::AudioBuffer<float> makeProgramme()
    {
        // 441000 frames per channel at the file rate.
        juce::AudioBuffer<float> audio (2, (int) (10 * fileRate));
        juce::Random random (7);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (c, i, 0.3f * (float) std::sin (0.06 * i + c) + 0.2f * (float) std::sin (0.0071 * i)
                                           + 0.05f * (random.nextFloat() - 0.5f));
        return audio;
    }

    bool writeWith (juce::AudioFormat& format, const juce::File& target, const juce::AudioBuffer<float>& audio, int bits, int quality)
    {
        // The file is removed first because a FileOutputStream on an existing file writes at its
        // end.
        target.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (target);
        if (! stream->openedOk())
            return false;

        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), fileRate, 2, bits, {}, quality));
        if (writer == nullptr)
            return false;

        // The writer now owns the stream; on either failure above, the unique_ptr still frees it.
        stream.release();
        return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    // The fixture files, written once per run into a folder removed at exit.
    struct Files
    {
        Files()
        {
            folder.createDirectory();
            const auto audio = makeProgramme();

            juce::WavAudioFormat wav;
            juce::FlacAudioFormat flac;
            juce::OggVorbisAudioFormat ogg;

            // The last argument is the quality index: 0 for WAV and FLAC, 6 for Ogg. A format
            // whose write fails gets no entry, and its benchmark is skipped later.
            if (writeWith (wav, folder.getChildFile ("wav16.wav"), audio, 16, 0))
                byName["wav"] = folder.getChildFile ("wav16.wav");
            if (writeWith (flac, folder.getChildFile ("file.flac"), audio, 16, 0))
                byName["flac"] = folder.getChildFile ("file.flac");
            if (writeWith (ogg, folder.getChildFile ("file.ogg"), audio, 16, 6))
                byName["ogg"] = folder.getChildFile ("file.ogg");

            // No MP3 writer in the framework: the lame encoder makes one from the WAV.
            juce::ChildProcess lame;
            const auto mp3 = folder.getChildFile ("file.mp3");
            // The MP3 needs the WAV as input; it counts only if lame starts, ends within 120 s
            // with code 0, and leaves the file.
            if (byName.count ("wav") > 0
                && lame.start (juce::StringArray { "lame", "--quiet", "-b", "192", byName["wav"].getFullPathName(), mp3.getFullPathName() })
                && lame.waitForProcessToFinish (120000) && lame.getExitCode() == 0 && mp3.existsAsFile())
                byName["mp3"] = mp3;
        }

        ~Files() { folder.deleteRecursively(); }

        // A fresh UUID in the name keeps parallel or leftover runs apart.
        juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("zq-bench-" + juce::Uuid().toString()) };
        std::map<std::string, juce::File> byName;
    };

    const Files& files()
    {
        // Built on first use, so the files are written once; the static is destroyed, and the
        // folder removed, at program exit.
        static Files f;
        return f;
    }

    // processBlock while a 44.1 kHz file plays on a 48 kHz device.
    void playFile (benchmark::State& state, const std::string& format)
    {
        juce::ScopedJuceInitialiser_GUI framework;
        const auto found = files().byName.find (format);
        if (found == files().byName.end())
        {
            state.SkipWithError (format == "mp3" ? "no MP3 fixture: the lame encoder (Debian package lame) is missing"
                                                 : "the fixture could not be written");
            return;
        }

        ZorvaQuellitAudioProcessor processor;
        processor.setPlayConfigDetails (2, 2, deviceRate, blockSize);
        processor.prepareToPlay (deviceRate, blockSize);
        processor.loadFile (found->second);
        // A load that fails leaves nothing to time, so the benchmark is skipped.
        if (! processor.fileLoaded.load())
        {
            state.SkipWithError ("the processor did not load the fixture");
            return;
        }
        processor.transportSource.start();

        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        float l, r;

        // The file replaces the block, so its input needs no refill.
        for (auto _ : state)
        {
            // Nothing else pops the analysis FIFO here, so it is emptied untimed once past 32768
            // frames. When the ten seconds run out, the transport rewinds to 0, so every timed
            // block plays audio.
            if (processor.analysisFifo.fifoNumReady.load() > 32768 || ! processor.transportSource.isPlaying())
            {
                state.PauseTiming();
                while (processor.analysisFifo.popFrame (l, r)) {}
                if (! processor.transportSource.isPlaying())
                {
                    processor.transportSource.setPosition (0.0);
                    processor.transportSource.start();
                }
                state.ResumeTiming();
            }

            processor.processBlock (block, midi);
            // Keeps the compiler from dropping the rendering.
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }

        // Elapsed time over (iterations x block period), in percent.
        state.counters["percentOfBlockPeriod"] = benchmark::Counter (
            (double) state.iterations() * blockPeriodSeconds / 100.0,
            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);

        // A file decoded ahead renders only copies; blocks rendered faster than
        // its decoder keeps up with are held silent, and cost next to nothing.
        if (auto* ahead = dynamic_cast<DecodeAheadReader*> (processor.readerSource->getAudioFormatReader()))
            state.counters["underrunBlocks"] = (double) ahead->getUnderruns();
    }
}

// processBlock when every block starts with a seek, as a host jumping about
// makes it: the worst block the audio thread meets while a file plays.
static void BM_ProcessBlockSeekingEveryBlockWav16 (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    const auto found = files().byName.find ("wav");
    if (found == files().byName.end())
    {
        state.SkipWithError ("the fixture could not be written");
        return;
    }

    ZorvaQuellitAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, deviceRate, blockSize);
    processor.prepareToPlay (deviceRate, blockSize);
    processor.loadFile (found->second);
    processor.transportSource.start();

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    float l, r;
    double target = 0.0;

    for (auto _ : state)
    {
        if (processor.analysisFifo.fifoNumReady.load() > 32768)
        {
            state.PauseTiming();
            while (processor.analysisFifo.popFrame (l, r)) {}
            state.ResumeTiming();
        }

        // The target steps by 0.37 s from 0.37 up to 8.14 s, then restarts at 0.5 s, so every seek
        // lands inside the ten-second file.
        target = target > 8.0 ? 0.5 : target + 0.37;
        processor.transportSource.setPosition (target);
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    // As for playback: 100 × block time / 10.67 ms, e.g. 1 µs per block reads about 0.0094 %.
    state.counters["percentOfBlockPeriod"] = benchmark::Counter (
        (double) state.iterations() * blockPeriodSeconds / 100.0,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

static void BM_ProcessBlockPlayingWav16 (benchmark::State& state) { playFile (state, "wav"); }
static void BM_ProcessBlockPlayingFlac (benchmark::State& state) { playFile (state, "flac"); }
static void BM_ProcessBlockPlayingMp3 (benchmark::State& state) { playFile (state, "mp3"); }
static void BM_ProcessBlockPlayingOgg (benchmark::State& state) { playFile (state, "ogg"); }

// No unit is set, so these report in the library's default nanoseconds.
BENCHMARK (BM_ProcessBlockPlayingWav16);
BENCHMARK (BM_ProcessBlockPlayingFlac);
BENCHMARK (BM_ProcessBlockPlayingMp3);
BENCHMARK (BM_ProcessBlockPlayingOgg);
BENCHMARK (BM_ProcessBlockSeekingEveryBlockWav16);
