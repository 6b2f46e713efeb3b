#pragma once
#include "AudioOutput.h"

// The back end for desktops whose sound server speaks PulseAudio's protocol (PulseAudio itself,
// or PipeWire through pipewire-pulse): one playback stream per output on one connection of the
// program's own, driven by libpulse's threaded main loop.
//
// Its streams ask for a long buffer (kTargetMs, PulseStreamBuffer.h), so the server need not run
// the whole sink at a short latency for every program on the desktop while ours plays, and for a
// small prebuffer, so the first sound comes at once. What such a buffer would otherwise delay is
// done at the server instead: a pause writes what the stream holds again, ramped down to
// silence from just ahead of what is heard, then corks the stream (and play writes it again,
// ramped up, where it stopped), a new track empties the old stream of what it still held (and
// plays through it when its sample format is the same, as a new stream takes PipeWire's server
// tens of milliseconds to make), and the volume is the stream's own at the server (setGain), so
// all three are heard at once. unheardFrames() tells the media device
// how much is queued, so its position counts what has been heard; the end of a track waits for
// the server to say it has played the last sample (it ran short, or, failing that, a drain), so
// no count that runs ahead of a slowed server can cut off the track's last notes.
//
// A lost connection (the server went away) makes every output of it lost; the next open()
// connects anew.
//
// Its parts: the connection and its main loop (PulseConnection.h), the stream kept for the next
// output (PulseSpareStream.h), each output's stream and writer (PulseAudioOutput.h), what is
// heard of it (PulseHeardClock.h), the end of its track (PulseEndDetector.h), and small owners
// of libpulse's handles (PulseHandles.h).
//
// Threads: as in AudioOutput.h. The sound thread is the main loop's; open(), prepare() and the
// outputs' members take the main loop's lock, except setGain(), which takes none, and
// unheardFrames(), which takes only a leaf lock of the output's clock. open() waits for the
// server's answer (at most about a second each, for the connection and for the stream), saying
// so first (AudioSource::awaitingServer).
class PulseAudioBackend final : public AudioBackend {
public:
    static PulseAudioBackend& instance();

    std::unique_ptr<AudioOutput> open(int rate, int channels, AudioSource& source) override;
    // Connects to the server ahead of the first output.
    void prepare() override;

    // Any thread: true when a server takes the connection at the address libpulse would use
    // (PULSE_SERVER, the user's runtime directory, …); the connection is kept for the outputs.
    // Waits only until the server took the connection or it was refused, not for the server's
    // answer: a hung server is chosen all the same, and its outputs wait for it.
    bool connect();

private:
    PulseAudioBackend() = default;
};
