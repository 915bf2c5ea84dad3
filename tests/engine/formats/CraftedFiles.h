/*
 * Builds RIFF/WAV, RF64 and AIFF/AIFC files in memory one field at a time, so a test can set any
 * size, format or header field to any value, then write the bytes to disk or read a file back. The
 * 16-bit writers underlie the 32- and 64-bit ones. chunk and chunkClaiming append tagged chunks to
 * a buffer, and riff, form, wav, rf64 and aiff wrap such chunks in their outer container. The MPEG
 * and FLAC walkers find frame headers inside encoded files, so a test can alter frames in place or
 * splice them between files. randomBytes gives the same noise for the same seed.
 */
#pragma once

#include <juce_core/juce_core.h>

#include "engine/formats/FileChecks.h"

#include <cstdint>
#include <functional>
#include <vector>

// Containers written byte by byte, so a test can put any value in any field.
namespace crafted
{
    using Bytes = std::vector<std::uint8_t>;

    inline void append (Bytes& out, const void* data, size_t size)
    {
        // The caller must make sure data points to at least size readable bytes.
        const auto* p = static_cast<const std::uint8_t*> (data);
        out.insert (out.end(), p, p + size);
    }

    // Writes exactly four characters and no terminating zero, so fourCC must hold at least four
    // characters.
    inline void tag (Bytes& out, const char* fourCC) { append (out, fourCC, 4); }

    // Only the low 16 bits of v survive the casts: le16 (out, 0x12345) writes 0x45, 0x23.
    inline void le16 (Bytes& out, std::uint32_t v) { out.push_back ((std::uint8_t) v); out.push_back ((std::uint8_t) (v >> 8)); }
    // The low half goes first, so 0x11223344 becomes 44 33 22 11.
    inline void le32 (Bytes& out, std::uint32_t v) { le16 (out, v & 0xffff); le16 (out, v >> 16); }
    inline void be16 (Bytes& out, std::uint32_t v) { out.push_back ((std::uint8_t) (v >> 8)); out.push_back ((std::uint8_t) v); }
    // The high half goes first, so 0x11223344 becomes 11 22 33 44.
    inline void be32 (Bytes& out, std::uint32_t v) { be16 (out, v >> 16); be16 (out, v & 0xffff); }

    // A chunk whose size field may claim anything; the body is what it holds.
    inline void chunkClaiming (Bytes& out, const char* fourCC, const Bytes& body, std::uint32_t claimedSize, bool bigEndian = false)
    {
        tag (out, fourCC);
        // Only the size field follows bigEndian; the tag is written as given.
        bigEndian ? be32 (out, claimedSize) : le32 (out, claimedSize);
        append (out, body.data(), body.size());

        // A pad byte follows an odd body only when the claimed size is the true one. When the size
        // lies, no pad is added, so the test alone decides what follows the body. A "junk" chunk
        // holding "odd" takes 8 + 3 + 1 = 12 bytes.
        if (claimedSize == body.size() && (body.size() & 1) != 0)
            out.push_back (0);
    }

    inline void chunk (Bytes& out, const char* fourCC, const Bytes& body, bool bigEndian = false)
    {
        // The cast truncates any size beyond 32 bits.
        chunkClaiming (out, fourCC, body, (std::uint32_t) body.size(), bigEndian);
    }

    // The defaults describe 16-bit stereo PCM (tag 1) at 44100 Hz.
    struct WavFormat
    {
        std::uint16_t tag = 1;
        std::uint16_t channels = 2;
        std::uint32_t rate = 44100;
        std::uint16_t bits = 16;
        int blockAlign = -1; // -1: channels * bits / 8
    };

    inline Bytes fmtBody (const WavFormat& f)
    {
        Bytes b;
        // A non-negative blockAlign is written as it stands, so a test can give a block align that
        // disagrees with channels and bits. The defaults give 2 * 16 / 8 = 4.
        const auto align = f.blockAlign >= 0 ? (std::uint32_t) f.blockAlign : (std::uint32_t) (f.channels * f.bits / 8);
        le16 (b, f.tag);
        le16 (b, f.channels);
        le32 (b, f.rate);
        // The byte-rate field uses the same, possibly overridden, align: 44100 * 4 = 176400 for
        // the defaults.
        le32 (b, f.rate * align);
        le16 (b, align);
        le16 (b, f.bits);
        return b;
    }

