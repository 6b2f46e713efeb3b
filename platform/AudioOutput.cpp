#include "AudioOutput.h"

#include "AudioDeviceCloser.h"
#include "EMCIDeviceError.h"

#include <QString>
#include <SDL.h>
#include <atomic>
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

// Starting, restarting and opening devices of SDL's audio happen one at a time.
std::mutex sdlAudioGuard;
// Outputs that hold an open SDL device; SDL's audio may only be restarted when there are none.
std::atomic<int> liveOutputs{0};

// SDL's audio is started once per process, and only on demand; a failed start is tried again by
// the next device. Call with sdlAudioGuard held.
bool startSdlAudio() {
    if (SDL_WasInit(SDL_INIT_AUDIO)) {
        return true;
    }
    // Left to itself SDL takes over SIGINT and SIGTERM, and the program would no longer end
    // when the session tells it to.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

// SDL connects to the sound server once, when its audio starts; after the server has gone and
// come back, only a new start finds it. Call with sdlAudioGuard held.
bool restartSdlAudioIfUnused() {
    if (liveOutputs.load() != 0) {
        return false;
    }
    // No output is left to give up a device, so once the closer is idle no SDL device is open.
    AudioDeviceCloser::instance().waitUntilIdle();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return startSdlAudio();
}

} // namespace

AudioOutput::AudioOutput(int rate, int channels, AudioSource& source) {
    const std::lock_guard lock(sdlAudioGuard);
    if (!startSdlAudio()) {
        failToOpen();
    }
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
    // The sound server may have restarted since SDL's audio started.
    if (device_ == 0 && restartSdlAudioIfUnused()) {
        device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    }
    if (device_ == 0) {
        failToOpen();
    }
    ++liveOutputs;
}

AudioOutput::~AudioOutput() {
    // Once paused, SDL calls the source no more, so it may go away before the device is closed.
    SDL_PauseAudioDevice(device_, 1);
    AudioDeviceCloser::instance().close(device_);
    --liveOutputs;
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
