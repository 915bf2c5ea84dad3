// A tiny JACK client for the end-to-end test: it plays a known two-channel
// signal into another client's inputs, records that client's outputs, and
// checks what came back (after the graph latency):
//
//   zq_jack_probe <client> <seconds>                  the outputs equal the inputs
//   zq_jack_probe <client> <seconds> --silent         the outputs are digital silence
//   zq_jack_probe <client> <seconds> --file <f.wav>   the outputs are a stretch of the
//                                                     file (stereo 32-bit float WAV)
//                                                     and prints the second of the
//                                                     file at which that stretch began
//                                                     and the wall-clock time it came
// exit code 0 when the check holds, 1 otherwise.

#include <jack/jack.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

namespace
{
    jack_port_t* sendPorts[2] {};
    jack_port_t* recvPorts[2] {};
    std::vector<float> sent[2], received[2];
    std::atomic<size_t> sentFrames { 0 }, receivedFrames { 0 };
    std::atomic<int> xruns { 0 };
    std::atomic<double> firstCycleTime { 0.0 };

    double wallClockSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_REALTIME, &now);
        return (double) now.tv_sec + (double) now.tv_nsec * 1e-9;
    }

    int countXrun (void*)
    {
        ++xruns;
        return 0;
    }
    size_t capacity = 0;

    // Distinct, never-repeating-in-the-window values per channel.
    float signalValue (int channel, size_t frame)
    {
        std::uint32_t x = (std::uint32_t) frame * 2654435761u + (std::uint32_t) channel * 40503u + 12345u;
        x ^= x >> 13;
        x *= 0x5bd1e995u;
        x ^= x >> 15;
        return ((float) (x & 0xffffff) / (float) 0xffffff) * 1.6f - 0.8f;
    }

    // Stereo 32-bit float WAV, as sox writes it; false if it is anything else.
    bool readFloatWav (const char* path, std::vector<float> out[2])
    {
        std::ifstream in (path, std::ios::binary);
        std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());

        if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
            return false;

        auto u16 = [&] (size_t at) { std::uint16_t v; std::memcpy (&v, bytes.data() + at, 2); return v; };
        auto u32 = [&] (size_t at) { std::uint32_t v; std::memcpy (&v, bytes.data() + at, 4); return v; };
        bool formatOk = false;

        for (size_t at = 12; at + 8 <= bytes.size();)
        {
            const std::uint32_t size = u32 (at + 4);
            const size_t body = at + 8;

            if (body + size > bytes.size())
                return false;

            if (std::memcmp (bytes.data() + at, "fmt ", 4) == 0 && size >= 16)
            {
                const auto tag = u16 (body);
                formatOk = (tag == 3 || tag == 0xfffe) && u16 (body + 2) == 2 && u16 (body + 14) == 32;
            }
            else if (std::memcmp (bytes.data() + at, "data", 4) == 0 && formatOk)
            {
                const size_t frames = size / 8;
                for (int c = 0; c < 2; ++c)
                    out[c].resize (frames);
                for (size_t i = 0; i < frames; ++i)
                    for (int c = 0; c < 2; ++c)
                        std::memcpy (&out[c][i], bytes.data() + body + 8 * i + 4 * (size_t) c, 4);
                return frames > 0;
            }

            at = body + size + (size & 1);
        }

        return false;
    }

    // Finds where the received signal sits in the expected one, then compares
    // period by period. On a loaded machine without real-time scheduling the
    // server reports xruns, and a period in which a client missed its deadline
    // carries silence or stale data; only those may differ.
    // Where in the expected signal the received one began, and at which
    // received frame, in frames.
    size_t firstMatchedFrame = 0, firstMatchedReceived = 0;

    int compareWithExpected (const std::vector<float> expected[2], size_t period, size_t capacity)
    {
        long offset = 0;
        size_t startReceived = capacity;

        for (size_t r = 0; r < capacity / 2 && startReceived == capacity; ++r)
        {
            if (received[0][r] == 0.0f && received[1][r] == 0.0f)
                continue;

            for (size_t s = 0; s + 1 < expected[0].size(); ++s)
                if (expected[0][s] == received[0][r] && expected[1][s] == received[1][r]
                    && expected[0][s + 1] == received[0][r + 1] && expected[1][s + 1] == received[1][r + 1])
                {
                    offset = (long) r - (long) s;
                    startReceived = r;
                    firstMatchedFrame = s;
                    firstMatchedReceived = r;
                    break;
                }
        }

        if (startReceived == capacity)
        {
            std::fprintf (stderr, "probe: the expected signal never came out\n");
            return 1;
        }

        auto periodMatches = [&] (size_t r, long off)
        {
            for (size_t i = r; i < r + period; ++i)
            {
                const long s = (long) i - off;
                for (int c = 0; c < 2; ++c)
                    if (s < 0 || (size_t) s >= expected[c].size() || received[c][i] != expected[c][(size_t) s])
                        return false;
            }
            return true;
        };

        // A client that missed a cycle leaves its file position behind by a
        // period: such a period is found again a few periods away.
        const long window = 16 * (long) period;
        size_t periods = 0, differing = 0, resyncs = 0;
        for (size_t r = startReceived; r + period <= capacity; r += period)
        {
            ++periods;
            if (periodMatches (r, offset))
                continue;

            bool found = false;
            for (long off = offset - window; off <= offset + window && ! found; ++off)
                if (off != offset && periodMatches (r, off))
                {
                    offset = off;
                    found = true;
                }

            if (found)
                ++resyncs;
            else
                ++differing;
        }

        std::printf ("probe: final offset %ld frames, %zu periods compared, %zu differ, %zu resynchronised, %d xruns\n",
                     offset, periods, differing, resyncs, xruns.load());

        const auto allowed = 4 * (size_t) xruns.load();
        const bool enoughCompared = periods >= (capacity / period) / 2;
        const bool explainedByXruns = (differing == 0 && resyncs == 0)
            || (xruns.load() > 0 && differing + resyncs <= allowed && differing * 10 <= periods);
        return (enoughCompared && explainedByXruns) ? 0 : 1;
    }

    int process (jack_nframes_t n, void*)
    {
        const size_t s = sentFrames.load();
        const size_t r = receivedFrames.load();

        if (r == 0)
            firstCycleTime = wallClockSeconds();

        for (int c = 0; c < 2; ++c)
        {
            auto* out = (float*) jack_port_get_buffer (sendPorts[c], n);
            auto* in = (const float*) jack_port_get_buffer (recvPorts[c], n);

            for (jack_nframes_t i = 0; i < n; ++i)
            {
                out[i] = s + i < capacity ? sent[c][s + i] : 0.0f;
                if (r + i < capacity)
                    received[c][r + i] = in[i];
            }
        }

        sentFrames = s + n;
        receivedFrames = r + n;
        return 0;
    }
}

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: %s <client> <seconds> [--silent | --file <f.wav>]\n", argv[0]);
        return 2;
    }

    const std::string target = argv[1];
    const double seconds = std::atof (argv[2]);
    const std::string mode = argc > 3 ? argv[3] : "";
    std::vector<float> fileSignal[2];

    if (mode == "--file" && (argc < 5 || ! readFloatWav (argv[4], fileSignal)))
    {
        std::fprintf (stderr, "probe: cannot read a stereo float WAV from %s\n", argc > 4 ? argv[4] : "(nothing)");
        return 2;
    }

    jack_status_t status {};
    jack_client_t* client = jack_client_open ("zq_probe", JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf (stderr, "probe: cannot open a JACK client (status %d)\n", (int) status);
        return 1;
    }

    const auto rate = jack_get_sample_rate (client);
    capacity = (size_t) (seconds * rate);

    for (int c = 0; c < 2; ++c)
    {
        sent[c].resize (capacity);
        received[c].assign (capacity, 0.0f);
        for (size_t i = 0; i < capacity; ++i)
            sent[c][i] = signalValue (c, i);

        sendPorts[c] = jack_port_register (client, ("send_" + std::to_string (c + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        recvPorts[c] = jack_port_register (client, ("recv_" + std::to_string (c + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }

    jack_set_process_callback (client, process, nullptr);
    jack_set_xrun_callback (client, countXrun, nullptr);
    const size_t period = jack_get_buffer_size (client);

    if (jack_activate (client) != 0)
    {
        std::fprintf (stderr, "probe: cannot activate\n");
        return 1;
    }

    for (int c = 0; c < 2; ++c)
    {
        const auto n = std::to_string (c + 1);
        if (jack_connect (client, jack_port_name (sendPorts[c]), (target + ":in_" + n).c_str()) != 0
            || jack_connect (client, (target + ":out_" + n).c_str(), jack_port_name (recvPorts[c])) != 0)
        {
            std::fprintf (stderr, "probe: cannot connect to %s channel %s\n", target.c_str(), n.c_str());
            jack_client_close (client);
            return 1;
        }
    }

    // The connections are made while the signal already runs; the comparison
    // below searches for where the returned signal starts.
    while (receivedFrames.load() < capacity)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));

    jack_deactivate (client);
    jack_client_close (client);

    if (mode == "--silent")
    {
        // The connections settle within the first period or two.
        size_t nonZero = 0;
        for (size_t i = 2 * period; i < capacity; ++i)
            for (int c = 0; c < 2; ++c)
                if (received[c][i] != 0.0f)
                    ++nonZero;

        std::printf ("probe: %zu non-zero output samples while the input carried signal\n", nonZero);
        return nonZero == 0 ? 0 : 1;
    }

    const auto result = compareWithExpected (mode == "--file" ? fileSignal : sent, period, capacity);

    if (result == 0 && mode == "--file")
        std::printf ("probe: the output began at %.3f s of the file, at %.3f s wall clock\n",
                     (double) firstMatchedFrame / rate, firstCycleTime.load() + (double) firstMatchedReceived / rate);

    return result;
}
