#pragma once
#include <cstdint>

// Where the sound output takes its samples from. fill() runs on SDL's audio thread, must fill
// all `count` interleaved samples, and must not block for longer than a lock hand-over.
class AudioSource {
public:
    virtual void fill(int16_t* samples, int count) = 0;

protected:
    ~AudioSource() = default;
};

// One SDL audio device, opened for 16-bit samples at the given rate and channel count (SDL
// converts to what the sound system wants). Each media device opens its own. When a device
// cannot be opened and no other output is open, SDL's audio is started anew and the device tried
// once more, so a sound server that restarted is found again.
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

    // The destructor returns at once and the device is closed in the background; this waits
    // until every device given up so far is closed (and, with SDL's disk driver, its file
    // complete).
    static void waitForClosedDevices();

private:
    static void callback(void* source, uint8_t* stream, int bytes);
    uint32_t device_ = 0;
};
