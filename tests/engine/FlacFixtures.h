#pragma once

#include "AudioFixtures.h"
#include "CraftedFiles.h"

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
