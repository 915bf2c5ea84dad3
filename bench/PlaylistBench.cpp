#include "engine/formats/AudioFormats.h"
#include "engine/PlaylistMeasurement.h"
#include "engine/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>

#include <sys/resource.h>

namespace
{
    juce::File makeBenchFolder()
    {
        auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("zq-bench-" + juce::Uuid().toString());
        folder.createDirectory();
        return folder;
    }

    juce::AudioBuffer<float> makeSine (int numChannels, int numSamples, double sampleRate)
    {
        juce::AudioBuffer<float> audio (numChannels, numSamples);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                audio.setSample (c, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 441.0 * i / sampleRate + c));

        return audio;
    }

    bool writeAudio (const juce::File& target, juce::AudioFormat& format, const juce::AudioBuffer<float>& audio, double sampleRate)
    {
        target.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (target);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 16, {}, 0));

        if (writer == nullptr)
            return false;

        stream.release();
        return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    // 100 folders of 100 small WAV files each, made once and removed at exit.
    struct ImportTree
    {
        ImportTree()
        {
            juce::MemoryBlock wav;
            {
                juce::WavAudioFormat format;
                auto* stream = new juce::MemoryOutputStream (wav, false);
                std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream, 44100.0, 1, 16, {}, 0));
                const auto audio = makeSine (1, 441, 44100.0);
                writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
            }

            for (int f = 0; f < 100; ++f)
            {
                const auto sub = root.getChildFile ("album " + juce::String (f));
                sub.createDirectory();

                for (int i = 0; i < 100; ++i)
                    sub.getChildFile ("track " + juce::String (i) + ".wav").replaceWithData (wav.getData(), wav.getSize());
            }
        }

        ~ImportTree() { root.deleteRecursively(); }

        const juce::File root = makeBenchFolder();
    };

    // Ten seconds of a stereo 44.1 kHz sine in each format; the MP3 only when
    // the lame encoder is installed.
    struct MeasureFiles
    {
        MeasureFiles()
        {
            const auto audio = makeSine (2, 441000, 44100.0);
            juce::WavAudioFormat wavFormat;
            juce::FlacAudioFormat flacFormat;

            if (writeAudio (folder.getChildFile ("tone.wav"), wavFormat, audio, 44100.0))
                files[0] = folder.getChildFile ("tone.wav");

            if (writeAudio (folder.getChildFile ("tone.flac"), flacFormat, audio, 44100.0))
                files[1] = folder.getChildFile ("tone.flac");

            juce::ChildProcess lame;
            const auto mp3 = folder.getChildFile ("tone.mp3");

            if (lame.start (juce::StringArray { "lame", "--quiet", "-b", "192", files[0].getFullPathName(), mp3.getFullPathName() })
                && lame.waitForProcessToFinish (60000) && lame.getExitCode() == 0 && mp3.existsAsFile())
                files[2] = mp3;
        }

        ~MeasureFiles() { folder.deleteRecursively(); }

        const juce::File folder = makeBenchFolder();
        juce::File files[3];
    };

    const char* const formatNames[] = { "wav", "flac", "mp3" };

    const juce::File* measureFile (benchmark::State& state)
    {
        static MeasureFiles fixture;
        const auto& file = fixture.files[state.range (0)];
        state.SetLabel (formatNames[state.range (0)]);

        if (file == juce::File())
        {
            state.SkipWithError ("no MP3 encoder: install the Debian package 'lame'");
            return nullptr;
        }

        return &file;
    }
}

// Folder search plus append of 10,000 files in 100 folders; the processor's
// construction and destruction (with its analyser) are not timed.
static void BM_ImportTenThousandFiles (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    static ImportTree tree;
    size_t items = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        auto processor = std::make_unique<ZorvaQuellitAudioProcessor> (juce::StringArray {});
        state.ResumeTiming();

        processor->importFiles ({ tree.root.getFullPathName() });

        state.PauseTiming();
        items = processor->playlist.size(); // only this thread appends
        processor.reset();
        state.ResumeTiming();
    }

    state.counters["items"] = (double) items;
}
BENCHMARK (BM_ImportTenThousandFiles)->Unit (benchmark::kMillisecond)->UseRealTime();

