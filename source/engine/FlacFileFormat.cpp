/*
 * Decodes FLAC through libFLAC's stream decoder into float samples behind the framework's reader
 * interface, for reading only. Opening processes the metadata, whose stream info sets the rate,
 * channel count, block size and the one-frame buffer; a stream with no recorded length is first
 * decoded in a counting pass and then reset. readSamples serves each request from the single
 * decoded frame it holds, decoding the next frame when the request continues where that frame ends
 * and seeking otherwise. The write callback is what moves frameStart, frameLength and the frame
 * buffer. Failed reads, gaps and frames that do not match the stream play as silence; every
 * callback reaches its reader through the client pointer given at init.
 */
#include "FlacFileFormat.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>

namespace
{
    const char* const flacFormatName = "FLAC file";

    class FlacReader final : public juce::AudioFormatReader
    {
    public:
        // The decoder is not made here; readSamples relies on the decoder and frame buffer that
        // open sets up.
        explicit FlacReader (juce::InputStream* stream) : juce::AudioFormatReader (stream, flacFormatName) {}

        ~FlacReader() override
        {
            if (decoder != nullptr)
                FLAC__stream_decoder_delete (decoder);
        }

        bool open()
        {
            decoder = FLAC__stream_decoder_new();

            // The chain stops at the first failure; gotStreamInfo stays false when no stream info
            // arrived or it fell outside the ranges checked in metadataCallback.
            if (decoder == nullptr
                || FLAC__stream_decoder_init_stream (decoder, readCallback, seekCallback, tellCallback, lengthCallback,
                                                     eofCallback, writeCallback, metadataCallback, errorCallback, this)
                       != FLAC__STREAM_DECODER_INIT_STATUS_OK
                || ! FLAC__stream_decoder_process_until_end_of_metadata (decoder) || ! gotStreamInfo)
                return false;

            // A stream that does not say its length is counted once.
            if (lengthInSamples == 0)
            {
                // While counting, writeCallback only adds up block sizes and leaves the held frame
                // alone.
                counting = true;
                FLAC__stream_decoder_process_until_end_of_stream (decoder);
                counting = false;
                lengthInSamples = counted;

                if (! FLAC__stream_decoder_reset (decoder) || ! FLAC__stream_decoder_process_until_end_of_metadata (decoder))
                    return false;
            }

            // A stream of zero samples is refused.
            return lengthInSamples > 0;
        }

        bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override
        {
            // The framework helper zeroes the part of the request past the stream's length and
            // shortens numSamples, so the loop ends at the last sample.
            clearSamplesBeyondAvailableLength (destSamples, numDestChannels, startOffsetInDestBuffer,
                                               startSampleInFile, numSamples, lengthInSamples);

            while (numSamples > 0)
            {
                const auto frameEnd = frameStart + frameLength;

                // Example: a held frame at 4096 of 4096 samples and a request at 6000 for 5000
                // gives offset 1904 and count 2192; the rest starts at 8192, which equals
                // frameEnd, so the next frame is decoded in order.
                if (startSampleInFile >= frameStart && startSampleInFile < frameEnd)
                {
                    const auto offset = (int) (startSampleInFile - frameStart);
                    const auto count = std::min (numSamples, (int) (frameEnd - startSampleInFile));

                    for (int c = 0; c < numDestChannels; ++c)
                        if (destSamples[c] != nullptr)
                        {
                            // The int pointers carry floats, as usesFloatingPointData says.
                            auto* out = reinterpret_cast<float*> (destSamples[c]) + startOffsetInDestBuffer;

                            // Destination channels beyond the stream's own get zeros.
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

                // If no write callback runs, frameStart keeps this value, which the test below
                // reads as no new frame.
                const auto before = frameStart;
                const bool decoded = startSampleInFile == frameEnd
                                         ? FLAC__stream_decoder_process_single (decoder) != 0
                                         : FLAC__stream_decoder_seek_absolute (decoder, (FLAC__uint64) startSampleInFile) != 0;

                // No new frame, or one that does not reach forward: what is
                // left stays silent, and a failed seek leaves the decoder to
                // start again.
                if (! decoded || frameStart == before || frameStart + frameLength <= startSampleInFile)
                {
                    // After a seek error libFLAC needs a flush before the decoder can be used
                    // again.
                    if (FLAC__stream_decoder_get_state (decoder) == FLAC__STREAM_DECODER_SEEK_ERROR)
                        FLAC__stream_decoder_flush (decoder);

                    // Dropping the held frame means no later call reuses stale samples; a start of
                    // -1 never contains a requested sample.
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
                    // Example: a frame found at 10000 for a request at 9000 of 2000 samples gives
                    // a 1000-sample silent gap, after which the loop copies from the frame.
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
        static FlacReader& self (void* data) { return *static_cast<FlacReader*> (data); }

        static FLAC__StreamDecoderReadStatus readCallback (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data)
        {
            // At most 1 MiB per call, so the byte count fits the int that InputStream::read takes.
            const auto wanted = (int) std::min (*bytes, (size_t) 1 << 20);
            const auto got = self (data).input->read (buffer, wanted);
            *bytes = (size_t) std::max (0, got);
            // A read that returns nothing ends the stream for the decoder.
            return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
        }

        static FLAC__StreamDecoderSeekStatus seekCallback (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* data)
        {
            auto& input = *self (data).input;
            return offset <= (FLAC__uint64) input.getTotalLength() && input.setPosition ((juce::int64) offset)
                       ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                       : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
        }

        static FLAC__StreamDecoderTellStatus tellCallback (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* data)
        {
            *offset = (FLAC__uint64) self (data).input->getPosition();
            return FLAC__STREAM_DECODER_TELL_STATUS_OK;
        }

        static FLAC__StreamDecoderLengthStatus lengthCallback (const FLAC__StreamDecoder*, FLAC__uint64* length, void* data)
        {
            *length = (FLAC__uint64) self (data).input->getTotalLength();
            return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
        }

        static FLAC__bool eofCallback (const FLAC__StreamDecoder*, void* data)
        {
            return self (data).input->isExhausted();
        }

        static void metadataCallback (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* data)
        {
            if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
                return;

            auto& reader = self (data);
            const auto& info = metadata->data.stream_info;
            // The checks keep the frame buffer non-empty and the shift in writeCallback's scale
            // within 3 to 31 bits.
            reader.gotStreamInfo = info.channels >= 1 && info.sample_rate > 0 && info.max_blocksize >= 16
                                && info.bits_per_sample >= 4 && info.bits_per_sample <= 32;
            reader.sampleRate = info.sample_rate;
            reader.numChannels = info.channels;
            // Whatever the stored depth, samples are handed out as 32-bit floats; writeCallback
            // does the conversion.
            reader.bitsPerSample = 32;
            reader.usesFloatingPointData = true;
            reader.lengthInSamples = (juce::int64) info.total_samples;
            reader.sourceBits = info.bits_per_sample;
            reader.maxBlockSize = (int) info.max_blocksize;
            // The buffer is sized once; writeCallback refuses any frame longer than maxBlockSize,
            // so it is never written past.
            reader.frame.setSize ((int) info.channels, (int) info.max_blocksize);
        }

        static FLAC__StreamDecoderWriteStatus writeCallback (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                             const FLAC__int32* const buffer[], void* data)
        {
            auto& reader = self (data);
            const auto& header = frame->header;
            // Also bounds frameLength, so readSamples never reads past the buffer.
            const auto length = std::min ((int) header.blocksize, reader.maxBlockSize);

            if (reader.counting)
            {
                reader.counted += header.blocksize;
                return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
            }

            // A fixed-block stream numbers frames rather than samples, so the start is the frame
            // number times the block size.
            reader.frameStart = header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
                                    ? (juce::int64) header.number.sample_number
                                    : (juce::int64) header.number.frame_number * reader.maxBlockSize;
            reader.frameLength = length;

            // A frame unlike the stream it is in is not played.
            if (header.channels != reader.numChannels || header.bits_per_sample != reader.sourceBits
                || (int) header.blocksize > reader.maxBlockSize)
            {
                // frameStart and frameLength are already set, so the frame still covers its span
                // and readSamples moves on through it, reading zeros.
                reader.frame.clear();
                return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
            }

            // Example: 16-bit samples scale by 1/32768, so -32768 becomes -1.0; the shift is done
            // in 64 bits so 32-bit sources do not overflow.
            const auto scale = 1.0f / (float) ((juce::int64) 1 << (reader.sourceBits - 1));

            for (int c = 0; c < (int) reader.numChannels; ++c)
            {
                auto* out = reader.frame.getWritePointer (c);

                for (int i = 0; i < length; ++i)
                    out[i] = (float) buffer[c][i] * scale;
            }

            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }

        // Decoder errors are ignored here; frames lost to them show up in readSamples as gaps or
        // as no new frame.
        static void errorCallback (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

        FLAC__StreamDecoder* decoder = nullptr;
        bool gotStreamInfo = false, counting = false;
        juce::int64 counted = 0;
        unsigned sourceBits = 16;
        int maxBlockSize = 0;
        juce::AudioBuffer<float> frame;
        // -1 means no frame is held.
        juce::int64 frameStart = -1;
        int frameLength = 0;
    };
}

FlacFileFormat::FlacFileFormat() : ReadOnlyAudioFormat (flacFormatName, ".flac") {}

juce::Array<int> FlacFileFormat::getPossibleSampleRates()
{
    return { 8000, 11025, 12000, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000 };
}

juce::Array<int> FlacFileFormat::getPossibleBitDepths() { return { 16, 24 }; }

juce::AudioFormatReader* FlacFileFormat::createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails)
{
    return openReader<FlacReader> (stream, deleteStreamIfOpeningFails);
}
