/*
 * Finds where a FLAC stream's audio ends from the file's raw bytes, without a decoder. parseHeader
 * reads one frame header and checks its CRC-8. findEnd reads at most tailWindow bytes from the end
 * of the file and keeps every header there that agrees with the stream description. It then walks
 * back from the last one until a frame's CRC-16 holds where a later header, a trailing tag or the
 * file ends. crc16 and findEnd share one CRC-16 table, built on first use.
 */
#include "FlacFrames.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace flacframes
{
namespace
{
    // A CRC-16 table for polynomial 0x8005, most significant bit first; the static local is built
    // once, on the first call.
    const std::array<juce::uint16, 256>& crc16Table()
    {
        static const auto table = []
        {
            std::array<juce::uint16, 256> t {};

            for (unsigned i = 0; i < 256; ++i)
            {
                auto crc = i << 8;

                for (int bit = 0; bit < 8; ++bit)
                    crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0x8005 : crc << 1;

                t[i] = (juce::uint16) crc;
            }

            return t;
        }();

        return table;
    }

    // A frame's first sample; -1 where blocks of varying size are counted by frame.
    juce::int64 startOf (const Header& header, const StreamShape& shape)
    {
        if (header.variableBlocks)
            return (juce::int64) header.number;

        // With fixed blocks the header counts frames, which becomes a sample only when every block
        // has one size: frame 10 of 4096-sample blocks starts at sample 40960.
        return shape.minBlock == shape.maxBlock ? (juce::int64) header.number * shape.maxBlock : -1;
    }

    // A header agrees with the stream description only if its frame holds no more samples than
    // maxBlock and its channels and bits match.
    bool matches (const Header& header, const StreamShape& shape)
    {
        return header.channels == shape.channels && (header.bits == 0 || header.bits == shape.bits)
            && header.blockSize <= shape.maxBlock;
    }
}

// CRC-8 with polynomial 0x07 starting from 0, the checksum a frame header ends with.
unsigned char crc8 (const unsigned char* data, size_t size)
{
    unsigned crc = 0;

    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];

        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80) != 0 ? ((crc << 1) ^ 0x07) & 0xff : (crc << 1) & 0xff;
    }

    return (unsigned char) crc;
}

unsigned crc16 (const unsigned char* data, size_t size)
{
    const auto& table = crc16Table();
    unsigned crc = 0;

    for (size_t i = 0; i < size; ++i)
        crc = ((crc << 8) ^ table[((crc >> 8) ^ data[i]) & 0xff]) & 0xffff;

    return crc;
}

// Returns false where the header would run past available bytes or uses a reserved code; six bytes
// (four fixed, one of number and the CRC-8) are the fewest a header takes.
bool parseHeader (const unsigned char* f, int available, Header& header, bool needCrc)
{
    if (available < 6 || f[0] != 0xff || (f[1] & 0xfe) != 0xf8 || (f[3] & 1) != 0)
        return false;

    header.variableBlocks = (f[1] & 1) != 0;
    const auto blockCode = (unsigned) f[2] >> 4;
    const auto rateCode = (unsigned) f[2] & 15;
    const auto assignment = (unsigned) f[3] >> 4;
    const auto sizeCode = ((unsigned) f[3] >> 1) & 7;
    static constexpr unsigned sizes[8] { 0, 8, 12, 0, 16, 20, 24, 32 };

    // Assignments 0 to 7 mean assignment plus one channels, 8 to 10 mean two channels coded as a
    // pair, and the rest are reserved and give 0.
    header.channels = assignment < 8 ? assignment + 1 : assignment < 11 ? 2u : 0u;
    header.bits = sizes[sizeCode];

    if (header.channels == 0 || sizeCode == 3 || blockCode == 0 || rateCode == 15)
        return false;

    // The frame or sample number, coded as UTF-8 is: the first byte's
    // leading ones give its length.
    int length = 1;

    if ((f[4] & 0x80) != 0)
    {
        length = 0;
        while (length < 8 && (f[4] & (0x80 >> length)) != 0)
            ++length;

        if (length < 2 || length > 7)
            return false;
    }

    if (4 + length > available)
        return false;

    // The first byte of an n-byte number keeps its low 7 - n bits, 0x1f for two bytes; each later
    // byte must start with bits 10 and adds six bits.
    header.number = length == 1 ? f[4] : (juce::uint64) (f[4] & (0x7f >> length));

    for (int i = 1; i < length; ++i)
    {
        if ((f[4 + i] & 0xc0) != 0x80)
            return false;

        header.number = (header.number << 6) | (f[4 + i] & 0x3f);
    }

    auto at = 4 + length;
    const auto extraBlock = blockCode == 6 ? 1 : blockCode == 7 ? 2 : 0;
    const auto extraRate = rateCode == 12 ? 1 : (rateCode == 13 || rateCode == 14) ? 2 : 0;

    // The extra block-size and rate bytes, and then the CRC-8 byte, must all lie within available.
    if (at + extraBlock + extraRate + 1 > available)
        return false;

    // Codes 2 to 5 give 576, 1152, 2304 and 4608 samples and 8 to 15 give 256 up to 32768; 6 and 7
    // read the size less one from one or two bytes after the number.
    if (blockCode == 1)
        header.blockSize = 192;
    else if (blockCode <= 5)
        header.blockSize = 576u << (blockCode - 2);
    else if (blockCode >= 8)
        header.blockSize = 256u << (blockCode - 8);
    else
        header.blockSize = (extraBlock == 1 ? f[at] : juce::ByteOrder::bigEndianShort (f + at)) + 1u;

    at += extraBlock + extraRate;
    return ! needCrc || crc8 (f, (size_t) at) == f[at];
}