    // 16-bit samples of a quarter of full scale.
    inline Bytes quarterScale16 (int numSamples, bool bigEndian = false)
    {
        // 8192 is a quarter of 32768, the 16-bit full scale. numSamples counts samples over all
        // channels, so 200 of them make 100 stereo frames.
        Bytes b;
        for (int i = 0; i < numSamples; ++i)
            bigEndian ? be16 (b, 8192) : le16 (b, 8192);
        return b;
    }

    // RIFF around the chunks, its size field true unless told otherwise.
    inline Bytes riff (const Bytes& chunks, const char* form = "WAVE")
    {
        Bytes out;
        tag (out, "RIFF");
        // The size counts the 4-byte form type plus the chunks, but not the 8-byte RIFF header.
        le32 (out, (std::uint32_t) (chunks.size() + 4));
        tag (out, form);
        append (out, chunks.data(), chunks.size());
        return out;
    }

    inline Bytes wav (const WavFormat& f, const Bytes& data)
    {
        Bytes chunks;
        // The format chunk goes before the data, the order the tests treat as valid.
        chunk (chunks, "fmt ", fmtBody (f));
        chunk (chunks, "data", data);
        return riff (chunks);
    }

    // The low 32 bits go first, keeping the whole value little-endian.
    inline void le64 (Bytes& out, std::uint64_t v) { le32 (out, (std::uint32_t) v); le32 (out, (std::uint32_t) (v >> 32)); }

    // RF64: its sizes in the ds64 chunk, the RIFF and data chunk's own size
    // fields all ones. A size of 0 here is the true one.
    inline Bytes rf64 (const WavFormat& f, const Bytes& data, std::uint64_t riffSize = 0, std::uint64_t dataSize = 0)
    {
        Bytes fmt;
        chunk (fmt, "fmt ", fmtBody (f));
        // The parts are 4 for "WAVE", 8 + 28 for the ds64 header and its body of three 64-bit
        // sizes and a 32-bit count, the fmt chunk with its header, 8 for the data header, the data
        // and its pad byte. For stereo16 with 200 samples: 4 + 36 + 24 + 8 + 400 + 0 = 472.
        const auto trueRiffSize = 4 + (8 + 28) + fmt.size() + 8 + data.size() + (data.size() & 1);
        // 400 bytes over 4 bytes per frame give 100 frames.
        const auto frames = data.size() / (size_t) (f.channels * f.bits / 8);

        Bytes ds64;
        le64 (ds64, riffSize != 0 ? riffSize : trueRiffSize);
        le64 (ds64, dataSize != 0 ? dataSize : data.size());
        le64 (ds64, frames);
        le32 (ds64, 0); // no table

        Bytes out;
        tag (out, "RF64");
        le32 (out, 0xffffffff);
        tag (out, "WAVE");
        chunk (out, "ds64", ds64);
        append (out, fmt.data(), fmt.size());
        // chunkClaiming adds no pad here because the claim differs from the body size, so the pad
        // is appended separately to keep the layout counted in trueRiffSize.
        chunkClaiming (out, "data", data, 0xffffffff);
        if ((data.size() & 1) != 0)
            out.push_back (0);
        return out;
    }

    // The 80-bit extended rate of an AIFF COMM chunk, for whole rates.
    inline void extendedRate (Bytes& out, std::uint32_t rate)
    {
        // The rate starts as a 32-bit integer (bias 16383 plus 31 places) and is shifted left
        // until bit 31 is set, with one step off the exponent per shift. 44100 has its top bit at
        // bit 15, so it shifts 16 times: exponent 16398, mantissa 44100 << 16. A rate of 0 leaves
        // a zero mantissa and stops the loop.
        int exponent = 16383 + 31;
        std::uint64_t mantissa = rate;
        while (mantissa != 0 && (mantissa & 0x80000000ull) == 0) { mantissa <<= 1; --exponent; }
        be16 (out, (std::uint32_t) exponent);
        be32 (out, (std::uint32_t) mantissa);
        // Whole rates need only the top 32 bits of the 64-bit mantissa, so the lower 32 are zero.
        be32 (out, 0);
    }

