#include "AudioOutput.h"

#include "SdlAudioBackend.h"

#include <atomic>

// The one place that decides what the sound goes to: SDL's back end in the program, whatever a
// test chose instead.

namespace {

std::atomic<AudioBackend*> chosen{nullptr};

} // namespace

AudioBackend& AudioBackend::current() {
    AudioBackend* const backend = chosen.load();
    return backend ? *backend : SdlAudioBackend::instance();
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
