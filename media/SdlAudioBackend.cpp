#include "SdlAudioBackend.h"

#include "AudioDeviceStore.h"
#include "EMCIDeviceError.h"
#include "SdlAudio.h"

#include <QString>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// About 46 ms at 22 050 Hz: the sound system holds about this much ahead, so a track is heard,
// and pause and volume act, within a twentieth of a second, while the sound thread wakes only
// about twenty times a second.
constexpr int kBufferFrames = 1024;

[[noreturn]] void failToOpen(const QString& reason) {
    throw EMCIDeviceError(
        QStringLiteral("Das Audiogerät kann nicht geöffnet werden: %1").arg(reason).toStdString());
}

// Starting, restarting and opening devices of SDL's audio happen one at a time.
std::mutex sdlAudioGuard;
// Outputs that hold an SDL device; SDL's audio may only be restarted when there are none.
std::atomic<int> liveOutputs{0};
// The driver SDL's audio was started with; empty while it is not started. Guarded by
// sdlAudioGuard.
std::string startedDriver;
// A sound server's driver has given us a device. Guarded by sdlAudioGuard.
bool soundServerUsed = false;

bool isSoundServer(const std::string& driver) {
    return driver == "pulseaudio" || driver == "pipewire";
}

// The drivers an output may open on, in order. A driver named in SDL_AUDIODRIVER is the only one.
// Raw ALSA comes last, and not at all once a sound server has been in use: it would take the
// sound card from under a server that is restarting.
std::vector<std::string> driversToTry() {
    const char* named = std::getenv("SDL_AUDIODRIVER");
    if (named && *named) {
        return {named};
    }
    std::vector<std::string> drivers{"pulseaudio", "pipewire"};
    if (!soundServerUsed) {
        drivers.emplace_back("alsa");
    }
    return drivers;
}

// SDL's audio is started on demand, with one driver; a failed start is tried again by the next
// device. Another driver than the one started needs a restart, which waits until no output holds
// a device. Call with sdlAudioGuard held. False with the reason in `why`.
bool startSdlAudio(const std::string& driver, QString& why) {
    std::string loadError;
    const SdlAudio* sdl = SdlAudio::Load(&loadError);
    if (!sdl) {
        why = QString::fromStdString(loadError);
        return false;
    }
    if (sdl->WasInit(SDL_INIT_AUDIO)) {
        if (startedDriver == driver) {
            return true;
        }
        if (liveOutputs.load() != 0) {
            why = QStringLiteral("%1 is in use").arg(QString::fromStdString(startedDriver));
            return false;
        }
        // No output is left to give up a device, so once the store is empty none is open.
        AudioDeviceStore::instance().closeAll();
        sdl->QuitSubSystem(SDL_INIT_AUDIO);
        startedDriver.clear();
    }
    // Left to itself SDL takes over SIGINT and SIGTERM, and the program would no longer end
    // when the session tells it to.
    sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdl->SetHint(SDL_HINT_AUDIODRIVER, driver.c_str());
    // Mixers list the stream by these names (SDL's own would be "SDL Application").
    sdl->SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Pellamor");
    sdl->SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "Pellamor");
    if (sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) {
        why = QString::fromUtf8(sdl->GetError());
        return false;
    }
    startedDriver = driver;
    return true;
}

// SDL connects to the sound server once, when its audio starts; after the server has gone and
// come back, only a new start finds it. Call with sdlAudioGuard held, SDL started.
bool restartSdlAudioIfUnused() {
    if (liveOutputs.load() != 0) {
        return false;
    }
    // No output is left to give up a device, so once the store is empty no SDL device is open.
    AudioDeviceStore::instance().closeAll();
    SdlAudio::Loaded().QuitSubSystem(SDL_INIT_AUDIO);
    const std::string driver = std::exchange(startedDriver, std::string());
    QString ignored;
    return startSdlAudio(driver, ignored);
}

