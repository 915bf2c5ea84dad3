#pragma once

#include "engine/AudioFixtures.h"
#include "CraftedFiles.h"

#include "engine/formats/FlacFrames.h"

#include <cstdint>

// FLAC files as an encoder writing to a pipe leaves them: the stream
// description's total of samples is 0, "unknown".
namespace flacfixtures
{
    // Offsets into a file that starts with "fLaC": the block header, then the
    // stream description, whose total of samples is its bytes 13 (low half) to 17.
    constexpr size_t streamInfo = 8;

    inline juce::int64 storedLength (const crafted::Bytes& b)
    {
        const auto* s = b.data() + streamInfo;
        return ((juce::int64) (s[13] & 15) << 32) | ((juce::int64) s[14] << 24) | ((juce::int64) s[15] << 16)
             | ((juce::int64) s[16] << 8) | s[17];
    }

    inline void forgetLength (crafted::Bytes& b)
    {
        auto* s = b.data() + streamInfo;
        s[13] &= 0xf0;
        s[14] = s[15] = s[16] = s[17] = 0;
    }

    // Written by the framework's encoder, then, when asked, with its length
    // forgotten and cut short `cutBytes` before its end.
    inline juce::File write (const FixtureFolder& folder, const juce::String& name, const juce::AudioBuffer<float>& audio,
                             double rate, int bits, bool unknownLength, size_t cutBytes = 0)
    {
        juce::FlacAudioFormat flac;
        const auto written = folder.write (name + ".source.flac", flac, audio, rate, bits);

        if (! written.existsAsFile())
            return {};

        auto bytes = crafted::read (written);

        if (unknownLength)
            forgetLength (bytes);

        bytes.resize (bytes.size() - std::min (cutBytes, bytes.size()));
        return crafted::write (folder.file (name), bytes);
    }
}

namespace flacfixtures
{
    // White noise, which hardly compresses.
    inline juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, float level = 0.5f)
    {
        juce::Random random (42);
        juce::AudioBuffer<float> audio (numChannels, numSamples);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                audio.setSample (c, i, level * (2.0f * random.nextFloat() - 1.0f));

        return audio;
    }

    // What a command writes to its standard output, as a file; invalid when
    // the command is missing or fails.
    inline juce::File writeOutputOf (const juce::File& target, const juce::StringArray& command)
    {
        juce::ChildProcess child;

        if (! child.start (command, juce::ChildProcess::wantStdOut))
            return {};

        juce::MemoryOutputStream out;
        char buffer[65536];

        for (;;)
        {
            const auto got = child.readProcessOutput (buffer, (int) sizeof (buffer));

            if (got <= 0)
                break;

            out.write (buffer, (size_t) got);
        }

        if (! child.waitForProcessToFinish (60000) || child.getExitCode() != 0 || out.getDataSize() == 0)
            return {};

        target.replaceWithData (out.getData(), out.getDataSize());
        return target;
    }
}

namespace flacfixtures
{
    // A mono 16-bit stream in blocks of 32768 samples, each split into 32768
    // residual partitions (the finest FLAC allows) of one escaped sample: what
    // no usual encoder writes, so that a decoder meets its largest partition
    // tables. The samples are the sine's, quantised.
    inline crafted::Bytes finestPartitions (int numBlocks, double rate, double frequency)
    {
        constexpr unsigned blockSize = 32768, partitionOrder = 15;
        flacframes::BitWriter w;
        w.put (0x664c6143, 32);                     // "fLaC"
        w.put (0x80000022, 32);                     // the last block: the stream description
        w.put (blockSize, 16);
        w.put (blockSize, 16);
        w.put (0, 48);                              // frame sizes unknown
        w.put ((unsigned) rate, 20);
        w.put (0, 3);                               // one channel
        w.put (15, 5);                              // 16 bits
        w.put ((juce::uint64) numBlocks * blockSize, 36);
        w.put (0, 64);                              // no signature
        w.put (0, 64);

        for (int block = 0; block < numBlocks; ++block)
        {
            const auto start = w.bytes.size();
            w.put (0xfff8, 16);                     // blocks counted by frame
            w.put (0x70, 8);                        // block size in 16 bits, rate as described
            w.put (0x08, 8);                        // one channel, 16 bits
            w.put ((unsigned) block, 8);            // frame number (below 128)
            w.put (blockSize - 1, 16);
            w.put (flacframes::crc8 (w.bytes.data() + start, w.bytes.size() - start), 8);
            w.put (0x10, 8);                        // fixed predictor of order 0
            w.put (0, 2);
            w.put (partitionOrder, 4);

            for (unsigned i = 0; i < blockSize; ++i)
            {
                const auto n = (double) block * blockSize + i;
                const auto sample = (int) std::lround (16000.0 * std::sin (juce::MathConstants<double>::twoPi * frequency * n / rate));
                w.put (15, 4);                      // escaped partition of 16-bit residuals
                w.put (16, 5);
                w.put ((juce::uint64) (sample & 0xffff), 16);
            }

            w.align();
            w.put (flacframes::crc16 (w.bytes.data() + start, w.bytes.size() - start), 16);
        }

        return crafted::Bytes (w.bytes.begin(), w.bytes.end());
    }
}
