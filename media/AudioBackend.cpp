#include "AudioOutput.h"

#include "PulseAudioBackend.h"
#include "SdlAudioBackend.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

// The one place that decides what the sound goes to. On a desktop whose sound server speaks
// PulseAudio's protocol (PulseAudio, or PipeWire through pipewire-pulse) the program talks to it
// directly: its streams can hold a long buffer and still pause, change track and change volume at
// once. Elsewhere (ALSA without a server), or when SDL_AUDIODRIVER names a driver, SDL's back end
// plays. The choice is made once, at the first use; a test may choose another back end.

namespace {

std::atomic<AudioBackend*> chosen{nullptr};

AudioBackend& programBackend() {
    static AudioBackend* backend = nullptr;
    static std::once_flag choosing;
    std::call_once(choosing, [] {
        const char* const driver = std::getenv("SDL_AUDIODRIVER");
        const bool sdlAsked = driver && *driver;
        if (!sdlAsked && PulseAudioBackend::instance().connect()) {
            backend = &PulseAudioBackend::instance();
        } else {
            backend = &SdlAudioBackend::instance();
        }
    });
    return *backend;
}

} // namespace

AudioBackend& AudioBackend::current() {
    AudioBackend* const backend = chosen.load();
    return backend ? *backend : programBackend();
}

void AudioBackend::use(AudioBackend* backend) {
    chosen.store(backend);
}

void AudioOutput::waitForClosedDevices() {
    AudioBackend::current().waitForClosedDevices();
}

void AudioOutput::prepare() {
    AudioBackend::current().prepare();
}
