#pragma once
#include "AudioOutput.h"

// The back end the program plays through where no PulseAudio-protocol server takes the
// connection (ALSA alone, PipeWire without pipewire-pulse), or where SDL_AUDIODRIVER names a
// driver (the tests' dummy and disk): SDL's audio, which plays into whatever sound system the
// desktop runs (SDL converts our 16-bit samples to what it wants). A healthy device that the
// previous output gave up is taken over when the format matches (AudioDeviceStore.h); otherwise
// one is opened. When a device cannot be opened and no other output holds one, SDL's audio is
// started anew and the device tried once more, so a sound server that restarted is found again.
//
// SDL's drivers are tried in order, PulseAudio, PipeWire, then raw ALSA, until one gives a device;
// only when all failed is the last one's reason reported. A driver named in SDL_AUDIODRIVER is
// the only one tried. Once a sound server's driver has given a device, ALSA is no longer tried:
// a lost output waits for the server instead of taking the sound card from it.
//
// Threads: as in AudioOutput.h. Opening, starting SDL's audio and restarting it happen one at a
// time under a lock of the back end's own.
class SdlAudioBackend final : public AudioBackend {
public:
    static SdlAudioBackend& instance();

    std::unique_ptr<AudioOutput> open(int rate, int channels, AudioSource& source) override;
    // Loads SDL and starts its audio (the connection to the sound server).
    void prepare() override;
    void waitForClosedDevices() override;

private:
    SdlAudioBackend() = default;
};