    inline Bytes commBody (std::uint16_t channels, std::uint32_t frames, std::uint16_t bits, std::uint32_t rate)
    {
        // The 18-byte body holds, in order, channels (2), frames (4), bits (2) and the 10-byte
        // rate.
        Bytes b;
        be16 (b, channels);
        be32 (b, frames);
        be16 (b, bits);
        extendedRate (b, rate);
        return b;
    }

    inline Bytes ssndBody (const Bytes& samples)
    {
        Bytes b;
        // With both fields zero, the samples begin right after these 8 bytes, so the body is 8
        // bytes longer than the samples.
        be32 (b, 0); // offset
        be32 (b, 0); // block size
        append (b, samples.data(), samples.size());
        return b;
    }

    inline Bytes form (const Bytes& chunks, const char* type = "AIFF")
    {
        Bytes out;
        tag (out, "FORM");
        // As in riff, the size counts the form type and the chunks but not the 8-byte header.
        be32 (out, (std::uint32_t) (chunks.size() + 4));
        tag (out, type);
        append (out, chunks.data(), chunks.size());
        return out;
    }

    inline Bytes aiff (std::uint16_t channels, std::uint32_t frames, std::uint16_t bits, std::uint32_t rate, const Bytes& samples)
    {
        Bytes chunks;
        // AIFF chunk sizes are big-endian, hence true for both chunks.
        chunk (chunks, "COMM", commBody (channels, frames, bits, rate), true);
        chunk (chunks, "SSND", ssndBody (samples), true);
        return form (chunks);
    }

    // Bytes from a fixed seed, the same on every run.
    inline Bytes randomBytes (int size, juce::int64 seed)
    {
        juce::Random random (seed);
        Bytes b ((size_t) size);
        for (auto& byte : b)
            byte = (std::uint8_t) random.nextInt (256);
        return b;
    }

    inline juce::File write (const juce::File& file, const Bytes& bytes)
    {
        // The result of replaceWithData is not checked; the file is returned either way.
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    }

    inline Bytes read (const juce::File& file)
    {
        juce::MemoryBlock block;
        // If loading fails, the block stays empty and so do the returned bytes.
        file.loadFileAsData (block);
        const auto* p = static_cast<const std::uint8_t*> (block.getData());
        return Bytes (p, p + block.getSize());
    }

    // Visits every MPEG-1 layer III frame header of a constant bit rate
    // stream after the first one (which lame makes its info frame).
    inline void forEachLaterMpegFrame (Bytes& bytes, const std::function<void (std::uint8_t* header, int index)>& change)
    {
        // The stream does not own the bytes, which must outlive it.
        juce::MemoryInputStream stream (bytes.data(), bytes.size(), false);
        auto position = (size_t) filechecks::findMpegAudioStart (stream);
        static constexpr int bitrates[] { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 };
        static constexpr int rates[] { 44100, 48000, 32000, 44100 };

        for (int index = 0; position + 4 <= bytes.size(); ++index)
        {
            auto* h = bytes.data() + position;
            // The frame length is 144 * bitrate * 1000 / rate, plus the padding bit. The bitrate
            // index is the top nibble of byte 2, the rate index is bits 2-3, and the padding flag
            // is bit 1. At 128 kbit/s and 44100 Hz with no padding, this gives 417 bytes.
            const auto length = 144 * bitrates[h[2] >> 4] * 1000 / rates[(h[2] >> 2) & 3] + ((h[2] >> 1) & 1);

            // Bitrate indices 0 and 15 map to 0, so such a header ends the walk rather than
            // leaving it stuck in place.
            if (length <= 0)
                return;

            if (index > 0)
                change (h, index);

            // Each next header is found by the computed length alone, with no search for a sync
            // word, which holds only for a constant bit rate.
            position += (size_t) length;
        }
    }

