/*
 * Checks how playback converts a file's sample rate to the device's. One suite writes a sine with
 * NaN and infinities into a 32-bit float WAV and plays it through a Rig. It requires the output,
 * and every frame sent to the analysis FIFO, to be finite and equal to a copy with zeros in those
 * places. A second suite plays 0.5-amplitude sines across pairs of rates and measures level,
 * frequency and spurs with ToneAnalysis. A third requires tones above the device's Nyquist
 * frequency to be removed, and fractional file rates skip the WAV writer and feed a FileTransport
 * directly.
 */
#include "PlaybackRig.h"
#include "ToneAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
    // Where one damaged sample goes: the channel and sample index in the sine, and the non-finite
    // value written there.
    struct BadSample
    {
        int channel, index;
        float value;
    };

    // Built once as a static, so the damaging loop, the decode check and the zeroed copy all use
    // the same six positions. Both signs of NaN and of infinity appear, and two of them sit side
    // by side at 5000 and 5001.
    const std::vector<BadSample>& badSamples()
    {
        constexpr auto inf = std::numeric_limits<float>::infinity();
        static const std::vector<BadSample> bad {
            { 0, 1000, std::numeric_limits<float>::quiet_NaN() },
            { 1, 1000, inf },
            { 0, 5000, inf },
            { 0, 5001, -inf },
            { 1, 7777, -std::numeric_limits<float>::quiet_NaN() },
            { 0, 9999, -inf },
        };
        return bad;
    }

    // Everything the processor outputs while the file plays to its end, and
    // every frame the views would have been given meanwhile.
    struct Played
    {
        juce::AudioBuffer<float> output;
        std::vector<std::pair<float, float>> frames;
    };

    // Loads the file into a fresh Rig at deviceRate with 480-sample blocks, then empties the
    // analysis FIFO of whatever loading put there. Only then does it start the transport and
    // render until it stops, which is what lets the test demand exactly one frame per output
    // sample.
    Played playFile (const juce::File& file, double deviceRate)
    {
        Rig rig (deviceRate, 480);
        auto& p = rig.processor;
        p.loadFile (file);
        EXPECT_TRUE (p.fileLoaded.load());
        popAll (p.analysisFifo);
        p.transportSource.start();

        Played played;
        played.output = rig.playToEnd();
        played.frames = popAll (p.analysisFifo);
        return played;
    }
}

// A damaged 32-bit float file: NaN and infinities at known places among a sine.
class NonFiniteSamples : public ::testing::TestWithParam<double> {};

// The damaged file and a copy with zeros at the same places are played the same way. The damaged
// output must be finite sample by sample, its frames must be finite, and the whole output must
// equal the zeroed file's.
TEST_P (NonFiniteSamples, BecomeSilenceBeforeTheConversionAndNeverReachTheOutput)
{
    const double fileRate = GetParam();
    constexpr double deviceRate = 48000.0;
    FixtureFolder files;

    // Every bad index is below 12000, so each lands inside the file at all three rates.
    const auto clean = makeSine (2, 12000, fileRate, 997.0);
    auto damaged = clean, zeroed = clean;
    for (const auto& b : badSamples())
    {
        damaged.setSample (b.channel, b.index, b.value);
        zeroed.setSample (b.channel, b.index, 0.0f);
    }

    const auto damagedFile = files.writeWav ("damaged.wav", damaged, fileRate, 32);
    const auto zeroedFile = files.writeWav ("zeroed.wav", zeroed, fileRate, 32);

    // The fixture really holds them, as the reader gives them out.
    {
        // A default Rig is made only for its processor's format manager; nothing is rendered from
        // it.
        Rig reader;
        const auto decoded = decode (reader.processor, damagedFile);
        for (const auto& b : badSamples())
            ASSERT_FALSE (std::isfinite (decoded.getSample (b.channel, b.index))) << b.index;
    }

    const auto fromDamaged = playFile (damagedFile, deviceRate);
    const auto fromZeroed = playFile (zeroedFile, deviceRate);

    // A floor under the 12000 outputs that the 48 kHz case gives, so the loops below cover nearly
    // the whole file at every rate.
    ASSERT_GT (fromDamaged.output.getNumSamples(), 11000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < fromDamaged.output.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (fromDamaged.output.getSample (c, i))) << c << "/" << i;

    // One analysis frame per output sample, so no frame can go unchecked by the loop below.
    ASSERT_EQ (fromDamaged.frames.size(), (size_t) fromDamaged.output.getNumSamples());
    for (const auto& f : fromDamaged.frames)
        ASSERT_TRUE (std::isfinite (f.first) && std::isfinite (f.second));

    // Exactly what a file with silence in those places plays: nothing of the
    // bad samples spreads, and the finite ones are untouched.
    EXPECT_TRUE (equals (fromDamaged.output, fromZeroed.output));

    // Without conversion, the first 12000 outputs must be the zeroed samples themselves, bit for
    // bit. Converted rates get only the comparison with the zeroed file's output.
    if (fileRate == deviceRate)
    {
        ASSERT_GE (fromDamaged.output.getNumSamples(), zeroed.getNumSamples());
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < zeroed.getNumSamples(); ++i)
                ASSERT_EQ (fromDamaged.output.getSample (c, i), zeroed.getSample (c, i)) << c << "/" << i;
    }
}

