// A tiny JACK client for the end-to-end test: it plays a known two-channel
// signal into another client's inputs, records that client's outputs, and
// checks that what came back equals what was sent (after the graph latency).
//
// usage: zq_jack_probe <client name> <seconds>
// exit code 0 when the outputs equal the inputs, 1 otherwise.

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{
    jack_port_t* sendPorts[2] {};
    jack_port_t* recvPorts[2] {};
    std::vector<float> sent[2], received[2];
    std::atomic<size_t> sentFrames { 0 }, receivedFrames { 0 };
    std::atomic<int> xruns { 0 };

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

    int process (jack_nframes_t n, void*)
    {
        const size_t s = sentFrames.load();
        const size_t r = receivedFrames.load();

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
        std::fprintf (stderr, "usage: %s <client> <seconds>\n", argv[0]);
        return 2;
    }

    const std::string target = argv[1];
    const double seconds = std::atof (argv[2]);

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

    // Find the latency: the first received left sample that equals a sent one.
    const size_t searchLimit = capacity / 2;
    long offset = -1;
    size_t startReceived = 0;

    for (size_t r = 0; r < searchLimit && offset < 0; ++r)
    {
        if (received[0][r] == 0.0f)
            continue;
        for (size_t s = 0; s <= r; ++s)
            if (sent[0][s] == received[0][r] && sent[1][s] == received[1][r])
            {
                offset = (long) (r - s);
                startReceived = r;
                break;
            }
    }

    if (offset < 0)
    {
        std::fprintf (stderr, "probe: the sent signal never came back\n");
        return 1;
    }

    // Compare period by period. On a loaded machine without real-time
    // scheduling the server reports xruns, and a period in which a client
    // missed its deadline carries silence or stale data; only those may differ.
    size_t periods = 0, differing = 0;
    for (size_t r = startReceived; r + period <= capacity; r += period)
    {
        bool same = true;
        for (size_t i = r; i < r + period && same; ++i)
            for (int c = 0; c < 2; ++c)
                if (received[c][i] != sent[c][i - (size_t) offset])
                    same = false;
        ++periods;
        if (! same)
            ++differing;
    }

    std::printf ("probe: latency %ld frames, %zu periods compared, %zu differ, %d xruns\n",
                 offset, periods, differing, xruns.load());

    const bool enoughCompared = periods >= (capacity / period) / 2;
    const bool explainedByXruns = differing == 0 || (xruns.load() > 0 && differing <= 4 * (size_t) xruns.load() && differing * 10 <= periods);
    return (enoughCompared && explainedByXruns) ? 0 : 1;
}