    // Frame headers that the framework's own decoder read outside its arrays on.
    struct FrameDamage
    {
        const char* name;
        std::function<void (std::uint8_t*, int)> apply;
    };

    inline std::vector<FrameDamage> frameHeaderDamages()
    {
        // Each damage keeps part of a header byte through its mask and replaces the rest. Some
        // apply only where the frame index is a multiple of 2 or 3, leaving other frames intact.
        return {
            { "reserved version", [] (std::uint8_t* h, int i) { if (i % 3 == 0) h[1] = (std::uint8_t) ((h[1] & ~0x18) | 0x08); } },
            { "intensity stereo in every frame", [] (std::uint8_t* h, int) { h[3] = (std::uint8_t) ((h[3] & 0x0f) | 0x40 | 0x30); } },
            { "mode extension on plain stereo", [] (std::uint8_t* h, int) { h[3] = (std::uint8_t) ((h[3] & 0x0f) | 0x30); } },
            { "mono header on stereo data", [] (std::uint8_t* h, int i) { if (i % 2 == 0) h[3] = (std::uint8_t) ((h[3] & 0x0f) | 0xc0); } },
        };
    }

    // Where the frames of a FLAC stream begin: a frame header whose checksum
    // holds, after the metadata. Enough for the short streams tests write.
    inline std::vector<size_t> flacFrameOffsets (const Bytes& b)
    {
        // A CRC-8, MSB first, with polynomial 0x07 and a start value of 0.
        auto crc8 = [] (const std::uint8_t* p, size_t n)
        {
            unsigned crc = 0;
            for (size_t i = 0; i < n; ++i)
            {
                crc ^= p[i];
                for (int bit = 0; bit < 8; ++bit)
                    crc = (crc & 0x80) != 0 ? ((crc << 1) ^ 0x07) & 0xff : (crc << 1) & 0xff;
            }
            return (std::uint8_t) crc;
        };

        // Skips "fLaC", then each metadata block by its 4-byte header: bit 7 of the first byte
        // marks the last block and the next three bytes give its length, big-endian. A 34-byte
        // block moves the position from 4 to 42.
        size_t position = 4;
        for (bool last = false; ! last && position + 4 <= b.size();)
        {
            last = (b[position] & 0x80) != 0;
            position += 4 + (((size_t) b[position + 1] << 16) | ((size_t) b[position + 2] << 8) | b[position + 3]);
        }

        std::vector<size_t> offsets;
        for (auto i = position; i + 8 < b.size(); ++i)
        {
            // Looks for a 0xff byte followed by 0xf8 or 0xf9; the mask ignores the lowest bit.
            if (b[i] != 0xff || (b[i + 1] & 0xfe) != 0xf8)
                continue;

            // The length of the coded frame number comes from its first byte, which follows the
            // four fixed header bytes. Below 0x80 it takes one byte, below 0xe0 two, otherwise
            // three.
            const size_t numberLength = b[i + 4] < 0x80 ? 1 : b[i + 4] < 0xe0 ? 2 : 3;
            const auto blockCode = b[i + 2] >> 4, rateCode = b[i + 2] & 15;
            // Block-size codes 6 and 7 add 1 or 2 bytes to the header, rate code 12 adds 1, and
            // rate codes 13 and 14 add 2.
            const auto headerLength = 4 + numberLength + (blockCode == 6 ? 1u : blockCode == 7 ? 2u : 0u)
                                    + (rateCode == 12 ? 1u : (rateCode == 13 || rateCode == 14) ? 2u : 0u);

            // A candidate is kept only if the byte after its header matches the checksum, which
            // rules out most sync-like bytes inside the audio.
            if (i + headerLength < b.size() && crc8 (b.data() + i, headerLength) == b[i + headerLength])
                offsets.push_back (i);
        }

        return offsets;
    }
}
