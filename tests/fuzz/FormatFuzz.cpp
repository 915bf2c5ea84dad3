// Damaged and disguised audio files, made from real ones at run time, each
// measured and played by the program's own code in a child process that a
// watchdog kills when a file takes too long.
//
//   zq_format_fuzz run <folder>     makes the corpus in <folder>, checks it all,
//                                   exits non-zero on any fault
//   zq_format_fuzz check <progress> <file>...
//                                   the child: checks each file, noting its
//                                   progress in <progress>

#include "engine/formats/CraftedFiles.h"
#include "engine/PlaylistMeasurement.h"
#include "engine/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

namespace
{
    using Bytes = std::vector<juce::uint8>;

    //==========================================================================
    // The child.
    bool isFinite (const juce::AudioBuffer<float>& buffer)
    {
        // Stops at the first NaN or infinity; a buffer with no channels or samples counts as
        // finite.
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (c, i)))
                    return false;
        return true;
    }

    // Empty when the file is handled soundly, else what went wrong.
    juce::String checkFile (const juce::File& file)
    {
        // The measurement runs first and on its own, so a file that breaks it is reported before
        // playback is tried.
        const auto item = measurePlaylistFile (file);

        // The sample rate is checked too; the first figure that is not finite decides the message.
        for (const auto figure : { item.durationSeconds, item.sampleRate, item.rmsDb, item.crestFactor })
            if (! std::isfinite (figure))
                return "a measured figure is not finite";

        // A duration of zero is accepted; only a negative one is a fault.
        if (item.durationSeconds < 0.0)
            return "a negative duration";

        ZorvaQuellitAudioProcessor processor (juce::StringArray {});
        // The bus layout is set to two in and two out before prepareToPlay, so the processor is
        // prepared as a stereo host would prepare it.
        processor.setPlayConfigDetails (2, 2, 48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        processor.loadFile (file);
        processor.transportSource.start();

        // A second from the start, then from the middle and near the end, as
        // a user clicking about would play it.
        const auto length = processor.transportSource.getLengthInSeconds();

        // For a 10-second file the starts are 0, 5 and 9.95 seconds; for a file shorter than 0.05
        // seconds the later starts are not above zero, so playback simply goes on from where it
        // is.
        for (const auto from : { 0.0, length * 0.5, length - 0.05 })
        {
            if (from > 0.0)
            {
                // The transport may have stopped at the end of the previous second, so it is
                // positioned and started again.
                processor.transportSource.setPosition (from);
                processor.transportSource.start();
            }

            // 94 blocks of 512 samples are 48128 samples, just over one second at 48000 Hz.
            for (int block = 0; block < 94; ++block)
            {
                juce::AudioBuffer<float> buffer (2, 512);
                buffer.clear();
                juce::MidiBuffer midi;
                processor.processBlock (buffer, midi);

                if (! isFinite (buffer))
                    return "an output sample is not finite";
            }
        }

        // Reached only when every block was finite; the early returns leave the processor to its
        // destructor.
        processor.releaseResources();
        return {};
    }

    int runChild (const juce::File& progress, const juce::StringArray& files)
    {
        // The JUCE GUI initialiser is held for the whole run, around every check.
        juce::ScopedJuceInitialiser_GUI framework;
        // Opened for appending to the file the parent created; if it cannot be opened the child
        // writes nothing, and the parent then puts the blame on the slice's first file.
        auto* out = std::fopen (progress.getFullPathName().toRawUTF8(), "a");

        if (out == nullptr)
            return 2;

        // Each line is flushed at once, because the parent reads this file while the child runs
        // and must see how far it got even if the next file crashes it.
        auto note = [out] (const juce::String& line)
        {
            std::fputs ((line + "\n").toRawUTF8(), out);
            std::fflush (out);
        };

        for (int i = 0; i < files.size(); ++i)
        {
            // The index is into this child's own list. Each "begin" line also counts as progress
            // for the parent's watchdog, which makes the time limit apply per file.
            note ("begin " + juce::String (i));
            const auto fault = checkFile (juce::File (files[i]));
            // Written as "ok 3 " or "bad 3 a negative duration": the index, then any reason after
            // the second space.
            note ((fault.isEmpty() ? "ok " : "bad ") + juce::String (i) + " " + fault);
        }

        // Only a child that got through every file writes "end"; its absence tells the parent that
        // the child died or hung.
        note ("end");
        std::fclose (out);
        return 0;
    }

    //==========================================================================
    // The corpus.
    struct Chunk
    {
        // Position of the four-letter identifier; the size field follows at offset + 4 and the
        // body at offset + 8.
        size_t offset; // of its identifier
        // The size as the header states it, which may run past the end of the file.
        juce::uint32 size;
        // Four identifier characters plus a terminator, so it can be appended to file names.
        char type[5];
    };

    // The top-level chunks of a RIFF or FORM file, as far as they lie inside it.
    std::vector<Chunk> chunksOf (const Bytes& b)
    {
        std::vector<Chunk> chunks;
        // FORM files have big-endian sizes; RIFF and RF64 have little-endian ones. Any other start
        // gives no chunks.
        const bool bigEndian = b.size() >= 4 && std::memcmp (b.data(), "FORM", 4) == 0;

        if (! bigEndian && ! (b.size() >= 4 && (std::memcmp (b.data(), "RIFF", 4) == 0 || std::memcmp (b.data(), "RF64", 4) == 0)))
            return chunks;

        // The first chunk follows the 12 bytes of form identifier, total size and form type; the
        // walk ends when fewer than 8 header bytes remain.
        for (size_t pos = 12; pos + 8 <= b.size();)
        {
            Chunk c {};
            c.offset = pos;
            c.size = bigEndian ? juce::ByteOrder::bigEndianInt (b.data() + pos + 4) : juce::ByteOrder::littleEndianInt (b.data() + pos + 4);
            std::memcpy (c.type, b.data() + pos, 4);

            // Only for naming the files made from it.
            for (int i = 0; i < 4; ++i)
                if (! juce::CharacterFunctions::isLetterOrDigit ((juce::juce_wchar) (unsigned char) c.type[i]) && c.type[i] != ' ')
                    c.type[i] = '_';
            chunks.push_back (c);
            // Odd sizes are followed by a pad byte: a chunk at 12 with size 17 puts the next one
            // at 38. A size past the end ends the loop.
            pos += 8 + (size_t) c.size + (size_t) (c.size & 1);
        }

        return chunks;
    }

    // Writes the low numBytes bytes of value at offset in the given byte order, e.g. 0x1234 over
    // two big-endian bytes gives 0x12, 0x34. Bytes that would fall past the end are dropped, so a
    // write near the end stays inside the buffer.
    void put (Bytes& b, size_t offset, juce::uint64 value, int numBytes, bool bigEndian)
    {
        for (int i = 0; i < numBytes && offset + (size_t) i < b.size(); ++i)
        {
            const auto shift = 8 * (bigEndian ? numBytes - 1 - i : i);
            b[offset + (size_t) i] = (juce::uint8) (value >> shift);
        }
    }

    // Boundary values written into sizes and fields: zero, one and the all-ones or largest-signed
    // patterns of 16, 31 and 32 bits.
    constexpr juce::uint64 specialValues[] { 0, 1, 0xffff, 0x7fffffff, 0xffffffff };

    // The name prefixes every file made from the seed, and the extension includes its dot.
    struct Seed
    {
        juce::String name;
        juce::String extension;
        Bytes bytes;
    };

    // Writes each file to disk as it is added and keeps the full paths in order; the children are
    // handed slices of this list by index.
    class Corpus
    {
    public:
        explicit Corpus (const juce::File& folderToUse) : folder (folderToUse) {}

        void add (const juce::String& name, const juce::String& extension, const Bytes& bytes)
        {
            // Names from mutated chunk identifiers can hold any byte.
            const auto safeName = name.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789- ");
            // A five-digit running index goes first, e.g. "00042-wav16-flip3.wav", so names stay
            // unique and sorted even when sanitizing makes two of them equal.
            const auto file = folder.getChildFile (juce::String (files.size()).paddedLeft ('0', 5) + "-" + safeName + extension);
            file.replaceWithData (bytes.data(), bytes.size());
            files.add (file.getFullPathName());
        }

        juce::StringArray files;

    private:
        juce::File folder;
    };

    // The names a file is renamed to and the noise is written under.
    const juce::StringArray extensions { ".wav", ".aif", ".aiff", ".flac", ".mp3", ".ogg" };

    // Every mutation draws from the one Random shared by all seeds, so the corpus repeats between
    // runs only while the seeds and the order of draws stay the same.
    void mutate (Corpus& corpus, const Seed& seed, juce::Random& random)
    {
        const auto& original = seed.bytes;
        // Header damage is kept to the first 512 bytes, or to the whole file when it is shorter.
        const auto headerSpan = (int) std::min<size_t> (512, original.size());
        // Only AIFF seeds have big-endian chunk sizes and fields.
        const bool bigEndian = seed.extension == ".aiff";

        // Bytes flipped and overwritten near the start, where the headers are.
        for (int n = 0; n < 24; ++n)
        {
            auto b = original;
            // One to eight bytes are changed, each XORed with a non-zero value, so a chosen byte
            // always differs unless it is hit twice.
            const auto flips = 1 + random.nextInt (8);
            for (int i = 0; i < flips; ++i)
                b[(size_t) random.nextInt (headerSpan)] ^= (juce::uint8) (1 + random.nextInt (255));
            corpus.add (seed.name + "-flip" + juce::String (n), seed.extension, b);
        }

        for (int n = 0; n < 16; ++n)
        {
            auto b = original;
            const auto value = specialValues[random.nextInt (5)];
            // A 2- or 4-byte boundary value at a random header position, in a random byte order.
            put (b, (size_t) random.nextInt (headerSpan), value, random.nextBool() ? 2 : 4, random.nextBool());
            corpus.add (seed.name + "-overwrite" + juce::String (n), seed.extension, b);
        }

        // Cut short anywhere, and just inside the header.
        for (int n = 0; n < 8; ++n)
        {
            // The first four cuts fall inside the header span, the rest anywhere; a length of zero
            // gives an empty file.
            const auto length = n < 4 ? (size_t) random.nextInt (headerSpan) : (size_t) random.nextInt ((int) original.size());
            corpus.add (seed.name + "-cut" + juce::String (n), seed.extension, Bytes (original.begin(), original.begin() + (long) length));
        }

        // Each top-level chunk: every special size, removed, and repeated.
        const auto chunks = chunksOf (original);

        for (size_t k = 0; k < chunks.size(); ++k)
        {
            const auto& c = chunks[k];
            // The chunk's end is clamped to the file, so for a chunk whose size runs past the end,
            // removal and repetition cover everything up to the end of the file.
            const auto end = std::min (original.size(), c.offset + 8 + c.size + (c.size & 1));

            for (const auto value : specialValues)
            {
                auto b = original;
                // The size field is overwritten in the file's own byte order with each boundary
                // value.
                put (b, c.offset + 4, value, 4, bigEndian);
                corpus.add (seed.name + "-" + c.type + "-size" + juce::String::toHexString ((juce::int64) value), seed.extension, b);
            }

            // The chunk is removed whole while the outer form size is left as it was, so the
            // header now claims more than the file holds.
            Bytes without (original.begin(), original.begin() + (long) c.offset);
            without.insert (without.end(), original.begin() + (long) end, original.end());
            corpus.add (seed.name + "-without-" + c.type, seed.extension, without);

            auto twice = original;
            // A second copy goes straight after the first, the way a duplicated chunk looks to a
            // reader.
            twice.insert (twice.begin() + (long) end, original.begin() + (long) c.offset, original.begin() + (long) end);
            corpus.add (seed.name + "-twice-" + c.type, seed.extension, twice);

            // The fields of the format descriptions.
            const auto body = c.offset + 8;
            std::vector<std::pair<size_t, int>> fields;

            if (std::memcmp (c.type, "fmt ", 4) == 0)
                fields = { { 0, 2 }, { 2, 2 }, { 4, 4 }, { 8, 4 }, { 12, 2 }, { 14, 2 }, { 16, 2 }, { 24, 4 } };
            else if (std::memcmp (c.type, "COMM", 4) == 0)
                fields = { { 0, 2 }, { 2, 4 }, { 6, 2 }, { 8, 2 }, { 10, 4 }, { 18, 4 } };
            else if (std::memcmp (c.type, "SSND", 4) == 0 || std::memcmp (c.type, "LIST", 4) == 0)
                fields = { { 0, 4 }, { 4, 4 }, { 8, 4 } };

            // Each listed field receives every boundary value at its own width, one file per
            // value.
            for (const auto& [offset, width] : fields)
                for (const auto value : specialValues)
                {
                    auto b = original;
                    put (b, body + offset, value, width, bigEndian);
                    corpus.add (seed.name + "-" + c.type + juce::String ((int) offset) + "-" + juce::String::toHexString ((juce::int64) value),
                                seed.extension, b);
                }
        }

        // FLAC's stream description: block and frame sizes, rate, channels,
        // bits and length, with extreme values.
        if (seed.extension == ".flac")
            for (const size_t offset : { 8, 10, 12, 15, 18, 20, 21, 22 })
                for (const auto value : specialValues)
                {
                    auto b = original;
                    put (b, offset, value, 4, true);
                    corpus.add (seed.name + "-streaminfo" + juce::String ((int) offset) + "-" + juce::String::toHexString ((juce::int64) value),
                                seed.extension, b);
                }

        // RF64's 64-bit sizes: of the RIFF, of the data and of the frames,
        // each past the file, near 2^62 and 2^63, and beyond.
        if (seed.name.startsWith ("rf64"))
            for (const size_t offset : { 20, 28, 36 })
                for (const juce::uint64 value : { 0ull, 1ull, 0xffffffffull, 0x100000000ull, 1ull << 62, (1ull << 62) + 1,
                                                  0x7ffffffffffffff0ull, 0x7fffffffffffffffull, 1ull << 63, ~0ull })
                {
                    auto b = original;
                    put (b, offset, value, 8, false);
                    corpus.add (seed.name + "-ds64-" + juce::String ((int) offset) + "-" + juce::String::toHexString ((juce::int64) value),
                                seed.extension, b);
                }

        // MPEG frame headers after the first: reserved versions, layers, rates
        // and bit rates, and every channel mode with every mode extension.
        if (seed.extension == ".mp3")
        {
            std::vector<size_t> syncs;
            // A candidate sync is 0xff followed by a byte with its top three bits set; at most 40
            // are collected, and some may lie in tag or audio data instead of real headers.
            for (size_t i = 0; i + 4 < original.size() && syncs.size() < 40; ++i)
                if (original[i] == 0xff && (original[i + 1] & 0xe0) == 0xe0)
                    syncs.push_back (i);

            // 24 files of six damaged headers each, with the kind of damage cycling every four
            // files, so each kind appears in six files.
            for (int n = 0; n < 24 && ! syncs.empty(); ++n)
            {
                auto b = original;
                for (int k = 0; k < 6; ++k)
                {
                    const auto at = syncs[(size_t) random.nextInt ((int) syncs.size())];
                    switch (n % 4)
                    {
                        case 0: b[at + 1] = (juce::uint8) ((b[at + 1] & ~0x18) | 0x08); break;              // reserved version
                        case 1: b[at + 1] = (juce::uint8) (b[at + 1] & ~0x06); break;                       // reserved layer
                        case 2: b[at + 2] = (juce::uint8) (b[at + 2] | (random.nextBool() ? 0xf0 : 0x0c)); break; // bad bit rate or rate
                        // The low four bits of the fourth header byte are kept, and the high four
                        // are replaced by a random value.
                        default: b[at + 3] = (juce::uint8) ((b[at + 3] & 0x0f) | (random.nextInt (16) << 4)); break; // mode and extension
                    }
                }
                corpus.add (seed.name + "-frames" + juce::String (n), seed.extension, b);
            }
        }

        // The whole file under every other accepted name.
        for (const auto& extension : extensions)
            if (extension != seed.extension)
                corpus.add (seed.name + "-as", extension, original);
    }

    //==========================================================================
    // The seeds: real files of every kind, small.
    juce::File writeWith (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& audio,
                          double rate, int bits, int quality = 0)
    {
        // The file is deleted first because a FileOutputStream writes after any existing content.
        file.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(), bits, {}, quality));

        if (writer == nullptr)
            return {};

        // The writer owns the stream only once it exists; on failure the unique_ptr deletes the
        // stream instead. The writer finishes the file when it is destroyed on return.
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return file;
    }

    juce::AudioBuffer<float> tone (int channels, int samples, double rate)
    {
        juce::AudioBuffer<float> audio (channels, samples);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                audio.setSample (c, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * (440.0 + 110 * c) * i / rate));
        return audio;
    }

    bool lame (const juce::StringArray& options, const juce::File& source, const juce::File& target)
    {
        juce::StringArray args { "lame", "--quiet" };
        args.addArray (options);
        args.add (source.getFullPathName());
        args.add (target.getFullPathName());
        juce::ChildProcess process;
        // Success needs a clean exit within 60 seconds and an existing target file.
        return process.start (args, 0) && process.waitForProcessToFinish (60000) && process.getExitCode() == 0 && target.existsAsFile();
    }

    // The Ogg writer numbers its stream at random; a fixed number (and the
    // page checksums that cover it) keeps the corpus the same on every run.
    void fixOggSerialNumber (Bytes& b)
    {
        // Walks the pages one after another while each starts with "OggS", and stops at the first
        // page that runs past the end.
        for (size_t page = 0; page + 27 <= b.size() && std::memcmp (b.data() + page, "OggS", 4) == 0;)
        {
            // A page is 27 header bytes, a segment table of that many lacing values, then the
            // data: two segments of 255 and 10 make 27 + 2 + 265 = 294 bytes.
            const auto numSegments = (size_t) b[page + 26];
            auto size = 27 + numSegments;

            for (size_t i = 0; i < numSegments && page + 27 + i < b.size(); ++i)
                size += b[page + 27 + i];

            if (page + size > b.size())
                return;

            // The checksum field is set to zero before the checksum is computed over the page, and
            // the result is written back into that field.
            put (b, page + 14, 0x5a51, 4, false);
            put (b, page + 22, 0, 4, false);

            juce::uint32 crc = 0;
            // A most-significant-bit-first CRC starting from zero with no final inversion, stored
            // little-endian at offset 22.
            for (size_t i = 0; i < size; ++i)
            {
                crc ^= (juce::uint32) b[page + i] << 24;
                for (int bit = 0; bit < 8; ++bit)
                    crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
            }

            put (b, page + 22, crc, 4, false);
            page += size;
        }
    }

    std::vector<Seed> makeSeeds (const juce::File& folder)
    {
        juce::WavAudioFormat wav;
        juce::AiffAudioFormat aiff;
        juce::FlacAudioFormat flac;
        juce::OggVorbisAudioFormat ogg;
        const auto audio = tone (2, 14000, 44100.0);
        const auto mono = tone (1, 8000, 22050.0);
        const auto three = tone (3, 6000, 48000.0);

        // Every seed is small, so mutation makes many files that each check quickly.
        std::vector<std::pair<juce::String, juce::File>> files {
            { "wav8", writeWith (wav, folder.getChildFile ("s8.wav"), audio, 44100.0, 8) },
            { "wav16", writeWith (wav, folder.getChildFile ("s16.wav"), audio, 44100.0, 16) },
            { "wav24", writeWith (wav, folder.getChildFile ("s24.wav"), audio, 44100.0, 24) },
            { "wav32", writeWith (wav, folder.getChildFile ("s32.wav"), audio, 44100.0, 32) },
            { "wav-mono", writeWith (wav, folder.getChildFile ("m16.wav"), mono, 22050.0, 16) },
            { "wav-3ch", writeWith (wav, folder.getChildFile ("t24.wav"), three, 48000.0, 24) },
            { "aiff16", writeWith (aiff, folder.getChildFile ("s16.aiff"), audio, 44100.0, 16) },
            { "aiff24", writeWith (aiff, folder.getChildFile ("m24.aiff"), mono, 22050.0, 24) },
            { "flac16", writeWith (flac, folder.getChildFile ("s16.flac"), audio, 44100.0, 16) },
            { "flac24", writeWith (flac, folder.getChildFile ("t24.flac"), three, 48000.0, 24) },
            { "ogg", writeWith (ogg, folder.getChildFile ("s.ogg"), audio, 44100.0, 16, 4) },
        };

        // The lame sources are the WAV seeds written just above, so the MP3s can only be made
        // after them.
        const auto source = folder.getChildFile ("s16.wav");
        const auto monoSource = folder.getChildFile ("m16.wav");

        if (lame ({ "-b", "128", "-m", "j" }, source, folder.getChildFile ("cbr.mp3")))
            files.push_back ({ "mp3-cbr", folder.getChildFile ("cbr.mp3") });
        if (lame ({ "-V", "5", "--add-id3v2", "--tt", "title" }, monoSource, folder.getChildFile ("vbr.mp3")))
            files.push_back ({ "mp3-vbr-id3", folder.getChildFile ("vbr.mp3") });

        std::vector<Seed> seeds;

        for (const auto& [name, file] : files)
        {
            // One missing seed abandons them all; the parent then sees too few seeds and stops.
            if (! file.existsAsFile())
            {
                std::fprintf (stderr, "could not make the seed %s\n", name.toRawUTF8());
                return {};
            }

            auto extension = file.getFileExtension();
            auto bytes = crafted::read (file);

            // The serial number is set before any copy is made, so the mutated and renamed Ogg
            // files repeat from run to run.
            if (extension == ".ogg")
                fixOggSerialNumber (bytes);

            seeds.push_back ({ name, extension, bytes });
        }

        // RF64 with its ds64 chunk, made from the WAV seeds' own data.
        for (const auto& [name, format] : { std::pair<juce::String, crafted::WavFormat> { "wav16", { 1, 2, 44100, 16 } },
                                            std::pair<juce::String, crafted::WavFormat> { "wav-3ch", { 1, 3, 48000, 24 } } })
            for (const auto& seed : std::vector<Seed> (seeds))
                if (seed.name == name)
                    for (const auto& c : chunksOf (seed.bytes))
                        if (std::memcmp (c.type, "data", 4) == 0)
                        {
                            const auto begin = seed.bytes.begin() + (long) c.offset + 8;
                            // The data chunk's body is clamped to the bytes actually present.
                            const auto data = Bytes (begin, begin + (long) std::min<size_t> (c.size, seed.bytes.size() - c.offset - 8));
                            seeds.push_back ({ "rf64-" + name, ".wav", crafted::rf64 (format, data) });
                        }

        // FLAC as an encoder writing to a pipe leaves it: no total of samples.
        for (const auto& seed : std::vector<Seed> (seeds))
            if (seed.extension == ".flac")
            {
                auto b = seed.bytes;
                // Clears the low four bits of byte 21 and the four bytes after it, the field the
                // comment above calls the total of samples.
                put (b, 8 + 13, b[8 + 13] & 0xf0, 1, true);
                put (b, 8 + 14, 0, 4, true);
                seeds.push_back ({ seed.name + "-piped", ".flac", b });
            }

        // A WAV with text, cue points and cue labels, so their chunks are mutated too.
        juce::StringPairArray metadata;
        metadata.set ("NumCuePoints", "1");
        metadata.set ("Cue0Identifier", "1");
        metadata.set ("Cue0Offset", "100");
        metadata.set ("NumCueLabels", "1");
        metadata.set ("CueLabel0Identifier", "1");
        metadata.set ("CueLabel0Text", "a label");
        metadata.set (juce::WavAudioFormat::bwavDescription, "a description");
        metadata.set ("INAM", "a title");
        {
            const auto file = folder.getChildFile ("meta.wav");
            auto stream = std::make_unique<juce::FileOutputStream> (file);
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 2, 16, metadata, 0));
            if (writer != nullptr)
            {
                stream.release();
                // Only 4000 samples are written; reset destroys the writer so the file is complete
                // before it is read back.
                writer->writeFromAudioSampleBuffer (audio, 0, 4000);
                writer.reset();
                seeds.push_back ({ "wav-meta", ".wav", crafted::read (file) });
            }
        }

        return seeds;
    }

    // The faults that were found before, each as the file that showed it.
    void addKnownFaults (Corpus& corpus, const std::vector<Seed>& seeds)
    {
        for (const auto& s : seeds)
        {
            const auto chunks = chunksOf (s.bytes);

            // A list chunk (text, cue labels) that runs past the end of the
            // file, before the data.
            if (s.name == "wav16")
                for (const char* listType : { "INFO", "adtl" })
                    for (const juce::uint32 size : { 0xffffffffu, 0x7fffffffu })
                    {
                        auto b = s.bytes;
                        // The list is inserted in front of the data chunk, or at the end when
                        // there is no data chunk.
                        auto at = (long) s.bytes.size();
                        for (const auto& c : chunks)
                            if (std::memcmp (c.type, "data", 4) == 0)
                                at = (long) c.offset;
                        // Only the list header is written: identifier, the claimed size and the
                        // list type, with no body behind it.
                        Bytes list { 'L', 'I', 'S', 'T' };
                        for (int shift : { 0, 8, 16, 24 })
                            list.push_back ((juce::uint8) (size >> shift));
                        list.insert (list.end(), listType, listType + 4);
                        b.insert (b.begin() + at, list.begin(), list.end());
                        // The RIFF size is updated to the new length, so only the list's own size
                        // is wrong.
                        put (b, 4, b.size() - 8, 4, false);
                        corpus.add (juce::String ("list-past-end-") + listType, ".wav", b);
                    }

            // 1 bit per sample, without a sound chunk or after it.
            if (s.name == "aiff16")
                for (const auto& c : chunks)
                    if (std::memcmp (c.type, "COMM", 4) == 0)
                    {
                        auto b = s.bytes;
                        // The first file keeps everything after COMM; the second is cut right
                        // after the COMM body and its FORM size is rewritten to match.
                        put (b, c.offset + 8 + 6, 1, 2, true);
                        corpus.add ("aiff-1-bit", ".aiff", b);
                        b.resize (c.offset + 8 + c.size);
                        put (b, 4, b.size() - 8, 4, true);
                        corpus.add ("aiff-1-bit-without-sound", ".aiff", b);
                    }

            // A header claiming ten seconds over 100 bytes of data, and one of
            // 64 channels at 768 kHz claiming 4 GB over a single frame.
            if (s.name == "wav16")
            {
                Bytes cut;
                crafted::chunk (cut, "fmt ", crafted::fmtBody ({}));
                // 441000 × 4 = 1764000 bytes claimed, over 100 bytes actually present.
                crafted::chunkClaiming (cut, "data", crafted::quarterScale16 (50), 441000 * 4);
                corpus.add ("claims-10s-holds-100-bytes", ".wav", crafted::riff (cut));

                Bytes huge;
                crafted::chunk (huge, "fmt ", crafted::fmtBody ({ 1, 64, 768000, 16 }));
                crafted::chunkClaiming (huge, "data", crafted::quarterScale16 (64), 0xfffffff0);
                corpus.add ("64-channels-claiming-4GB", ".wav", crafted::riff (huge));
            }

            // A FLAC stream with a frame of another stream (its own checksums
            // intact): other channels, bits and rate.
            if (s.name == "flac16")
                for (const auto& other : seeds)
                    if (other.name == "flac24")
                    {
                        // The spliced file keeps this stream up to its second frame, puts the
                        // other stream's first frame there, and carries on from this stream's
                        // third frame, so one frame is replaced.
                        const auto a = crafted::flacFrameOffsets (s.bytes), b = crafted::flacFrameOffsets (other.bytes);

                        if (a.size() > 2 && b.size() > 1)
                        {
                            Bytes spliced (s.bytes.begin(), s.bytes.begin() + (long) a[1]);
                            spliced.insert (spliced.end(), other.bytes.begin() + (long) b[0], other.bytes.begin() + (long) b[1]);
                            spliced.insert (spliced.end(), s.bytes.begin() + (long) a[2], s.bytes.end());
                            corpus.add ("flac-frame-of-another-stream", ".flac", spliced);
                        }
                    }

            // AIFF content under the MPEG name.
            if (s.name == "aiff16")
                corpus.add ("aiff-named-mp3", ".mp3", s.bytes);

            // Frame headers inside an MPEG stream that broke the old decoder.
            if (s.name == "mp3-cbr")
                for (const auto& damage : crafted::frameHeaderDamages())
                {
                    auto b = s.bytes;
                    crafted::forEachLaterMpegFrame (b, damage.apply);
                    corpus.add (juce::String ("mp3-") + damage.name, ".mp3", b);
                }
        }

        // Random bytes under every name.
        juce::Random random (12);
        for (const auto& extension : extensions)
            for (const auto size : { 0, 1, 100, 4096, 70000, 300000 })
            {
                // Sizes from 0 to 300000 under each of the six names give 36 files, the empty one
                // included.
                Bytes b ((size_t) size);
                for (auto& byte : b)
                    byte = (juce::uint8) random.nextInt (256);
                corpus.add ("noise" + juce::String (size), extension, b);
            }
    }

    //==========================================================================
    // The parent: children over slices of the corpus, a watchdog over each.
    struct Fault
    {
        // The corpus path of the file, or the name of a sanitizer report.
        juce::String file;
        juce::String what;
    };

    // Runs one child process over one slice at a time and restarts it after a crash or hang, so a
    // single bad file does not hide the rest of its slice.
    class Child
    {
    public:
        // Each child has its own progress file, so the children never write to the same file.
        Child (const juce::File& folder, int id) : progress (folder.getChildFile ("progress-" + juce::String (id))) {}

        bool isRunning() const { return running; }
        bool couldNotStart() const { return startFailed; }

        // Checks the files [first, end) of the corpus.
        void start (const juce::StringArray& corpus, int first, int end)
        {
            sliceFirst = first;
            sliceEnd = end;
            files.clear();
            for (int i = first; i < end; ++i)
                files.add (corpus[i]);

            // A fresh, empty progress file, so lines from the previous slice are not read again.
            progress.deleteFile();
            progress.create();
            juce::StringArray args { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                     "check", progress.getFullPathName() };
            args.addArray (files);
            // The child is this same executable in "check" mode; a failed start is kept for
            // couldNotStart and leaves the child not running.
            running = process.start (args, 0);
            startFailed = ! running;
            // The watchdog counts from now, so starting up counts toward the first file's time.
            lastChange = juce::Time::getMillisecondCounter();
            lastLines = 0;
        }

        // Once the child has finished, or was killed for taking too long on
        // one file, notes the faults and goes on after the file it stopped at.
        void poll (const juce::StringArray& corpus, std::vector<Fault>& faults, int& checked, juce::uint32 timeLimitMs)
        {
            // The whole progress file is reread on each poll; trimming drops the trailing newline.
            auto lines = juce::StringArray::fromLines (progress.loadFileAsString().trim());
            lines.removeEmptyStrings();

            if (lines.size() != lastLines)
            {
                lastLines = lines.size();
                lastChange = juce::Time::getMillisecondCounter();
            }

            // Unsigned subtraction keeps the elapsed time right even when the millisecond counter
            // wraps.
            const bool timedOut = juce::Time::getMillisecondCounter() - lastChange > timeLimitMs;

            // A child that is still running and still within the limit is left alone.
            if (process.isRunning() && ! timedOut)
                return;

            if (process.isRunning())
                process.kill();

            running = false;
            int handled = 0;

            for (const auto& line : lines)
            {
                const auto rest = line.fromFirstOccurrenceOf (" ", false, false);

                if (line.startsWith ("ok ") || line.startsWith ("bad "))
                {
                    // After "ok 5" or "bad 5", handled is 6: the number of files of the slice
                    // finished so far.
                    handled = rest.getIntValue() + 1;
                    ++checked;
                }

                if (line.startsWith ("bad "))
                    faults.push_back ({ files[rest.getIntValue()], rest.fromFirstOccurrenceOf (" ", false, false) });
            }

            // Without "end" the child died or was killed, and files[handled] is the file it had
            // begun; a child that wrote nothing puts the blame on the slice's first file.
            if (! lines.contains ("end"))
            {
                // The file it began last took it down or never finished.
                faults.push_back ({ files[handled], timedOut ? "no answer within the time limit (a hang)"
                                                             : "the child died (a crash or a sanitizer report)" });
                ++handled;
            }

            // The rest of the slice goes to a new child: in slice 80 to 120, a death at the
            // child's index 5 gives handled 6 and a restart at 86.
            if (sliceFirst + handled < sliceEnd)
                start (corpus, sliceFirst + handled, sliceEnd);
        }

    private:
        juce::File progress;
        juce::ChildProcess process;
        juce::StringArray files;
        int sliceFirst = 0, sliceEnd = 0;
        bool running = false, startFailed = false;
        // Millisecond counter at the last time the progress file gained lines; the watchdog
        // measures from here.
        juce::uint32 lastChange = 0;
        int lastLines = 0;
    };

    int runParent (const juce::File& folder)
    {
        juce::ScopedJuceInitialiser_GUI framework;
        // Starts from an empty folder, so no old corpus or sanitizer report is mixed into this
        // run.
        folder.deleteRecursively();
        const auto seedFolder = folder.getChildFile ("seeds");
        const auto corpusFolder = folder.getChildFile ("corpus");
        const auto logFolder = folder.getChildFile ("sanitizer");
        seedFolder.createDirectory();
        corpusFolder.createDirectory();
        logFolder.createDirectory();

        const auto seeds = makeSeeds (seedFolder);

        if (seeds.size() < 14)
        {
            std::fprintf (stderr, "not every seed could be made (is lame installed?)\n");
            return 1;
        }

        Corpus corpus (corpusFolder);
        // A fixed seed, so every run mutates into the same corpus.
        juce::Random random (20261212);

        for (const auto& seed : seeds)
        {
            // Each seed goes in unchanged before its mutations, so a fault in an intact file is
            // told apart from one in a damaged file.
            corpus.add (seed.name, seed.extension, seed.bytes);
            mutate (corpus, seed, random);
        }

        addKnownFaults (corpus, seeds);
        const auto& files = corpus.files;
        std::printf ("%d files from %d seeds\n", files.size(), (int) seeds.size());

        // Sanitizer reports go to files, one per process, so none is lost.
        for (const char* name : { "ASAN_OPTIONS", "UBSAN_OPTIONS" })
        {
            const juce::String existing (std::getenv (name));
            const auto value = existing + (existing.isEmpty() ? "" : ":") + "log_path=" + logFolder.getChildFile ("report").getFullPathName();
            setenv (name, value.toRawUTF8(), 1);
        }

        // Forty files per start, so a restart after a crash never repeats much work.
        constexpr int slice = 40;
        constexpr juce::uint32 timeLimitMs = 30000; // per file, under the sanitizers on a busy machine
        // Half the CPUs, from one to four children: 16 CPUs give 4, and 2 CPUs give 1.
        const int numChildren = juce::jlimit (1, 4, juce::SystemStats::getNumCpus() / 2);

        std::vector<std::unique_ptr<Child>> children;
        for (int i = 0; i < numChildren; ++i)
            children.push_back (std::make_unique<Child> (folder, i));

        std::vector<Fault> faults;
        int next = 0, checked = 0;
        const auto started = juce::Time::getMillisecondCounter();

        for (;;)
        {
            bool busy = false;

            for (auto& child : children)
            {
                // A finished child is first polled so its results are read before it is given new
                // work.
                if (child->isRunning())
                    child->poll (files, faults, checked, timeLimitMs);

                if (! child->isRunning() && next < files.size())
                {
                    const auto end = std::min (next + slice, files.size());
                    child->start (files, next, end);
                    next = end;

                    // The failure is recorded against the last file of the slice, and that slice
                    // is not started again.
                    if (child->couldNotStart())
                        faults.push_back ({ files[next - 1], "a child process could not be started" });
                }

                busy = busy || child->isRunning();
            }

            if (! busy)
                break;

            // Progress files are read every 50 ms; the 30-second limit makes finer polling
            // pointless.
            juce::Thread::sleep (50);
        }

        // Any file in the sanitizer folder is a fault; only its first 4000 characters are kept for
        // the report.
        for (const auto& report : logFolder.findChildFiles (juce::File::findFiles, false))
            faults.push_back ({ report.getFileName(), report.loadFileAsString().substring (0, 4000) });

        std::printf ("%d files checked in %.1f s\n", checked, (juce::Time::getMillisecondCounter() - started) / 1000.0);

        // Every file must have been seen through, or been named as a fault.
        if (checked + (int) faults.size() < files.size())
            faults.push_back ({ folder.getFullPathName(), juce::String (files.size() - checked) + " files were never checked" });

        for (const auto& fault : faults)
            std::printf ("FAULT %s: %s\n", fault.file.toRawUTF8(), fault.what.toRawUTF8());

        // The exit code is non-zero on any fault, including sanitizer reports from children that
        // otherwise finished.
        return faults.empty() ? 0 : 1;
    }
}

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    // "run" takes exactly one folder.
    if (args.size() == 2 && args[0] == "run")
        return runParent (juce::File (args[1]));

    // "check" takes a progress file and any number of files; with none the child writes only
    // "end".
    if (args.size() >= 2 && args[0] == "check")
        return runChild (juce::File (args[1]), juce::StringArray (args.begin() + 2, args.size() - 2));

    std::fprintf (stderr, "usage: zq_format_fuzz run <folder> | check <progress> <file>...\n");
    return 2;
}