End findEnd (juce::InputStream& stream, juce::int64 audioStart, const StreamShape& shape)
{
    End result;

    const auto fileSize = stream.getTotalLength();

    if (audioStart < 0 || fileSize <= audioStart)
        return result;

    const auto tailStart = std::max (audioStart, fileSize - (juce::int64) tailWindow);
    const auto size = (int) (fileSize - tailStart);
    std::vector<unsigned char> tail ((size_t) size);

    if (! stream.setPosition (tailStart) || stream.read (tail.data(), size) != size)
        return result;

    // Every header in the window that fits the stream; frames end where one
    // of them begins, at the end of the file, or before a trailing tag.
    struct Found { int at; Header header; };
    std::vector<Found> found;
    std::vector<int> ends;

    for (int i = 0; i + 6 <= size; ++i)
    {
        Header header;

        // No header is longer than 16 bytes: 4 fixed, up to 7 of number, 2 of block size, 2 of
        // rate and the CRC-8.
        if (tail[(size_t) i] == 0xff && parseHeader (tail.data() + i, std::min (16, size - i), header, true)
            && matches (header, shape))
        {
            found.push_back ({ i, header });
            ends.push_back (i);
        }
    }

    // Tags after the audio: an ID3v1 tag, an APE tag before or after it.
    auto tagsEnd = size;

    if (size >= 128 && std::memcmp (tail.data() + size - 128, "TAG", 3) == 0)
        ends.push_back (tagsEnd = size - 128);

    // An APE footer is 32 bytes long and ends where the audio or the ID3v1 tag does; its size
    // field gets 32 more bytes when the top bit of the word at offset 20 is set.
    if (tagsEnd >= 32 && std::memcmp (tail.data() + tagsEnd - 32, "APETAGEX", 8) == 0)
    {
        const auto* footer = tail.data() + tagsEnd - 32;
        const auto tagSize = (juce::int64) juce::ByteOrder::littleEndianInt (footer + 12)
                           + ((juce::ByteOrder::littleEndianInt (footer + 20) & 0x80000000u) != 0 ? 32 : 0);

        if (tagSize <= tagsEnd)
            ends.push_back ((int) (tagsEnd - tagSize));
    }

    // The file's end is always a possible end; duplicates go, so each end is tried once per
    // candidate.
    ends.push_back (size);
    std::sort (ends.begin(), ends.end());
    ends.erase (std::unique (ends.begin(), ends.end()), ends.end());

    const auto& table = crc16Table();

    // Taken from the last matching header alone: frame 99 of 4096-sample blocks gives 409600.
    if (! found.empty() && startOf (found.back().header, shape) >= 0)
        result.lastClaimed = startOf (found.back().header, shape) + found.back().header.blockSize;

    // From the last header back: the first whose frame's checksum holds at
    // one of the ends after it. A file cut inside a frame ends before it.
    // Damage all through the window is not searched to its start.
    constexpr int maxTried = 64;
    int tried = 0;

    for (auto candidate = found.rbegin(); candidate != found.rend() && tried++ < maxTried; ++candidate)
    {
        const auto& header = candidate->header;

        if (startOf (header, shape) < 0)
            return result;

        unsigned crc = 0;
        // Ends are tried in order past the candidate; a checksum that fails at one end may belong
        // to a header-like pattern inside the frame's data, so the CRC runs on to the next end.
        auto end = std::upper_bound (ends.begin(), ends.end(), candidate->at + 2);

        for (int i = candidate->at; end != ends.end(); ++i)
        {
            // The two bytes before an end hold the stored CRC-16, big-endian, and crc so far
            // covers the frame from its header up to them; crc is updated only after this check,
            // so those two bytes count only for later ends.
            if (i + 2 == *end)
            {
                const auto stored = ((unsigned) tail[(size_t) i] << 8) | tail[(size_t) i + 1];

                if (stored == crc)
                {
                    result.whole = startOf (header, shape) + header.blockSize;
                    return result;
                }

                ++end;
            }

            crc = ((crc << 8) ^ table[((crc >> 8) ^ tail[(size_t) i]) & 0xff]) & 0xffff;
        }
    }

    return result;
}
}