// Call with sdlAudioGuard held, SDL started. Null with SDL's reason in its GetError().
std::unique_ptr<AudioDeviceSlot> openDevice(int rate, int channels, SDL_AudioCallback callback) {
    auto device = std::make_unique<AudioDeviceSlot>();
    device->rate = rate;
    device->channels = channels;
    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(channels);
    wanted.samples = kBufferFrames;
    wanted.callback = callback;
    wanted.userdata = device.get();
    SDL_AudioSpec obtained{};
    device->id = SdlAudio::Loaded().OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device->id == 0) {
        return nullptr;
    }
    return device;
}

// One SDL device playing one source; the device goes back to the store when the output goes.
class SdlAudioOutput final : public AudioOutput {
public:
    explicit SdlAudioOutput(std::unique_ptr<AudioDeviceSlot> device) : device_(std::move(device)) {
        ++liveOutputs;
    }

    ~SdlAudioOutput() override {
        // Once paused, SDL calls the source no more, so it may go away before the device is
        // closed.
        SdlAudio::Loaded().PauseAudioDevice(device_->id, 1);
        device_->source = nullptr;
        const bool wasLost = lost();
        AudioDeviceStore::instance().giveUp(std::move(device_), wasLost);
        --liveOutputs;
    }

    void setRunning(bool running) override {
        SdlAudio::Loaded().PauseAudioDevice(device_->id, running ? 0 : 1);
    }

    bool lost() const override {
        return SdlAudio::Loaded().GetAudioDeviceStatus(device_->id) == SDL_AUDIO_STOPPED;
    }

private:
    std::unique_ptr<AudioDeviceSlot> device_;
};

// SDL's audio thread.
void callback(void* slot, uint8_t* stream, int bytes) {
    AudioSource* const source = static_cast<AudioDeviceSlot*>(slot)->source.load();
    if (!source) {
        std::fill(stream, stream + bytes, uint8_t{0}); // silence in 16-bit signed samples
        return;
    }
    source->fill(reinterpret_cast<int16_t*>(stream), bytes / static_cast<int>(sizeof(int16_t)));
}

} // namespace

SdlAudioBackend& SdlAudioBackend::instance() {
    static SdlAudioBackend backend;
    return backend;
}

std::unique_ptr<AudioOutput> SdlAudioBackend::open(int rate, int channels, AudioSource& source) {
    const std::lock_guard lock(sdlAudioGuard);
    QString lastFailure;
    for (const std::string& driver : driversToTry()) {
        if (!startSdlAudio(driver, lastFailure)) {
            continue;
        }
        std::unique_ptr<AudioDeviceSlot> device = AudioDeviceStore::instance().take(rate, channels);
        if (!device) {
            device = openDevice(rate, channels, &callback);
        }
        // Drivers with a single device (dummy, disk) refuse a second one while an earlier device
        // is still kept or being closed.
        if (!device && AudioDeviceStore::instance().closeAll()) {
            device = openDevice(rate, channels, &callback);
        }
        // The sound server may have restarted since SDL's audio started.
        if (!device && restartSdlAudioIfUnused()) {
            device = openDevice(rate, channels, &callback);
        }
        if (!device) {
            lastFailure = QString::fromUtf8(SdlAudio::Loaded().GetError());
            continue;
        }
        soundServerUsed = soundServerUsed || isSoundServer(driver);
        // Still paused, so the callback is not running while its source changes.
        device->source = &source;
        return std::make_unique<SdlAudioOutput>(std::move(device));
    }
    failToOpen(lastFailure);
}

void SdlAudioBackend::waitForClosedDevices() {
    AudioDeviceStore::instance().closeAll();
}

void SdlAudioBackend::prepare() {
    const std::lock_guard lock(sdlAudioGuard);
    QString ignored; // the first output reports it
    for (const std::string& driver : driversToTry()) {
        if (startSdlAudio(driver, ignored)) {
            return;
        }
    }
}
