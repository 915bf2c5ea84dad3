/*
 * Inspects the raw bytes of an audio file before any decoder sees them. identifyContent names the
 * container from its leading bytes, and falls back on searching for a chain of MPEG audio frames
 * after any ID3v2 tags. checkWav, checkAiff and checkFlac walk their container's structure. They
 * refuse headers and chunks whose values are out of range or lie outside the file, and report how
 * many whole frames of sample data are present. The walkers share readAt, readChunkHeader and
 * withData, and return an empty PcmData on refusal. Most functions leave the stream's position
 * wherever they last read, so callers rewind afterwards.
 */
#include "FileChecks.h"

#include "FlacFrames.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace filechecks
{
namespace
{
    using Bytes4 = std::array<char, 4>;

    // Fails on a negative position, a failed seek or a short read, so an offset claimed beyond the
    // file fails rather than yielding partial bytes.
    bool readAt (juce::InputStream& stream, juce::int64 position, void* destination, int numBytes)
    {
        return position >= 0 && stream.setPosition (position) && stream.read (destination, numBytes) == numBytes;
    }

    // Compares exactly four bytes. The tag parameter's array size of 5 accepts only four-character
    // literals with their terminator.
    bool is (const char* bytes, const char (&tag)[5])
    {
        return std::memcmp (bytes, tag, 4) == 0;
    }

    // RIFF and WAV fields are little-endian; AIFF and FLAC fields are big-endian.
    juce::uint32 littleEndian32 (const unsigned char* p) { return juce::ByteOrder::littleEndianInt (p); }
    juce::uint16 littleEndian16 (const unsigned char* p) { return juce::ByteOrder::littleEndianShort (p); }
    juce::uint32 bigEndian32 (const unsigned char* p) { return juce::ByteOrder::bigEndianInt (p); }
    juce::uint16 bigEndian16 (const unsigned char* p) { return juce::ByteOrder::bigEndianShort (p); }

    // As many as the reader check lets through.
    constexpr unsigned int maxChannels = 256;

    // More than any file system holds. The framework's reader adds a 64-bit
    // size to a position unchecked, so a larger one is refused.
    constexpr juce::int64 maxClaimedSize = (juce::int64) 1 << 62;

    // a + b for sizes and positions that are not negative, held at the
    // largest value instead of overflowing.
    juce::int64 plus (juce::int64 a, juce::int64 b)
    {
        // Example: plus(max - 3, 10) gives max rather than wrapping negative, so an end or
        // position built with it stays beyond every real offset.
        return a > std::numeric_limits<juce::int64>::max() - b ? std::numeric_limits<juce::int64>::max() : a + b;
    }

    bool isWholeBytePcmWidth (unsigned int bits)
    {
        return bits == 8 || bits == 16 || bits == 24 || bits == 32;
    }

    // Counts the whole frames in the part of [dataStart, dataEnd) that lies inside the file,
    // capped by the claim. Example: claim 1000, data from 44 to 4044, file of 2044 bytes, 4 bytes
    // per frame gives 2000 bytes, so 500 frames. A start past the end gives 0.
    PcmData withData (juce::int64 claimedFrames, juce::int64 dataStart, juce::int64 dataEnd, juce::int64 fileSize,
                      int bytesPerFrame)
    {
        const auto bytesPresent = std::max ((juce::int64) 0, std::min (dataEnd, fileSize) - dataStart);
        return { true, std::min (claimedFrames, bytesPresent / bytesPerFrame) };
    }

    struct ChunkHeader
    {
        char type[4];
        juce::uint32 length;
        juce::int64 body;
    };

    // Reads the 8-byte type-and-length header at position; body is where the chunk's contents
    // begin. The length is not checked against anything here.
    bool readChunkHeader (juce::InputStream& stream, juce::int64 position, bool bigEndian, ChunkHeader& header)
    {
        unsigned char h[8];

        if (! readAt (stream, position, h, 8))
            return false;

        std::memcpy (header.type, h, 4);
        header.length = bigEndian ? bigEndian32 (h + 4) : littleEndian32 (h + 4);
        header.body = position + 8;
        return true;
    }

    //==========================================================================
    // WAV: walked chunk by chunk, the way the framework's reader walks it, so
    // that every chunk that reader parses is known to lie inside the file.
    struct WavFormat
    {
        unsigned int channels = 0;
        unsigned int bits = 0;
        int bytesPerFrame = 0;
    };

    // f is zeroed first and only min(length, 40) bytes are read, so a 16-byte format chunk leaves
    // the extension fields at zero. The fields sit at offsets 0 (tag), 2 (channels), 4 (rate), 12
    // (block align) and 14 (bits).
    bool readWavFormat (juce::InputStream& stream, juce::int64 body, juce::uint32 length, WavFormat& format)
    {
        unsigned char f[40] {};

        if (length < 16 || ! readAt (stream, body, f, (int) std::min<juce::uint32> (length, sizeof (f))))
            return false;

        const auto tag = littleEndian16 (f);
        const auto channels = (unsigned int) littleEndian16 (f + 2);
        const auto rate = (juce::int32) littleEndian32 (f + 4);
        const auto blockAlign = (unsigned int) littleEndian16 (f + 12);
        const auto bits = (unsigned int) littleEndian16 (f + 14);

        // The rate is read as signed, so a value of 2^31 or more counts as negative and is refused
        // along with 0.
        if (channels < 1 || channels > maxChannels || rate <= 0)
            return false;

        bool isFloat = tag == 3;

        // The extensible tag needs all 40 bytes. Its sub-format's first four bytes, at offset 24,
        // must be 1 (PCM) or 3 (float), and the twelve bytes at offset 28 must match one of the
        // two tables.
        if (tag == 0xfffe)
        {
            if (length < 40)
                return false;

            // The sub-format's GUID: PCM or float in the common base, or the
            // ambisonic PCM one.
            static constexpr unsigned char base[] { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
            static constexpr unsigned char ambisonic[] { 0x21, 0x07, 0xd3, 0x11, 0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00 };
            const auto data1 = littleEndian32 (f + 24);
            const bool inBase = std::memcmp (f + 28, base, 12) == 0;

            if (data1 == 3 && inBase)
                isFloat = true;
            else if (! (data1 == 1 && (inBase || std::memcmp (f + 28, ambisonic, 12) == 0)))
                return false;
        }
        else if (tag != 1 && tag != 3)
        {
            return false;
        }

        // Float data must be 32-bit; PCM must be 8, 16, 24 or 32 bits.
        if (isFloat ? bits != 32 : ! isWholeBytePcmWidth (bits))
            return false;

        format.channels = channels;
        format.bits = bits;
        format.bytesPerFrame = (int) (channels * bits / 8);
        // Block alignment must equal the computed frame size; for example, 2 channels of 24 bits
        // give 6. With channels at least 1 and bits at least 8, bytesPerFrame is never 0 for the
        // divisions in checkWav.
        return blockAlign == (unsigned int) format.bytesPerFrame;
    }

    // Sub-chunks of a cue list: the framework's reader takes a short one's
    // text length as negative and then reads to the end of the file.
    bool isSafeCueList (juce::InputStream& stream, juce::int64 position, juce::int64 end)
    {
        // Each sub-chunk, header and body, must fit before the list's end, and bodies are padded
        // to even length. Example: a labl of length 5 at position p moves the walk to p + 14.
        while (position < end)
        {
            unsigned char h[8];

            if (position + 8 > end || ! readAt (stream, position, h, 8))
                return false;

            const auto length = littleEndian32 (h + 4);
            const auto minimum = is ((const char*) h, "ltxt") ? 20u
                               : (is ((const char*) h, "labl") || is ((const char*) h, "note")) ? 4u : 0u;

            if (length < minimum || position + 8 + length > end)
                return false;

            position += 8 + length + (length & 1);
        }

        return true;
    }
}

//==============================================================================
PcmData checkWav (juce::InputStream& stream)
{
    const auto fileSize = stream.getTotalLength();
    unsigned char h[12];

    // The 12-byte header must start with RIFF or RF64 and carry WAVE at offset 8.
    if (! readAt (stream, 0, h, 12) || ! is ((const char*) h + 8, "WAVE"))
        return {};

    const bool isRF64 = is ((const char*) h, "RF64");

    if (! isRF64 && ! is ((const char*) h, "RIFF"))
        return {};

    // end is the 32-bit RIFF size plus that header's own 8 bytes; chunks are walked from offset 12
    // up to it.
    juce::int64 end = (juce::int64) littleEndian32 (h + 4) + 8;
    juce::int64 position = 12;
    juce::int64 rf64DataLength = 0;

    // RF64 keeps its true sizes in a ds64 chunk that must come first. Its first two 64-bit body
    // fields give the RIFF size and the data size.
    if (isRF64)
    {
        unsigned char ds64[8 + 28];

        if (! readAt (stream, position, ds64, sizeof (ds64)) || ! is ((const char*) ds64, "ds64"))
            return {};

        const auto length = littleEndian32 (ds64 + 4);
        const auto riffLength = (juce::int64) juce::ByteOrder::littleEndianInt64 (ds64 + 8);
        rf64DataLength = (juce::int64) juce::ByteOrder::littleEndianInt64 (ds64 + 16);

        // Sizes of 2^63 and more read as negative.
        if (length < 28 || position + 8 + length > fileSize || riffLength < 4 || rf64DataLength < 0
            || rf64DataLength > maxClaimedSize)
            return {};

        // A RIFF size past the end of the file ends the walk there, as for RIFF.
        end = plus (riffLength, 8);
        // The walk resumes after ds64, with the chunk's length padded to even.
        position += 8 + length + (length & 1);
    }

    WavFormat format;
    bool seenFormat = false;
    bool seenData = false;
    PcmData result;

    // The walk stops at the RIFF end, or when no full chunk header fits in the file, whichever
    // comes first. A RIFF size larger than the file is therefore tolerated.
    while (position < end && position + 8 <= fileSize)
    {
        ChunkHeader chunk;

        if (! readChunkHeader (stream, position, false, chunk))
            return {};

        const auto* type = chunk.type;
        const auto length = chunk.length;
        const auto body = chunk.body;

        if (is (type, "data"))
        {
            // A data chunk must come after the fmt chunk and appear only once, since its frames
            // are counted with that chunk's frame size.
            if (seenData || ! seenFormat)
                return {};

            seenData = true;

            // The only chunk allowed to run past the end: a cut-off recording
            // plays what it holds.
            const auto dataLength = isRF64 ? rf64DataLength : (juce::int64) length;
            // In RF64 the data chunk's own 32-bit length is replaced by the size from ds64.
            // Example: 8000 bytes of 4-byte frames claim 2000 frames, which withData then trims to
            // what the file holds.
            result = withData (dataLength / format.bytesPerFrame, body, plus (body, dataLength), fileSize, format.bytesPerFrame);
            // plus keeps a huge RF64 length from wrapping, so the walk simply ends past the RIFF
            // end.
            position = plus (plus (body, dataLength), dataLength & 1);
            continue;
        }

        // Every chunk other than data must lie wholly inside the file.
        if (body + length > fileSize)
            return {};

        if (is (type, "fmt "))
        {
            // A second fmt chunk, or one that comes after data, is refused.
            if (seenFormat || seenData || ! readWavFormat (stream, body, length, format))
                return {};

            seenFormat = true;
        }
        else if (is (type, "LIST"))
        {
            char listType[4];

            // A LIST starts with its four-character type, and only an adtl list has its sub-chunks
            // checked.
            if (length < 4 || ! readAt (stream, body, listType, 4))
                return {};

            if (is (listType, "adtl") && ! isSafeCueList (stream, body + 4, body + length))
                return {};
        }

        // Chunks are padded to even length, so an odd length skips one more byte.
        position = body + length + (length & 1);
    }

    // A file with no data chunk gives an empty result, whatever else was walked.
    return seenData ? result : PcmData {};
}

//==============================================================================
PcmData checkAiff (juce::InputStream& stream)
{
    const auto fileSize = stream.getTotalLength();
    unsigned char h[12];

    // The header must be FORM followed by AIFF or AIFC; every field from here on is big-endian.
    if (! readAt (stream, 0, h, 12) || ! is ((const char*) h, "FORM")
        || ! (is ((const char*) h + 8, "AIFF") || is ((const char*) h + 8, "AIFC")))
        return {};

    // The size is taken as a signed 32-bit value. A size of 2^31 or more therefore puts end below
    // 12, the walk ends at once, and the result is empty.
    const juce::int64 end = (juce::int64) (juce::int32) bigEndian32 (h + 4) + 8;
    juce::int64 position = 12;

    int bytesPerFrame = 0;
    // SSND is accepted only after COMM, which sets claimedFrames and bytesPerFrame, so both hold
    // COMM's values by the time they are used.
    juce::int64 claimedFrames = 0;
    bool seenVersion = false, seenCommon = false, seenData = false;
    PcmData result;

    while (position < end && position + 8 <= fileSize)
    {
        ChunkHeader chunk;

        if (! readChunkHeader (stream, position, true, chunk))
            return {};

        const auto* type = chunk.type;
        const auto length = chunk.length;
        const auto body = chunk.body;
        const auto chunkEnd = body + length;

        if (is (type, "SSND"))
        {
            unsigned char s[4];

            // SSND starts with a 4-byte offset and a 4-byte block size. It needs an earlier COMM,
            // at least those 8 bytes, and may appear only once.
            if (seenData || ! seenCommon || length < 8 || ! readAt (stream, body, s, 4))
                return {};

            const auto offset = (juce::int32) bigEndian32 (s);
            const auto dataStart = body + 8 + offset;

            // A negative offset, or a data start past the chunk's end, is refused. Like WAV data,
            // the chunk itself may run past the end of the file.
            if (offset < 0 || dataStart > chunkEnd)
                return {};

            seenData = true;
            // The claim is the smaller of COMM's frame count and the chunk length in frames.
            // Example: 1000 frames in COMM, length 2008, 2 bytes per frame gives min(1000, 1004) =
            // 1000, which is then trimmed to the bytes in the file.
            result = withData (std::min (claimedFrames, (juce::int64) length / bytesPerFrame),
                               dataStart, chunkEnd, fileSize, bytesPerFrame);
        }
        else
        {
            // Every chunk other than SSND must lie inside the file.
            if (chunkEnd > fileSize)
                return {};

            if (is (type, "COMM"))
            {
                unsigned char m[22] {};

                // COMM needs 18 bytes: channels at 0, frames at 2, bits at 6 and the 80-bit rate
                // at 8. A longer AIFC COMM carries its compression type at 18, so 22 bytes are
                // read.
                if (seenCommon || seenData || length < 18
                    || ! readAt (stream, body, m, length > 18 ? 22 : 18))
                    return {};

                seenCommon = true;
                const auto channels = (unsigned int) bigEndian16 (m);
                claimedFrames = (juce::int32) bigEndian32 (m + 2);
                const auto bits = (unsigned int) bigEndian16 (m + 6);

                // Frames are read as signed, so a count of 2^31 or more is refused as negative.
                if (channels < 1 || channels > maxChannels || claimedFrames < 0 || ! isWholeBytePcmWidth (bits))
                    return {};

                // The 80-bit rate, read the way the framework reads it.
                const auto* rate = m + 8;

                if ((rate[0] & 0x80) != 0 || rate[0] <= 0x3f || rate[0] > 0x40 || (rate[0] == 0x40 && rate[1] > 0x1c))
                    return {};

                if ((bigEndian32 (rate + 2) >> (16414 - bigEndian16 (rate))) == 0)
                    return {};

                // Only the listed compression types pass, and fl32 or FL32 only at 32 bits. An
                // 18-byte COMM has no compression type and nothing more to check.
                if (length > 18)
                {
                    const auto* compression = (const char*) m + 18;
                    const bool isFloat = is (compression, "fl32") || is (compression, "FL32");

                    if (! (isFloat || is (compression, "NONE") || is (compression, "twos") || is (compression, "sowt"))
                        || (isFloat && bits != 32))
                        return {};
                }

                // At least 1 here, because channels are at least 1 and bits at least 8.
                bytesPerFrame = (int) (channels * bits / 8);
            }
            else if (is (type, "FVER"))
            {
                unsigned char v[4];

                if (length < 4 || ! readAt (stream, body, v, 4))
                    return {};

                // Seeing FVER allows the rule below to end the walk on an unlisted chunk.
                seenVersion = true;
                const auto version = bigEndian32 (v);

                // The framework's reader stops at any other version.
                if (version != 0 && version != 0xa2805140)
                    break;
            }
            else if (! is (type, "MARK") && ! is (type, "COMT") && ! is (type, "INST")
                     && ! is (type, "basc") && ! is (type, "cate") && seenVersion && seenData && seenCommon)
            {
                // Once version, common and sound chunks have all been seen, any chunk other than
                // the five listed ends the walk with the result already set.
                break;
            }
        }

        // Odd lengths are padded to even, as in WAV.
        position = chunkEnd + (chunkEnd & 1);
    }

    return seenData ? result : PcmData {};
}

//==============================================================================
PcmData checkFlac (juce::InputStream& stream)
{
    // Leading ID3v2 tags are skipped; id3v2Length measures from the current position, hence the
    // rewind.
    stream.setPosition (0);
    auto position = id3v2Length (stream);
    unsigned char info[4 + 4 + 34];

    // Requires fLaC, then a metadata header whose type bits (the low seven bits of its first byte)
    // are 0 and whose 24-bit length is 34: a STREAMINFO block coming first.
    if (! readAt (stream, position, info, sizeof (info)) || std::memcmp (info, "fLaC", 4) != 0
        || (info[4] & 0x7f) != 0 || (((unsigned) info[5] << 16) | ((unsigned) info[6] << 8) | info[7]) != 34)
        return {};

    const auto* streamInfo = info + 8;
    const auto minBlock = (unsigned) bigEndian16 (streamInfo);
    const auto maxBlock = (unsigned) bigEndian16 (streamInfo + 2);
    // Bytes 10 to 13 of STREAMINFO pack a 20-bit sample rate, 3 bits of channels minus one and 5
    // bits of bits-per-sample minus one. The low 4 bits begin the total-sample count, which is not
    // used here.
    const auto packed = bigEndian32 (streamInfo + 10);
    const auto rate = packed >> 12;
    const auto channels = ((packed >> 9) & 7) + 1;
    const auto bits = ((packed >> 4) & 31) + 1;

    // By construction channels fall between 1 and 8 and bits between 1 and 32, so only the block
    // sizes, a zero rate and bits below 4 need refusing.
    if (minBlock < 16 || maxBlock < minBlock || rate == 0 || bits < 4)
        return {};

    // Past the metadata, each block inside the file.
    const auto fileSize = stream.getTotalLength();
    // position moves back to the STREAMINFO header, so the walk below steps over every metadata
    // block, that one included.
    position += 4;

    for (bool last = false; ! last;)
    {
        unsigned char h[4];

        if (! readAt (stream, position, h, 4))
            return {};

        last = (h[0] & 0x80) != 0;
        // Each block header holds a last-block flag in its top bit and a 24-bit length; a block
        // that ends past the file is refused.
        position += 4 + (((juce::int64) h[1] << 16) | ((juce::int64) h[2] << 8) | h[3]);

        if (position > fileSize)
            return {};
    }

    // The first frame's header: channels, sample size and block size.
    unsigned char f[16] {};
    // Up to 16 bytes of the first frame are read, and fewer than 6 remaining is refused.
    const auto available = (int) std::min<juce::int64> (sizeof (f), fileSize - position);
    flacframes::Header first;

    // The first frame must agree with STREAMINFO on channels and, unless the frame's value is 0,
    // on bits. Its block size may not exceed the maximum.
    if (available < 6 || ! readAt (stream, position, f, available) || ! flacframes::parseHeader (f, available, first, false)
        || first.channels != channels || (first.bits != 0 && first.bits != bits) || first.blockSize > maxBlock)
        return {};

    // FLAC gets no frame count here: -1 leaves the length to the reader.
    return { true, -1 };
}

//==============================================================================
juce::int64 id3v2Length (juce::InputStream& stream)
{
    // Measures every ID3v2 tag stacked from the stream's current position, and restores that
    // position before returning.
    const auto start = stream.getPosition();
    juce::int64 total = 0;

    for (;;)
    {
        unsigned char h[10];

        // A tag header is ID3, with version bytes other than 0xff and four size bytes each below
        // 0x80; anything else ends the run.
        if (! readAt (stream, start + total, h, 10) || std::memcmp (h, "ID3", 3) != 0 || h[3] == 0xff || h[4] == 0xff
            || ((h[6] | h[7] | h[8] | h[9]) & 0x80) != 0)
            break;

        // The size is 28 bits, seven from each byte. Example: size bytes 0, 0, 2, 1 give 257, so
        // the tag takes 10 + 257 = 267 bytes, plus 10 more for a footer when flag 0x10 is set.
        const auto size = ((juce::int64) h[6] << 21) | ((juce::int64) h[7] << 14) | ((juce::int64) h[8] << 7) | h[9];
        total += 10 + size + ((h[5] & 0x10) != 0 ? 10 : 0);
    }

    stream.setPosition (start);
    return total;
}

namespace
{
    // version and layer hold the header's raw two-bit codes, as their comments show; length is the
    // whole frame in bytes.
    struct MpegFrame
    {
        int version = 0; // 0: 2.5, 2: 2, 3: 1
        int layer = 0;   // 1: III, 2: II, 3: I
        int rateIndex = 0;
        int length = 0;
    };

    bool parseMpegHeader (const unsigned char* p, MpegFrame& frame)
    {
        const auto h = bigEndian32 (p);

        // The top 11 bits must all be set: the frame sync.
        if ((h >> 21) != 0x7ff)
            return false;

        frame.version = (int) ((h >> 19) & 3);
        frame.layer = (int) ((h >> 17) & 3);
        const auto bitrateIndex = (int) ((h >> 12) & 15);
        frame.rateIndex = (int) ((h >> 10) & 3);
        const auto padding = (int) ((h >> 9) & 1);

        // Reserved values, and the free bit rate, which has no length.
        if (frame.version == 1 || frame.layer == 0 || bitrateIndex == 0 || bitrateIndex == 15
            || frame.rateIndex == 3 || (h & 3) == 2)
            return false;

        static constexpr int bitrates[2][3][15] {
            { { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 },      // MPEG-1 layer III
              { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 },      // MPEG-1 layer II
              { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 } }, // MPEG-1 layer I
            { { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },
              { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },
              { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 } }
        };
        // These are MPEG-1's rates; the shift below halves them for version code 2 and quarters
        // them for code 0.
        static constexpr int rates[3] { 44100, 48000, 32000 };

        const bool mpeg1 = frame.version == 3;
        const auto bitrate = bitrates[mpeg1 ? 0 : 1][frame.layer - 1][bitrateIndex] * 1000;
        const auto rate = rates[frame.rateIndex] >> (mpeg1 ? 0 : frame.version == 2 ? 1 : 2);

        if (frame.layer == 3)
            frame.length = (12 * bitrate / rate + padding) * 4;
        else if (frame.layer == 1 && ! mpeg1)
            frame.length = 72 * bitrate / rate + padding;
        else
            frame.length = 144 * bitrate / rate + padding;

        // A length of 4 or less could not hold its own header. Refusing it also means each step of
        // a frame chain moves forward.
        return frame.length > 4;
    }

    // Four frames in a row of the same stream, or fewer that end exactly at the
    // end of the file or at a trailing tag.
    bool isFrameChain (juce::InputStream& stream, juce::int64 position, juce::int64 fileSize)
    {
        MpegFrame first;

        // Up to four frames are followed. Each must match the first in version, layer and rate
        // index, and must end inside the file.
        for (int count = 0; count < 4; ++count)
        {
            if (count > 0 && position == fileSize)
                return true;

            // Eight bytes are read where the file has them, so APETAGEX can be compared. h is
            // zeroed, so a shorter read compares against zeros.
            unsigned char h[8] {};
            const auto available = (int) std::min<juce::int64> (8, fileSize - position);

            if (available < 4 || ! readAt (stream, position, h, available))
                return false;

            if (count > 0 && (std::memcmp (h, "TAG", 3) == 0 || std::memcmp (h, "APETAGEX", 8) == 0))
                return true;

            MpegFrame frame;

            if (! parseMpegHeader (h, frame))
                return false;

            if (count == 0)
                first = frame;
            else if (frame.version != first.version || frame.layer != first.layer || frame.rateIndex != first.rateIndex)
                return false;

            position += frame.length;

            if (position > fileSize)
                return false;
        }

        return true;
    }
}

juce::int64 findMpegAudioStart (juce::InputStream& stream)
{
    const auto fileSize = stream.getTotalLength();
    stream.setPosition (0);
    const auto start = id3v2Length (stream);
    // The search covers mpegSearchWindow bytes after any ID3v2 tags, or runs to the end of the
    // file if that comes sooner.
    const auto windowEnd = std::min (fileSize, start + mpegSearchWindow);

    // One byte more than the window, so the block is never of size zero, even when the tags reach
    // the end of the file.
    juce::HeapBlock<unsigned char> window ((size_t) std::max ((juce::int64) 0, windowEnd - start) + 1);
    const auto windowSize = (int) (windowEnd - start);

    if (windowSize < 4 || ! readAt (stream, start, window, windowSize))
        return -1;

    // Candidates are 0xff followed by a byte with its top three bits set. The first candidate that
    // starts a frame chain is returned; -1 means none did.
    for (int i = 0; i + 4 <= windowSize; ++i)
        if (window[i] == 0xff && (window[i + 1] & 0xe0) == 0xe0 && isFrameChain (stream, start + i, fileSize))
            return start + i;

    return -1;
}

//==============================================================================
Content identifyContent (juce::InputStream& stream)
{
    char h[12] {};

    if (! readAt (stream, 0, h, 12))
    {
        // Too short for any container; a few MPEG frames could still fit.
        return findMpegAudioStart (stream) >= 0 ? Content::mp3 : Content::unknown;
    }

    // Container tags are matched first, before the costlier MPEG search.
    if ((is (h, "RIFF") || is (h, "RF64")) && is (h + 8, "WAVE"))
        return Content::wav;

    if (is (h, "FORM") && (is (h + 8, "AIFF") || is (h + 8, "AIFC")))
        return Content::aiff;

    if (is (h, "OggS"))
        return Content::ogg;

    // FLAC may follow an ID3v2 tag as MPEG audio does.
    stream.setPosition (0);
    char afterTag[4];

    if (readAt (stream, id3v2Length (stream), afterTag, 4) && is (afterTag, "fLaC"))
        return Content::flac;

    // Anything else counts as MPEG audio only if a frame chain is found near the start.
    return findMpegAudioStart (stream) >= 0 ? Content::mp3 : Content::unknown;
}
}