// Cases are named like 48000Hz; the cast drops any fraction, and none of these rates has one.
INSTANTIATE_TEST_SUITE_P (FileRates, NonFiniteSamples, ::testing::Values (48000.0, 44100.0, 22050.0),
    [] (const auto& testCase) { return std::to_string ((int) testCase.param) + "Hz"; });

namespace
{
    // What the processor outputs over `numSamples` once the file plays from its start.
    juce::AudioBuffer<float> playFor (Rig& rig, const juce::File& file, int numSamples)
    {
        auto& p = rig.processor;
        p.loadFile (file);
        EXPECT_TRUE (p.fileLoaded.load());
        p.transportSource.start();

        juce::AudioBuffer<float> all (2, numSamples);
        for (int done = 0; done < numSamples; done += rig.block)
        {
            const auto out = rig.process();
            // When numSamples is not a multiple of rig.block, the last block renders more than
            // needed and only its first n samples are kept.
            const int n = std::min (rig.block, numSamples - done);
            for (int c = 0; c < 2; ++c)
                all.copyFrom (c, done, out, c, 0, n);
        }
        return all;
    }

    // Samples given to ToneAnalysis, so one bin is deviceRate / 32768 wide, about 1.46 Hz at 48
    // kHz.
    constexpr int analysed = 32768;
    constexpr int settle = 8192; // outputs left out at the start of a file

    struct ToneCase
    {
        double fileRate, deviceRate, toneHz;
    };

    // Gives names like 44100_9Hz_to_48000Hz_tone19800. The file rate keeps one decimal, with its
    // dot replaced, because test names take only letters, digits and underscores.
    std::string caseName (const ToneCase& c)
    {
        return (juce::String (c.fileRate, 1).replace (".", "_") + "Hz_to_" + juce::String ((int) c.deviceRate)
                + "Hz_tone" + juce::String ((int) c.toneHz)).toStdString();
    }

    // Writes a 0.5-amplitude sine at toneHz, shifting channel 1 by one radian, and plays it at
    // deviceRate. It returns the analysis of one channel over the 32768 outputs that follow the
    // first 8192.
    ToneAnalysis playTone (const ToneCase& c, int channel)
    {
        FixtureFolder files;
        const int outputs = settle + analysed;
        // Enough file samples for 40960 outputs plus 2048 spare, scaled to the file's rate. For
        // 8000 to 48000 Hz that is ceil(43008 * 8000 / 48000) = 7168.
        const int fileSamples = (int) std::ceil ((outputs + 2048) * c.fileRate / c.deviceRate);
        juce::AudioBuffer<float> tone (2, fileSamples);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < fileSamples; ++i)
                tone.setSample (ch, i, (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * c.toneHz * i / c.fileRate + ch)));

        juce::AudioBuffer<float> played;

        // Whole-number rates go through a WAV file and the processor's loadFile.
        if (c.fileRate == std::floor (c.fileRate))
        {
            Rig rig (c.deviceRate, 512);
            played = playFor (rig, files.writeWav ("tone.wav", tone, c.fileRate, 32), outputs);
        }
        else
        {
            // No file format the framework reads keeps a fraction of a hertz,
            // so such a source goes to the transport itself.
            juce::MemoryAudioSource source (tone, false);
            // The last argument of setSource is the source's own rate, the fractional one here.
            FileTransport transport;
            transport.prepareToPlay (512, c.deviceRate);
            transport.setSource (&source, 0, nullptr, c.fileRate);
            transport.start();

            played.setSize (2, outputs);
            for (int done = 0; done < outputs; done += 512)
                transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&played, done, std::min (512, outputs - done)));

            // Detached before source leaves scope, so the transport keeps no pointer to it.
            transport.setSource (nullptr);
        }

        return ToneAnalysis::of (played.getReadPointer (channel, settle), analysed, c.deviceRate, c.toneHz);
    }
}

