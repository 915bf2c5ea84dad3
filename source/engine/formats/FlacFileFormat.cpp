/*
 * Provides a read-only FLAC format whose reader drives libFLAC's stream decoder through callbacks
 * on a juce::InputStream, converting every sample to float. Opening first feeds the decoder
 * synthetic pieces so that its internal buffers reach their largest size before playback. It then
 * resets onto the real file, reads its stream description and settles the length from the header,
 * from flacframes::findEnd or, as a last resort, by decoding under a FlacLengthCount budget. Reads
 * copy from one decoded frame held in a buffer, decoding the next frame or seeking when the wanted
 * sample lies outside it. The priming and counting flags decide which path every callback takes.
 */
#include "FlacFileFormat.h"

#include "FlacFrames.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace
{
    const char* const flacFormatName = "FLAC file";

    // Read and decoded of a stream of unknown length, on the message thread,
    // before it is refused: about as long as opening any other stream takes.
    constexpr juce::int64 boundedCountBytes = 128 * 1024;
    // That is 262144 samples; counting stops at whichever of this and the byte budget is passed
    // first.
    constexpr juce::int64 boundedCountSamples = 1 << 18;

    // Pieces of a stream that make the decoder grow every buffer to the most
    // any frame can ask for: eight channels of 32 bits in the longest block,
    // and residuals in the finest partitions. The decoder only ever grows its
    // buffers, and does so while it decodes, so a file's first frame, a
    // longer one or a finer one would otherwise allocate during playback.
    // The first piece is the stream's start and a whole frame of constant
    // channels. Each further piece is a frame that ends just after the
    // decoder has sized one channel's partition table, so the tables cost no
    // decoding of tens of thousands of partitions.
    using Piece = std::vector<unsigned char>;

    // The pieces are built once, on first use, as a function-local static: the first piece and
    // then eight more, one for each channel.
    const std::vector<Piece>& buffersPrimingPieces()
    {
        static const auto pieces = []
        {
            // With a partition order of 15, a block of 1 << 15 = 32768 samples splits into 32768
            // partitions of one sample each.
            constexpr unsigned channels = 8, bits = 32, longestBlock = 65536, partitionOrder = 15;
            std::vector<Piece> result;

            flacframes::BitWriter w;
            w.put (0x664c6143, 32);                // "fLaC"
            w.put (0x80000022, 32);                // the last block, a stream description of 34 bytes
            w.put (16, 16);                        // smallest and largest block
            w.put (65535, 16);
            w.put (0, 24);                         // frame sizes unknown
            w.put (0, 24);
            w.put (48000, 20);
            w.put (channels - 1, 3);
            w.put (bits - 1, 5);
            // The total sample count is exactly one longest block, which is the first frame.
            w.put (longestBlock, 36);
            w.put (0, 64);                         // no signature
            w.put (0, 64);

            // Returns the frame's first byte so that the caller can compute the CRC-16 over the
            // whole frame. The header is 56 bits long, so the CRC-8 covers whole bytes.
            auto frameHeader = [&w] (unsigned blockSize)
            {
                const auto start = w.bytes.size();
                w.put (0xfff9, 16);                // sync, blocks counted by sample
                w.put (7, 4);                      // block size in 16 bits after the number
                w.put (0, 4);                      // rate as described
                w.put (channels - 1, 4);           // independent channels
                w.put (0, 4);                      // sample size as described
                w.put (0, 8);                      // first sample 0
                w.put (blockSize - 1, 16);
                w.put (flacframes::crc8 (w.bytes.data() + start, w.bytes.size() - start), 8);
                return start;
            };

            // A subframe header byte of zero means a constant subframe, followed by its single
            // value at the full 32 bits.
            auto constantChannel = [&w]
            {
                w.put (0x00, 8);                   // constant, no wasted bits
                w.put (0, bits);
            };

            // The first frame has eight channels at the longest block, so the decoder sizes its
            // output for 65536 samples in each channel.
            const auto start = frameHeader (longestBlock);

            for (unsigned c = 0; c < channels; ++c)
                constantChannel();

            // The footer's CRC-16 is computed over whole bytes, from the frame header to the end
            // of the padding.
            w.align();
            w.put (flacframes::crc16 (w.bytes.data() + start, w.bytes.size() - start), 16);
            result.push_back (w.bytes);

            // Channel c is partitioned in piece c + 1, after c constant channels, so each
            // channel's table is sized once. A piece has no stream header because the decoder is
            // flushed before it and only looks for a frame.
            for (unsigned partitioned = 0; partitioned < channels; ++partitioned)
            {
                // Clears the writer, so this frame starts at byte 0 and is not appended to the
                // previous piece.
                w = {};
                frameHeader (1u << partitionOrder);

                for (unsigned c = 0; c < partitioned; ++c)
                    constantChannel();

                w.put (0x10, 8);                   // fixed predictor of order 0, no wasted bits
                w.put (0, 2);                      // Rice coding with 4-bit parameters
                w.put (partitionOrder, 4);
                w.align();
                result.push_back (w.bytes);
            }

            return result;
        }();

        return pieces;
    }

    class FlacReader final : public juce::AudioFormatReader
    {
    public:
        // The stream becomes the base class's input.
        explicit FlacReader (juce::InputStream* stream) : juce::AudioFormatReader (stream, flacFormatName) {}

        ~FlacReader() override
        {
            // The decoder is null when FLAC__stream_decoder_new failed or open was never called.
            if (decoder != nullptr)
                FLAC__stream_decoder_delete (decoder);
        }

        // The order of steps matters: the decoder must be primed and reset before the real stream
        // description is read, and the position must be restored after findEnd. Any failure makes
        // the caller discard the reader.
        bool open (const FlacLengthCount& count)
        {
            decoder = FLAC__stream_decoder_new();

            if (decoder == nullptr
                || FLAC__stream_decoder_init_stream (decoder, readCallback, seekCallback, tellCallback, lengthCallback,
                                                     eofCallback, writeCallback, metadataCallback, errorCallback, this)
                       != FLAC__STREAM_DECODER_INIT_STATUS_OK
                || ! primeBuffers() || ! readStreamInfo())
                return false;

            FLAC__uint64 audioStart = 0;

            // After the metadata, the decode position is the byte offset of the first audio frame.
            if (! FLAC__stream_decoder_get_decode_position (decoder, &audioStart))
                return false;

            const flacframes::StreamShape shape { numChannels, sourceBits, minBlockSize, (unsigned) maxBlockSize };
            // findEnd moves the input, and the decoder expects to continue reading from where it
            // stopped.
            const auto decoderPosition = input->getPosition();
            const auto end = flacframes::findEnd (*input, (juce::int64) audioStart, shape);

            if (! input->setPosition (decoderPosition))
                return false;

            // A stream cut short plays the frames it holds; one that does not
            // say its length is counted when its last frame does not tell.
            if (storedLength > 0)
                lengthInSamples = end.lastClaimed == storedLength || end.whole < 0 ? storedLength
                                                                                   : std::min (storedLength, end.whole);
            else if (end.whole > 0)
                lengthInSamples = end.whole;
            else
                lengthInSamples = countByDecoding (count, audioStart);

            // Example: with a stored length of 100000 and a whole of 60000 from findEnd, and a
            // last claim other than 100000, the length is 60000. A length of 0, or the -1 of a
            // failed count, refuses the file.
            return lengthInSamples > 0;
        }

        // Floats are written through the int pointers because the reader declares floating-point
        // data. The JUCE helper zeros anything past the length and shortens numSamples to match.
        bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override
        {
            clearSamplesBeyondAvailableLength (destSamples, numDestChannels, startOffsetInDestBuffer,
                                               startSampleInFile, numSamples, lengthInSamples);

            while (numSamples > 0)
            {
                // While no frame is held, frameStart is -1 and the length is 0, so the end is -1.
                // No sample matches, and the first read always seeks.
                const auto frameEnd = frameStart + frameLength;

                if (startSampleInFile >= frameStart && startSampleInFile < frameEnd)
                {
                    const auto offset = (int) (startSampleInFile - frameStart);
                    // Example: for a frame covering 4096 to 8192, a start of 5000 and 10000 wanted
                    // samples, the offset is 904 and the count is 3192.
                    const auto count = std::min (numSamples, (int) (frameEnd - startSampleInFile));

                    for (int c = 0; c < numDestChannels; ++c)
                        if (destSamples[c] != nullptr)
                        {
                            auto* out = reinterpret_cast<float*> (destSamples[c]) + startOffsetInDestBuffer;

                            // Destination channels beyond the stream's channel count are filled
                            // with silence.
                            if (c < (int) numChannels)
                                std::copy_n (frame.getReadPointer (c, offset), count, out);
                            else
                                std::fill_n (out, count, 0.0f);
                        }

                    startSampleInFile += count;
                    startOffsetInDestBuffer += count;
                    numSamples -= count;
                    continue;
                }

                const auto before = frameStart;
                // A read that continues exactly at the frame's end decodes the next frame; any
                // other position seeks. Either way, writeCallback updates frameStart and
                // frameLength.
                const bool decoded = startSampleInFile == frameEnd
                                         ? FLAC__stream_decoder_process_single (decoder) != 0
                                         : FLAC__stream_decoder_seek_absolute (decoder, (FLAC__uint64) startSampleInFile) != 0;

                // No new frame, or one that does not reach forward: what is
                // left stays silent, and a failed seek leaves the decoder to
                // start again.
                if (! decoded || frameStart == before || frameStart + frameLength <= startSampleInFile)
                {
                    if (FLAC__stream_decoder_get_state (decoder) == FLAC__STREAM_DECODER_SEEK_ERROR)
                        FLAC__stream_decoder_flush (decoder);

                    // Forgetting the frame makes the next read seek rather than continue from a
                    // bad position. The call still reports success, with silence in the buffer.
                    frameStart = -1;
                    frameLength = 0;

                    for (int c = 0; c < numDestChannels; ++c)
                        if (destSamples[c] != nullptr)
                            std::fill_n (reinterpret_cast<float*> (destSamples[c]) + startOffsetInDestBuffer, numSamples, 0.0f);

                    return true;
                }

                // Frames lost to damage leave a gap, which is silent.
                if (frameStart > startSampleInFile)
                {
                    // Example: with a frame starting at 10000, a start of 8000 and 5000 wanted
                    // samples, 2000 samples are zeroed and the loop then copies from the frame.
                    const auto gap = (int) std::min ((juce::int64) numSamples, frameStart - startSampleInFile);

                    for (int c = 0; c < numDestChannels; ++c)
                        if (destSamples[c] != nullptr)
                            std::fill_n (reinterpret_cast<float*> (destSamples[c]) + startOffsetInDestBuffer, gap, 0.0f);

                    startSampleInFile += gap;
                    startOffsetInDestBuffer += gap;
                    numSamples -= gap;
                }
            }

            return true;
        }


    private:
        // Decodes the priming pieces, each up to its end, then starts again
        // on the file itself.
        bool primeBuffers()
        {
            // The callbacks serve piece 0 now. Its stream description is read and then its whole
            // first frame is decoded.
            priming = true;
            primingPiece = 0;
            primingPosition = 0;
            bool decoded = FLAC__stream_decoder_process_until_end_of_metadata (decoder)
                        && FLAC__stream_decoder_process_single (decoder);

            for (size_t piece = 1; decoded && piece < buffersPrimingPieces().size(); ++piece)
            {
                // Flushing drops the part-decoded frame so that the next piece is parsed from its
                // frame sync.
                decoded = FLAC__stream_decoder_flush (decoder);
                primingPiece = piece;
                primingPosition = 0;
                // Decoding fails at the end of the piece, so its result is not checked.
                FLAC__stream_decoder_process_single (decoder); // ends at the end of the piece
            }

            // The flag is cleared before the reset, so the callbacks serve the input from then on.
            priming = false;
            return decoded && FLAC__stream_decoder_reset (decoder);
        }

        bool readStreamInfo()
        {
            // metadataCallback sets this only for a description that passes its checks, so a
            // missing or out-of-range description fails here.
            gotStreamInfo = false;
            return FLAC__stream_decoder_process_until_end_of_metadata (decoder) && gotStreamInfo;
        }

        // Decodes frame after frame to the end of the stream, then starts
        // again at its beginning. -1 when stopped or over the budget, which
        // the reads check too: junk without a frame is read in one go.
        juce::int64 countByDecoding (const FlacLengthCount& count, FLAC__uint64 audioStart)
        {
            // Setting counting makes writeCallback only record the furthest sample and lets
            // readCallback abort once the budget is passed.
            counting = &count;
            // The sum saturates instead of overflowing. With whole, the limit is the int64
            // maximum; with bounded and a start of 8192, it is 139264.
            countLimit = (juce::int64) audioStart + std::min (count.maxBytes, std::numeric_limits<juce::int64>::max() - (juce::int64) audioStart);
            counted = 0;
            bool complete = false;

            // The loop ends on end of stream, on a failed decode (an aborted read included) or on
            // the budget.
            while (FLAC__stream_decoder_process_single (decoder))
            {
                if (FLAC__stream_decoder_get_state (decoder) == FLAC__STREAM_DECODER_END_OF_STREAM)
                {
                    complete = true;
                    break;
                }

                if (countShouldEnd())
                    break;
            }

            counting = nullptr;

            // Resetting and reading the description again leaves the decoder before the first
            // frame, ready for playback reads.
            if (! FLAC__stream_decoder_reset (decoder) || ! readStreamInfo())
                return -1;

            return complete ? counted : -1;
        }

        bool countShouldEnd() const
        {
            return input->getPosition() > countLimit || counted > counting->maxSamples
                || (counting->shouldStop && counting->shouldStop());
        }

        // Recovers the reader from the client data that was given to the decoder at init.
        static FlacReader& self (void* data) { return *static_cast<FlacReader*> (data); }

        static FLAC__StreamDecoderReadStatus readCallback (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data)
        {
            auto& reader = self (data);

            if (reader.priming)
            {
                const auto& priming = buffersPrimingPieces()[reader.primingPiece];
                // Serves the rest of the current piece; an empty remainder reports end of stream,
                // which ends that piece's decoding.
                const auto count = std::min (*bytes, priming.size() - reader.primingPosition);
                std::copy_n (priming.data() + reader.primingPosition, count, buffer);
                reader.primingPosition += count;
                *bytes = count;
                return count > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
            }

            if (reader.counting != nullptr && reader.countShouldEnd())
                return FLAC__STREAM_DECODER_READ_STATUS_ABORT;

            // Reads are capped at 1 MiB so that the size fits the int that InputStream::read
            // takes.
            const auto wanted = (int) std::min (*bytes, (size_t) 1 << 20);
            const auto got = reader.input->read (buffer, wanted);
            *bytes = (size_t) std::max (0, got);
            // A read of zero bytes, or a failed read, reports end of stream.
            return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
        }

        static FLAC__StreamDecoderSeekStatus seekCallback (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* data)
        {
            auto& reader = self (data);

            // Seeks are refused while priming, so the decoder only ever reads the pieces forward.
            if (reader.priming)
                return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;

            auto& input = *reader.input;
            // Offsets past the stream's total length are refused.
            return offset <= (FLAC__uint64) input.getTotalLength() && input.setPosition ((juce::int64) offset)
                       ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                       : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
        }

        static FLAC__StreamDecoderTellStatus tellCallback (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* data)
        {
            auto& reader = self (data);
            *offset = reader.priming ? (FLAC__uint64) reader.primingPosition : (FLAC__uint64) reader.input->getPosition();
            return FLAC__STREAM_DECODER_TELL_STATUS_OK;
        }

        static FLAC__StreamDecoderLengthStatus lengthCallback (const FLAC__StreamDecoder*, FLAC__uint64* length, void* data)
        {
            auto& reader = self (data);
            *length = reader.priming ? (FLAC__uint64) buffersPrimingPieces()[reader.primingPiece].size()
                                     : (FLAC__uint64) reader.input->getTotalLength();
            return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
        }

        static FLAC__bool eofCallback (const FLAC__StreamDecoder*, void* data)
        {
            auto& reader = self (data);
            return reader.priming ? reader.primingPosition >= buffersPrimingPieces()[reader.primingPiece].size()
                                  : reader.input->isExhausted();
        }

        static void metadataCallback (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* data)
        {
            auto& reader = self (data);

            // The description from the priming pieces is ignored, so the reader's fields come only
            // from the file.
            if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO || reader.priming)
                return;

            const auto& info = metadata->data.stream_info;
            // These ranges keep the scale's shift between 3 and 31 and give the frame buffer at
            // least one channel of 16 samples.
            reader.gotStreamInfo = info.channels >= 1 && info.sample_rate > 0 && info.max_blocksize >= 16
                                && info.bits_per_sample >= 4 && info.bits_per_sample <= 32;
            reader.sampleRate = info.sample_rate;
            reader.numChannels = info.channels;
            // Output is always 32-bit float; sourceBits keeps the file's own depth for scaling.
            reader.bitsPerSample = 32;
            reader.usesFloatingPointData = true;
            reader.storedLength = (juce::int64) info.total_samples;
            reader.sourceBits = info.bits_per_sample;
            reader.minBlockSize = info.min_blocksize;
            reader.maxBlockSize = (int) info.max_blocksize;
            // The buffer is sized here, in open, to the largest block, so writeCallback never
            // grows it during reads.
            reader.frame.setSize ((int) info.channels, (int) info.max_blocksize);
        }

        static juce::int64 firstSampleOf (const FLAC__FrameHeader& header, int maxBlockSize)
        {
            // Headers numbered by frame give the frame index times the largest block; for example,
            // frame 10 with blocks of 4096 starts at sample 40960.
            return header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
                       ? (juce::int64) header.number.sample_number
                       : (juce::int64) header.number.frame_number * maxBlockSize;
        }

        static FLAC__StreamDecoderWriteStatus writeCallback (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                             const FLAC__int32* const buffer[], void* data)
        {
            auto& reader = self (data);
            const auto& header = frame->header;

            if (reader.priming)
                return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;

            if (reader.counting != nullptr)
            {
                // Keeps the furthest end seen. A frame starting at 40960 with 4096 samples makes
                // the count at least 45056.
                reader.counted = std::max (reader.counted, firstSampleOf (header, reader.maxBlockSize) + header.blocksize);
                return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
            }

            // The length is capped so that frameLength never runs past the frame buffer.
            const auto length = std::min ((int) header.blocksize, reader.maxBlockSize);
            reader.frameStart = firstSampleOf (header, reader.maxBlockSize);
            reader.frameLength = length;

            // A frame unlike the stream it is in is not played.
            if (header.channels != reader.numChannels || header.bits_per_sample != reader.sourceBits
                || (int) header.blocksize > reader.maxBlockSize)
            {
                // The frame's span still counts as held, so readSamples plays zeros across it.
                reader.frame.clear();
                return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
            }

            // For 16-bit sources, the scale is 1/32768, so -32768 becomes -1.0. For 32-bit
            // sources, the shift is done in 64 bits.
            const auto scale = 1.0f / (float) ((juce::int64) 1 << (reader.sourceBits - 1));

            for (int c = 0; c < (int) reader.numChannels; ++c)
            {
                auto* out = reader.frame.getWritePointer (c);

                for (int i = 0; i < length; ++i)
                    out[i] = (float) buffer[c][i] * scale;
            }

            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }

        // Decoder errors are not reported; damaged frames show up as gaps or as a failed decode.
        static void errorCallback (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

        FLAC__StreamDecoder* decoder = nullptr;
        bool gotStreamInfo = false, priming = false;
        const FlacLengthCount* counting = nullptr;
        // These track which priming piece is being served and how many of its bytes have been
        // handed out.
        size_t primingPiece = 0, primingPosition = 0;
        juce::int64 storedLength = 0, counted = 0, countLimit = 0;
        unsigned sourceBits = 16, minBlockSize = 0;
        int maxBlockSize = 0;
        juce::AudioBuffer<float> frame;
        // A value of -1 means no decoded frame is held in frame.
        juce::int64 frameStart = -1;
        int frameLength = 0;
    };
}