// One item as the analyser measures it: its own format manager, open, decode
// five seconds, RMS and peak. Arg: 0 WAV, 1 FLAC, 2 MP3.
static void BM_MeasurePlaylistItem (benchmark::State& state)
{
    const auto* file = measureFile (state);

    if (file == nullptr)
        return;

    for (auto _ : state)
        benchmark::DoNotOptimize (measurePlaylistFile (*file));
}
BENCHMARK (BM_MeasurePlaylistItem)->DenseRange (0, 2)->Unit (benchmark::kMillisecond);

// The bare decode of the same five seconds, for the ratio: a reader from a
// format manager made beforehand, into a buffer made beforehand.
static void BM_DecodeFiveSeconds (benchmark::State& state)
{
    const auto* file = measureFile (state);

    if (file == nullptr)
        return;

    juce::AudioFormatManager formats;
    registerPlaybackFormats (formats);
    juce::AudioBuffer<float> buffer (2, 5 * 44100);

    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (*file));
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
}
BENCHMARK (BM_DecodeFiveSeconds)->DenseRange (0, 2)->Unit (benchmark::kMillisecond);

namespace
{
    // A 16-bit PCM WAV header claiming `dataBytes`; with `present`, the file is
    // made that long (sparse, so it costs no disk), else it ends after the header.
    juce::File writeClaimingWav (const juce::File& target, int numChannels, int sampleRate, juce::uint32 dataBytes, bool present)
    {
        juce::MemoryOutputStream out;
        const auto blockAlign = numChannels * 2;
        out.write ("RIFF", 4);
        out.writeInt ((int) std::min ((juce::uint64) 36 + dataBytes, (juce::uint64) 0xffffffff));
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1);
        out.writeShort ((short) numChannels);
        out.writeInt (sampleRate);
        out.writeInt (sampleRate * blockAlign);
        out.writeShort ((short) blockAlign);
        out.writeShort (16);
        out.write ("data", 4);
        out.writeInt ((int) dataBytes);

        if (! present)
            while (out.getDataSize() < 172)
                out.writeByte (0);

        target.replaceWithData (out.getData(), out.getDataSize());

        if (present)
        {
            std::error_code error;
            std::filesystem::resize_file (target.getFullPathName().toStdString(), 44 + (std::uintmax_t) dataBytes, error);
        }

        return target;
    }

    double peakRssMegabytes()
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        return (double) usage.ru_maxrss / 1024.0;
    }
}

// The peak memory of measuring one item whose header claims far more than it
// holds: 172 bytes claiming 64 channels at 768 kHz, and a (sparse) file that
// does hold five seconds of them. Run alone for a clean peak.
static void BM_MeasureHugeClaim (benchmark::State& state)
{
    const auto folder = makeBenchFolder();
    const auto present = state.range (0) != 0;
    const auto file = writeClaimingWav (folder.getChildFile ("huge.wav"), 64, 768000,
                                        present ? 64u * 2u * 768000u * 5u : 0xfffffff0u, present);
    state.SetLabel (present ? "five seconds present" : "172 bytes");
    const auto before = peakRssMegabytes();

    for (auto _ : state)
        benchmark::DoNotOptimize (measurePlaylistFile (file));

    state.counters["peakRssGrowthMB"] = peakRssMegabytes() - before;
    folder.deleteRecursively();
}
BENCHMARK (BM_MeasureHugeClaim)->Arg (0)->Arg (1)->Iterations (1)->Unit (benchmark::kMillisecond);

// How long the processor's destruction waits for an analyser busy measuring
// the sparse five seconds of 64 channels at 768 kHz.
static void BM_StopAnalyserMidMeasurement (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    const auto folder = makeBenchFolder();
    const auto file = writeClaimingWav (folder.getChildFile ("huge.wav"), 64, 768000, 64u * 2u * 768000u * 5u, true);

    for (auto _ : state)
    {
        state.PauseTiming();
        auto processor = std::make_unique<ZorvaQuellitAudioProcessor> (juce::StringArray { file.getFullPathName() });
        juce::Thread::sleep (300);
        state.ResumeTiming();

        processor.reset();
    }

    folder.deleteRecursively();
}
BENCHMARK (BM_StopAnalyserMidMeasurement)->Iterations (3)->Unit (benchmark::kMillisecond)->UseRealTime();
