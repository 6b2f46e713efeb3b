#include "NullAudioBackend.h"

#include "EMCIDeviceError.h"

#include <atomic>
#include <cmath>
#include <deque>
#include <thread>
#include <type_traits>

// A device as SDL has one: fill() is called under the device's own lock, and pausing or closing
// takes that lock, so either waits for a fill that is under way. Held by its output and by the
// back end, so that the clock never pulls from a device that went away under it.
struct NullAudioBackend::Device {
    std::mutex lock;
    AudioSource* source = nullptr; // null once its output is destroyed; guarded by `lock`
    int channels = 0;
    // With a queue: what was written and not yet played (guarded by `lock`), its frames as the
    // output tells them without that lock (from inside fill() too), and the gain the output
    // applies (negative: none, the source applies its own).
    std::deque<int16_t> queue;
    std::atomic<int64_t> unheard{0};
    std::atomic<float> gain{-1.0f};
    // Guarded by State::mutex.
    bool running = false;
    bool lost = false;
};

// What the back end and its outputs share.
struct NullAudioBackend::State {
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<Device>> living; // devices whose outputs are not yet destroyed
    int opened = 0;
    int attempts = 0;
    int failuresLeft = 0;
    bool held = false;
    int waiting = 0;
    std::condition_variable letGo;
    std::vector<int16_t> played;
};

namespace {

// The device the clock pulls from: the newest that runs. With state.mutex held.
template <typename State> auto runningDevice(const State& state) -> decltype(state.living.back()) {
    static const std::remove_cvref_t<decltype(state.living.back())> none;
    for (auto device = state.living.rbegin(); device != state.living.rend(); ++device) {
        if ((*device)->running && !(*device)->lost) {
            return *device;
        }
    }
    return none;
}

} // namespace

class NullAudioBackend::Output final : public AudioOutput {
public:
    Output(std::shared_ptr<State> state, std::shared_ptr<Device> device, bool queued)
        : state_(std::move(state)), device_(std::move(device)), queued_(queued) {}

    ~Output() override {
        {
            const std::lock_guard device(device_->lock);
            device_->source = nullptr;
        }
        const std::lock_guard lock(state_->mutex);
        std::erase(state_->living, device_);
    }

    void dropQueued() override {
        const std::lock_guard device(device_->lock);
        device_->queue.clear();
        device_->unheard.store(0);
    }

    bool setGain(float gain) override {
        if (!queued_) {
            return false;
        }
        device_->gain.store(gain);
        return true;
    }

    int64_t unheardFrames() const override { return device_->unheard.load(); }

    void setRunning(bool running) override {
        const std::lock_guard device(device_->lock);
        const std::lock_guard lock(state_->mutex);
        device_->running = running;
    }

    bool lost() const override {
        const std::lock_guard lock(state_->mutex);
        return device_->lost;
    }

private:
    std::shared_ptr<State> state_;
    std::shared_ptr<Device> device_;
    const bool queued_;
};

NullAudioBackend::NullAudioBackend(int bufferFrames, int queueFrames)
    : state_(std::make_shared<State>()), bufferFrames_(bufferFrames), queueFrames_(queueFrames) {}

NullAudioBackend::~NullAudioBackend() = default;

std::unique_ptr<AudioOutput> NullAudioBackend::open(int /*rate*/, int channels,
                                                    AudioSource& source) {
    std::unique_lock lock(state_->mutex);
    ++state_->attempts;
    ++state_->waiting;
    if (state_->held) {
        // As a hung server: the source hears that the answer is being waited for (outside our
        // lock, as the source's own lock comes before it).
        lock.unlock();
        source.awaitingServer();
        lock.lock();
    }
    state_->letGo.wait(lock, [this] { return !state_->held; });
    --state_->waiting;
    if (state_->failuresLeft > 0) {
        --state_->failuresLeft;
        throw EMCIDeviceError("Das Audiogerät kann nicht geöffnet werden: no sound system");
    }
    auto device = std::make_shared<Device>();
    device->source = &source;
    device->channels = channels;
    state_->living.push_back(device);
    ++state_->opened;
    return std::make_unique<Output>(state_, std::move(device), queueFrames_ > 0);
}

