#include "AudioOutput.h"

#include "AudioDeviceCloser.h"
#include "EMCIDeviceError.h"

#include <QString>
#include <SDL.h>
#include <mutex>

namespace {

// About 93 ms at 22 050 Hz: pause, resume and volume act within a tenth of a second, and the
// sound thread wakes only about ten times a second.
constexpr int kBufferFrames = 2048;

[[noreturn]] void failToOpen() {
    throw EMCIDeviceError(QStringLiteral("Das Audiogerät kann nicht geöffnet werden: %1")
                              .arg(QString::fromUtf8(SDL_GetError()))
                              .toStdString());
}

// SDL's audio is started once per process, and only on demand; a failed start is tried again by
// the next device.
void startSdlAudio() {
    static std::mutex guard;
    const std::lock_guard lock(guard);
    if (SDL_WasInit(SDL_INIT_AUDIO)) {
        return;
    }
    // Left to itself SDL takes over SIGINT and SIGTERM, and the program would no longer end
    // when the session tells it to.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        failToOpen();
    }
}

} // namespace

AudioOutput::AudioOutput(int rate, int channels, AudioSource& source) {
    startSdlAudio();
    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(channels);
    wanted.samples = kBufferFrames;
    wanted.callback = &AudioOutput::callback;
    wanted.userdata = &source;
    SDL_AudioSpec obtained{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    // Drivers with a single device (dummy, disk) refuse a second one while the previous device
    // is still being closed.
    if (device_ == 0 && AudioDeviceCloser::instance().waitUntilIdle()) {
        device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    }
    if (device_ == 0) {
        failToOpen();
    }
}

AudioOutput::~AudioOutput() {
    // Once paused, SDL calls the source no more, so it may go away before the device is closed.
    SDL_PauseAudioDevice(device_, 1);
    AudioDeviceCloser::instance().close(device_);
}

void AudioOutput::waitForClosedDevices() {
    AudioDeviceCloser::instance().waitUntilIdle();
}

void AudioOutput::setRunning(bool running) {
    SDL_PauseAudioDevice(device_, running ? 0 : 1);
}

bool AudioOutput::lost() const {
    return SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED;
}

void AudioOutput::callback(void* source, uint8_t* stream, int bytes) {
    static_cast<AudioSource*>(source)->fill(reinterpret_cast<int16_t*>(stream),
                                            bytes / static_cast<int>(sizeof(int16_t)));
}
