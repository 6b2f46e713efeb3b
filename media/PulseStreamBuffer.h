#pragma once
#include <pulse/pulseaudio.h>

#include <cstdint>

// The buffer each of the PulseAudio client's streams asks the server for (see
// PulseAudioBackend.h).

// What each stream asks the server to hold queued. Long enough that the server can run the sink
// at a relaxed latency (it reports about kTargetMs - 2 * kRequestMs as the stream's requested
// latency); pause, a new track and the volume do not wait behind it.
constexpr int kTargetMs = 300;
// The server asks for more once this much has played: each request wakes the server and us.
constexpr int kRequestMs = 50;
// The stream starts as soon as this much is there, so the first sound of a track comes at once.
constexpr int kStartMs = 20;

inline uint32_t bytesFor(int milliseconds, const pa_sample_spec& format) {
    return static_cast<uint32_t>(pa_usec_to_bytes(pa_usec_t(milliseconds) * 1000, &format));
}
