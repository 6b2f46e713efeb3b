#pragma once
#include <cstdint>
#include <memory>

// The sound output's contract: a source that gives samples, an output that plays one source, and
// the back end that opens outputs. Three back ends keep it: a direct PulseAudio client
// (PulseAudioBackend.h), which the program plays through where a PulseAudio-protocol server
// runs, SDL's (SdlAudioBackend.h) elsewhere, and a null one on a manual clock
// (NullAudioBackend.h) for tests. Which one opens outputs is chosen in
// one place, AudioBackend.cpp.
//
// Three kinds of thread meet here:
//  - the owner's threads: whoever opens an output, starts and pauses it, and destroys it. The
//    media device does this from two of them, its decoder thread (opening, replacing a lost
//    output, starts and pauses, and destruction of an output it lets go of) and the GUI thread
//    (the first start, a pause or stop, destruction with the device); one at a time for a
//    given output, never from inside fill().
//  - the back end's sound thread: calls fill() (libpulse's main loop thread, SDL's audio thread;
//    for the null back end, the thread that advances its clock).
//  - any thread: lost(), AudioOutput::prepare() and AudioOutput::waitForClosedDevices().

// Where an output takes its samples from.
class AudioSource {
public:
    // Mandatory. Sound thread, never at the same time as setRunning() on that output; for
    // samples only while the output runs, for none (`count` 0, see ended()) also while it is
    // paused. Must fill all `count` interleaved samples (silence where it has none) and must not
    // block for longer than a lock hand-over. The back end holds its own lock of the output around
    // the call, so a source must not call back into the output.
    virtual void fill(int16_t* samples, int count) = 0;

    // Optional (real-time back ends never ask). Any thread. True when the source has caught up:
    // fill(count) would now give `count` samples of its own, or all it has left. A back end on a
    // manual clock waits for this before each buffer, so that against its clock the source is
    // never late.
    virtual bool ready(int count) const {
        (void)count;
        return true;
    }

    // Optional. Sound thread, as fill(). How many of the next `count` samples fill() would now
    // give of the source's own (all `count` once the source has nothing more to give). A back
    // end that queues far ahead (the PulseAudio client) writes only those and asks again
    // shortly, so that a large request just after a start or a rewind takes no silence that
    // the decoder would have filled a moment later; once ended(), see there.
    virtual int available(int count) const { return count; }

    // Optional. Sound thread, as fill(). True once the source has given its last sample and
    // fill() would give only silence, until it is played again from the start. A back end that
    // queues far ahead then writes nothing more, waits for the server to have played out what
    // it holds, and calls fill() for no samples until the source has seen its end heard:
    // counting that by the clock can run ahead of a server that a busy machine slows, and the
    // track would be taken for heard, and its last notes dropped, too early.
    virtual bool ended() const { return false; }

    // Optional. The thread that calls AudioBackend::open(), from inside it: what is left of the
    // open waits for the sound server's answer (or for another open that does), which a hung
    // server may never give. May be called more than once in one open. By default nothing.
    virtual void awaitingServer() {}

protected:
    ~AudioSource() = default;
};

// One opened output for 16-bit samples at a given rate and channel count, playing one source. It
// starts paused; fill() asks for samples only while it runs.
class AudioOutput {
public:
    // Owner's thread. Returns at once: the device behind it may be closed, or kept for the next
    // output, in the background. Once it returns the source is called no more.
    virtual ~AudioOutput() = default;

    // Mandatory. Owner's thread. Starts or pauses the calls of fill(). Pausing waits for a call
    // of fill() that is under way (a lock hand-over), so the caller must not hold a lock that
    // fill() takes.
    virtual void setRunning(bool running) = 0;

    // Optional. Owner's thread, the output paused or running (a track played again at its end
    // drops the silence after it while the output runs on). Drops what the output holds queued
    // and has not yet played, so that what the source gives next is heard at once. By default
    // nothing.
    virtual void dropQueued() {}

    // Mandatory. Any thread. True once the sound system has gone away under the output; it does
    // not come back, and fill() may or may not be called meanwhile.
    virtual bool lost() const = 0;

    // Optional. Any thread, and from inside fill() too: never blocks, takes no lock the source
    // could hold. Applies `gain` (0 ... 1) to what the output plays from now on, including what
    // it has already queued, and returns true; an output that returns false (the default) leaves
    // the gain to its source. Called once after opening with the source's gain, then at each
    // change.
    virtual bool setGain(float gain) {
        (void)gain;
        return false;
    }

    // Optional. As setGain() for threads. Frames handed over by fill() that have not yet been
    // heard (queued at the sound system, not counting its own share below a few milliseconds);
    // 0 by default, for outputs that queue little.
    virtual int64_t unheardFrames() const { return 0; }

    // Any thread. Closes every device that outputs of the chosen back end gave up so far and
    // waits until they are closed (with SDL's disk driver, until their files are complete).
    // The next output opens a new one.
    static void waitForClosedDevices();

    // Any thread. Starts the chosen back end's connection to the sound system ahead of the first
    // output, so that it can run beside the rest of the program's start.
    static void prepare();

protected:
    AudioOutput() = default;
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;
};

// Opens outputs on one kind of sound system.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;

    // Mandatory. Owner's thread. A paused output playing `source`, which must outlive it. May
    // wait for the back end's own lock while another thread opens an output, for the sound
    // server's answer (the PulseAudio client: at most about a second each for the connection
    // and the stream, telling the source first, see AudioSource::awaitingServer), and with
    // SDL's single-device drivers (dummy, disk) for an earlier device to close. Throws
    // EMCIDeviceError:
    //   "Das Audiogerät kann nicht geöffnet werden: %1"   (the sound system's reason)
    virtual std::unique_ptr<AudioOutput> open(int rate, int channels, AudioSource& source) = 0;

    // Optional, any thread: see AudioOutput::prepare(). By default nothing.
    virtual void prepare() {}
    // Optional, any thread: see AudioOutput::waitForClosedDevices(). By default nothing.
    virtual void waitForClosedDevices() {}

    // The back end that opens outputs: the PulseAudio client when a PulseAudio-protocol server
    // takes the connection and SDL_AUDIODRIVER is not set, SDL's otherwise, unless a test chose
    // another.
    static AudioBackend& current();
    // Tests only, before any output opens, or with none open: `backend` (which must outlive
    // its use) opens every output from now on; null goes back to the program's own choice.
    static void use(AudioBackend* backend);
};
