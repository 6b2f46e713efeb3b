#pragma once
#include "PulseHandles.h"

// The stream of the PulseAudio client's last output, kept for the next output of its sample
// format: corked and emptied, or, after a track heard to its end, running (see watchTail()). A
// new stream takes PipeWire's server 30 to 50 ms to make (PulseAudio about 1 ms), which a track
// change or Next would wait for in silence.
//
// Everything under the main loop's lock, or with the loop stopped.
class PulseSpareStream {
public:
    explicit PulseSpareStream(pa_threaded_mainloop* loop);
    ~PulseSpareStream();
    PulseSpareStream(const PulseSpareStream&) = delete;
    PulseSpareStream& operator=(const PulseSpareStream&) = delete;

    // `stream` (a reference is taken over) is kept in place of the last one.
    void keep(pa_stream* stream, const pa_sample_spec& format);
    // The kept stream if it has `format` and still plays to the server, else null (and an unfit
    // one goes). The reference goes to the caller.
    pa_stream* take(const pa_sample_spec& format);
    void drop();

    // A stream that still holds the last few milliseconds of a track that was heard to its end,
    // when a server ran short of a whole cycle's worth (pipewire-pulse plays no partial cycle of
    // a stream with a prebuffer unless it drains). The next track written behind them plays them
    // out first, as it should; when none follows within a short while, a drain plays them out
    // alone, so that they cannot come in front of a track played later.
    void watchTail(pa_stream* stream);
    // `stream` was written to, flushed or is going; its tail is no concern.
    void forgetTail(pa_stream* stream);

private:
    static void tailGrewStale(pa_mainloop_api*, pa_time_event*, const timeval*, void* self);

    pa_stream* spare_ = nullptr;
    pa_sample_spec format_{};
    pa_stream* tail_ = nullptr; // see watchTail()
    PulseTimer tailTimer_;
};
