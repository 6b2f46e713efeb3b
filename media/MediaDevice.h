#pragma once
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

// One opened track: its decoder, its own sound output, and the playing state between them.
//
// Threads:
//  - GUI thread (the owner): constructor, destructor, play, stop, pause, setGain and the getters.
//    None of them waits on another thread for longer than a lock hand-over, but the constructor:
//    its decoder thread opens the output, and the constructor waits for that first attempt
//    only while it does local work (at most a second) and for 50 ms of the sound server's
//    answer (AudioSource::awaitingServer). A failure found by then is thrown; a server that
//    has not answered by then is waited for by the decoder thread alone, in silence, as for a
//    lost output: the track stands still until an output opens, and a failed attempt is
//    tried again a second later while the track plays. While another device's thread is
//    opening an output and the last attempt failed, a new device fails at once with its reason.
//  - decoder thread (one per device, ours, owned and joined by DecoderThreads): opens the output,
//    decodes ahead into a small ring while there is room (DecoderPump), and starts, pauses and
//    replaces the output (OutputSupervisor; the first start of an output is made by play(), and a
//    pause by pause() and stop(), at once, outside the device's lock). Sleeps on a condition
//    variable; while playing it also wakes a few times a second to notice a lost output. A lost
//    output (the sound server went away) is replaced once a second while the track plays;
//    meanwhile the track stands still, silent, and goes on where it was.
//  - the output's sound thread: takes samples out of the ring (fill), applies the gain (unless
//    the output applies it, see AudioOutput::setGain), counts the position (HeardClock) and
//    recognises the end of the track: the moment its last sample has been heard
//    (AudioOutput::unheardFrames).
//
// Notification: play() asks for one; it completes exactly once, as Finished (end of track),
// Superseded (a later play) or Aborted (stop, pause, destruction). The handler is called on
// whichever thread completed it, never with the device's lock held; it must only hand the
// outcome on (post it), not call back into the device.
class MediaDevice final {
public:
    enum class State { Stopped, Playing, Paused };
    enum class Outcome { Finished, Superseded, Aborted };
    using CompletionHandler = std::function<void(Outcome)>;

    // Throws EMCIDeviceError with the decoder's or the output's text (see their headers).
    MediaDevice(const QString& path, float gain, CompletionHandler onComplete);
    // Waits at most for a start or pause of the output under way (a lock hand-over), never for
    // the decoder thread to end: it ends by itself and is joined later (DecoderThreads), and an
    // output it is still opening in place of a lost one goes to the back end's background closer.
    ~MediaDevice();
    MediaDevice(const MediaDevice&) = delete;
    MediaDevice& operator=(const MediaDevice&) = delete;

    // Plays on from the current place, or from the start if rewindAtEnd and the track is over.
    void play(bool rewindAtEnd);
    void stop();
    void pause();
    void setGain(float gain);

    State state() const;
    int64_t positionFrames() const; // frames that have been heard (gone out, less still queued)
    int64_t lengthFrames() const;
    int rate() const;

private:
    class Core; // shared with the decoder thread, which may outlive the device
    std::shared_ptr<Core> core_;
};