// Gives a budget of 128 KiB and 262144 samples, with no stop function.
FlacLengthCount FlacLengthCount::bounded() { return { boundedCountBytes, boundedCountSamples, {} }; }

// Gives no budget; only shouldStop, checked before each read and after each frame, ends the count
// early.
FlacLengthCount FlacLengthCount::whole (std::function<bool()> shouldStop)
{
    return { std::numeric_limits<juce::int64>::max(), std::numeric_limits<juce::int64>::max(), std::move (shouldStop) };
}

FlacFileFormat::FlacFileFormat() : ReadOnlyAudioFormat (flacFormatName, ".flac") {}

juce::Array<int> FlacFileFormat::getPossibleSampleRates()
{
    return { 8000, 11025, 12000, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000 };
}

juce::Array<int> FlacFileFormat::getPossibleBitDepths() { return { 16, 24 }; }

juce::AudioFormatReader* FlacFileFormat::createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails)
{
    // Opening without a count uses the bounded budget, so a stream that does not state its length
    // is decoded only a short way.
    return createReaderFor (stream, deleteStreamIfOpeningFails, FlacLengthCount::bounded());
}

juce::AudioFormatReader* FlacFileFormat::createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails,
                                                          const FlacLengthCount& count)
{
    auto reader = std::make_unique<FlacReader> (stream);

    if (reader->open (count))
        return reader.release();

    // AudioFormatReader's destructor deletes input, so clearing it leaves the stream with the
    // caller.
    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;

    return nullptr;
}