int64_t NullAudioBackend::advance(int64_t frames) {
    int64_t pulled = 0;
    std::vector<int16_t> buffer;
    while (pulled < frames) {
        const int step = static_cast<int>(std::min<int64_t>(bufferFrames_, frames - pulled));
        // Waits for the source outside every lock: its owner may need to start or pause the
        // output meanwhile.
        const auto deadline = std::chrono::steady_clock::now() + kReadyTimeout;
        std::shared_ptr<Device> device;
        for (;;) {
            {
                const std::lock_guard lock(state_->mutex);
                device = runningDevice(*state_);
                if (!device) {
                    return pulled;
                }
            }
            bool ready = false;
            {
                const std::lock_guard deviceLock(device->lock);
                ready = !device->source || device->source->ready(step * device->channels);
            }
            if (ready || std::chrono::steady_clock::now() >= deadline) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        {
            const std::lock_guard deviceLock(device->lock);
            {
                const std::lock_guard lock(state_->mutex);
                if (!device->source || !device->running || device->lost) {
                    return pulled;
                }
            }
            buffer.assign(static_cast<size_t>(step * device->channels), int16_t{0x5a5a});
            if (queueFrames_ > 0) {
                playFromQueue(*device, buffer);
            } else {
                device->source->fill(buffer.data(), static_cast<int>(buffer.size()));
            }
        }
        const std::lock_guard lock(state_->mutex);
        state_->played.insert(state_->played.end(), buffer.begin(), buffer.end());
        pulled += step;
    }
    return pulled;
}

// Device lock held: tops the queue up from the source as a server's stream is written, then plays
// `buffer` out of it; once all the source gave has played, lets the source see its end heard.
void NullAudioBackend::playFromQueue(Device& device, std::vector<int16_t>& buffer) const {
    AudioSource& source = *device.source;
    const size_t room = static_cast<size_t>((queueFrames_ + bufferFrames_) * device.channels);
    std::vector<int16_t> written;
    while (device.queue.size() < room && !source.ended()) {
        const int wanted = static_cast<int>(room - device.queue.size());
        const int have = source.available(wanted);
        if (have <= 0) {
            break;
        }
        written.assign(static_cast<size_t>(have), 0);
        // Unheard from the moment they are handed over: the source looks for its end in fill().
        device.unheard.store(static_cast<int64_t>(device.queue.size() + written.size()) /
                             device.channels);
        source.fill(written.data(), have);
        device.queue.insert(device.queue.end(), written.begin(), written.end());
    }
    const float gain = device.gain.load();
    const size_t playing = std::min(buffer.size(), device.queue.size());
    for (size_t i = 0; i < buffer.size(); ++i) {
        const int16_t sample = i < playing ? device.queue[i] : int16_t{0};
        buffer[i] = gain < 0.0f ? sample : static_cast<int16_t>(std::lrint(sample * gain));
    }
    device.queue.erase(device.queue.begin(), device.queue.begin() + static_cast<long>(playing));
    device.unheard.store(static_cast<int64_t>(device.queue.size()) / device.channels);
    if (device.queue.empty() && source.ended()) {
        int16_t none = 0;
        source.fill(&none, 0);
    }
}

int64_t NullAudioBackend::queued() const {
    const std::lock_guard lock(state_->mutex);
    const std::shared_ptr<Device>& device = runningDevice(*state_);
    return device ? device->unheard.load() : 0;
}

void NullAudioBackend::loseOutput() {
    const std::lock_guard lock(state_->mutex);
    for (const std::shared_ptr<Device>& device : state_->living) {
        device->lost = true;
    }
}

void NullAudioBackend::failOpens(int count) {
    const std::lock_guard lock(state_->mutex);
    state_->failuresLeft = count;
}

void NullAudioBackend::holdOpens(bool held) {
    {
        const std::lock_guard lock(state_->mutex);
        state_->held = held;
    }
    state_->letGo.notify_all();
}

int NullAudioBackend::waitingOpens() const {
    const std::lock_guard lock(state_->mutex);
    return state_->waiting;
}

int NullAudioBackend::attempts() const {
    const std::lock_guard lock(state_->mutex);
    return state_->attempts;
}

int NullAudioBackend::opened() const {
    const std::lock_guard lock(state_->mutex);
    return state_->opened;
}

bool NullAudioBackend::running() const {
    const std::lock_guard lock(state_->mutex);
    return runningDevice(*state_) != nullptr;
}

std::vector<int16_t> NullAudioBackend::played() const {
    const std::lock_guard lock(state_->mutex);
    return state_->played;
}
