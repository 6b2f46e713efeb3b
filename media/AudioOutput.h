#pragma once
#include <cstdint>
#include <memory>

struct AudioDeviceSlot;

// Where the sound output takes its samples from. fill() runs on SDL's audio thread, must fill
// all `count` interleaved samples, and must not block for longer than a lock hand-over.
class AudioSource {
public:
    virtual void fill(int16_t* samples, int count) = 0;

protected:
    ~AudioSource() = default;
};

// An SDL audio device for 16-bit samples at the given rate and channel count (SDL converts to
// what the sound system wants), playing one source. A healthy device that the previous output
// gave up is taken over when the format matches; otherwise one is opened. When a device cannot
// be opened and no other output holds one, SDL's audio is started anew and the device tried once
// more, so a sound server that restarted is found again.
//
// Threads: construct, setRunning and destroy from one thread (never from inside fill()); lost()
// and waitForClosedDevices() from any thread. The device starts paused; fill() is called only while
// it runs.
//
// The constructor throws EMCIDeviceError:
//   "Das Audiogerät kann nicht geöffnet werden: %1"   (SDL's reason)
class AudioOutput {
public:
    AudioOutput(int rate, int channels, AudioSource& source);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    void setRunning(bool running);
    // True once the sound system has gone away under the device; it does not come back.
    bool lost() const;

    // The destructor returns at once and leaves the device to be reused or closed in the
    // background; this closes every device given up so far and waits until they are closed
    // (and, with SDL's disk driver, their files complete). The next output opens a new one.
    static void waitForClosedDevices();

    // Starts SDL's audio (the connection to the sound server) ahead of the first output, so
    // that this can run beside the rest of the program's start.
    static void prepare();

private:
    static void callback(void* slot, uint8_t* stream, int bytes);
    std::unique_ptr<AudioDeviceSlot> device_;
};
