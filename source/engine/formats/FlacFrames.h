#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// FLAC frame headers read straight from a file's bytes, without a decoder.
namespace flacframes
{
    // Bits written most significant first, as FLAC stores them.
    class BitWriter
    {
    public:
        // At most 64 bits at a time.
        void put (juce::uint64 value, int bits)
        {
            jassert (bits <= 64);

            for (int i = bits - 1; i >= 0; --i)
            {
                if (used == 0)
                    bytes.push_back (0);

                if (((value >> i) & 1) != 0)
                    bytes.back() |= (unsigned char) (0x80 >> used);

                used = (used + 1) & 7;
            }
        }

        // The rest of the last byte stays 0.
        void align() { used = 0; }

        std::vector<unsigned char> bytes;

    private:
        int used = 0;
    };

    // The checksums of frame headers and of whole frames.
    unsigned char crc8 (const unsigned char* data, size_t size);
    unsigned crc16 (const unsigned char* data, size_t size);

    struct Header
    {
        unsigned channels = 0;
        unsigned bits = 0;       // 0: as the stream description says
        unsigned blockSize = 0;
        juce::uint64 number = 0; // frame number, or first sample with variable blocks
        bool variableBlocks = false;
    };

    // A frame header at f, checked against its own CRC-8 when needCrc.
    bool parseHeader (const unsigned char* f, int available, Header& header, bool needCrc);

    // What the stream description says every frame is like.
    struct StreamShape
    {
        unsigned channels = 0;
        unsigned bits = 0;
        unsigned minBlock = 0;
        unsigned maxBlock = 0;
    };

    // How far a frame after the stream description may lie from the end of
    // the file and still be found by findEnd.
    constexpr int tailWindow = 1 << 20;

    // Where the stream ends by its last frames, near the end of the file.
    // whole: the sample just past the last whole frame, one whose CRC-16
    // holds where a later frame or a tag begins or at the end of the file.
    // lastClaimed: the same by the last frame header, its frame unchecked.
    // -1 where there is none, or where the stream's frame numbers cannot be
    // turned into samples (blocks of varying size counted by frame).
    struct End
    {
        juce::int64 whole = -1;
        juce::int64 lastClaimed = -1;
    };

    End findEnd (juce::InputStream& stream, juce::int64 audioStart, const StreamShape& shape);
}