// A tone below 0.9 of the lower Nyquist frequency keeps its level and its
// frequency, and nothing else appears: no images, no aliases.
class ConvertedTone : public ::testing::TestWithParam<ToneCase> {};

// Each channel is played and measured on its own. Level must be within 0.05 dB of the written 0.5,
// frequency within a twentieth of a bin, and every spur at least 120 dB below the tone.
TEST_P (ConvertedTone, KeepsItsLevelAndFrequencyWithNothingBeside)
{
    const auto& c = GetParam();
    const double lowerNyquist = std::min (c.fileRate, c.deviceRate) / 2;
    // Guards the table: for 22050 to 44100 Hz, 9900 Hz is under 0.9 * 11025 = 9922.5.
    ASSERT_LT (c.toneHz, 0.9 * lowerNyquist);

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto tone = playTone (c, channel);
        const double binHz = c.deviceRate / analysed;

        EXPECT_NEAR (20.0 * std::log10 (tone.amplitude / 0.5), 0.0, 0.05) << "channel " << channel;
        EXPECT_NEAR (tone.frequency, c.toneHz, 0.05 * binHz) << "channel " << channel;
        EXPECT_LE (tone.worstSpurDbc, -120.0) << "channel " << channel << ", at " << tone.worstSpurHz << " Hz";
    }
}

// Rates go both up and down, and include the fractional 44100.9 that takes the transport path in
// playTone.
INSTANTIATE_TEST_SUITE_P (Rates, ConvertedTone, ::testing::Values (
    ToneCase { 8000.0, 48000.0, 3500.0 },
    ToneCase { 8000.0, 96000.0, 1000.0 },
    ToneCase { 22050.0, 48000.0, 9000.0 },
    ToneCase { 22050.0, 44100.0, 9900.0 },
    ToneCase { 44100.0, 48000.0, 1000.0 },
    ToneCase { 44100.0, 48000.0, 10000.0 },
    ToneCase { 44100.0, 48000.0, 19800.0 },
    ToneCase { 44100.0, 96000.0, 15000.0 },
    ToneCase { 44100.9, 48000.0, 19800.0 },
    ToneCase { 44100.9, 44100.0, 19000.0 },
    ToneCase { 48000.0, 44100.0, 18000.0 },
    ToneCase { 48000.0, 44100.0, 19800.0 },
    ToneCase { 48000.0, 88200.0, 21500.0 },
    ToneCase { 88200.0, 96000.0, 39000.0 },
    ToneCase { 96000.0, 48000.0, 21500.0 },
    ToneCase { 96000.0, 44100.0, 12345.0 },
    ToneCase { 192000.0, 96000.0, 43000.0 },
    ToneCase { 192000.0, 88200.0, 30000.0 },
    ToneCase { 384000.0, 44100.0, 19800.0 },
    ToneCase { 384000.0, 96000.0, 43000.0 }),
    [] (const auto& testCase) { return caseName (testCase.param); });

// Content of a file above the device's Nyquist frequency is removed, not folded back.
class ConvertedAboveNyquist : public ::testing::TestWithParam<ToneCase> {};

// Only channel 0 is played. The strongest component left must sit 100 dB below the written 0.5,
// that is, strongestDb must be under about -106 dB.
TEST_P (ConvertedAboveNyquist, IsRemovedByAtLeast100dB)
{
    const auto& c = GetParam();
    ASSERT_GT (c.toneHz, c.deviceRate / 2);
    ASSERT_LT (c.toneHz, c.fileRate / 2);

    const auto residue = playTone (c, 0);
    EXPECT_LE (residue.strongestDb - 20.0 * std::log10 (0.5), -100.0) << "at " << residue.strongestHz << " Hz";
}

// Each tone lies between the two Nyquist frequencies; for example, 22500 Hz lies between 22050 and
// 24000 for 48000 to 44100 Hz.
INSTANTIATE_TEST_SUITE_P (Rates, ConvertedAboveNyquist, ::testing::Values (
    ToneCase { 48000.0, 44100.0, 22500.0 },
    ToneCase { 96000.0, 48000.0, 24500.0 },
    ToneCase { 96000.0, 44100.0, 40000.0 },
    ToneCase { 192000.0, 88200.0, 60000.0 },
    ToneCase { 384000.0, 44100.0, 150000.0 }),
    [] (const auto& testCase) { return caseName (testCase.param); });
