// The output supervisor on the null back end, driven from the test's thread alone (no decoder
// thread): the volume reaches every output it opens, one changed while the output was lost
// included, whether the output applies it itself (one that queues, as a sound server's stream)
// or leaves it to the source.

#include "NullAudioBackend.h"
#include "OutputSupervisor.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr int kBuffer = 1024;
constexpr int16_t kLevel = 1000;

// Gives one level for ever, scaled by the gain the supervisor leaves to it, as the media
// device's fill() does.
class LevelSource final : public AudioSource {
public:
    std::mutex mutex; // the device's lock, which guards the supervisor
    OutputSupervisor* supervisor = nullptr;

    void fill(int16_t* samples, int count) override {
        const std::lock_guard lock(mutex);
        const float gain = supervisor->sourceGain();
        std::fill(samples, samples + count, static_cast<int16_t>(std::lrint(kLevel * gain)));
    }
};

} // namespace

class MediaOutputSupervisorTest : public QObject {
    Q_OBJECT
    // One back end a test, kept to the end (see media_clock_test.cpp).
    std::list<NullAudioBackend> backends_;

    // The last `frames` the back end played, after the clock moved on by them.
    static std::vector<int16_t> playNext(NullAudioBackend& backend, int frames) {
        if (backend.advance(frames) != frames) {
            return {};
        }
        const std::vector<int16_t> played = backend.played();
        return std::vector<int16_t>(played.end() - frames, played.end());
    }

private slots:
    void cleanup() { AudioBackend::use(nullptr); }

    void theVolumeReachesEveryOutputItOpens_data() {
        QTest::addColumn<int>("queueFrames");
        QTest::newRow("the output applies it") << kRate / 10;
        QTest::newRow("the source applies it") << 0;
    }
    void theVolumeReachesEveryOutputItOpens() {
        QFETCH(int, queueFrames);
        NullAudioBackend& backend = backends_.emplace_back(kBuffer, queueFrames);
        AudioBackend::use(&backend);
        LevelSource source;
        OutputSupervisor supervisor(kRate, 1, source, 0.5f);
        source.supervisor = &supervisor;
        const bool closed = false;
        const auto level = [](float gain) {
            return std::vector<int16_t>(kBuffer, static_cast<int16_t>(std::lrint(kLevel * gain)));
        };

        std::unique_lock lock(source.mutex);
        supervisor.open(lock, closed);
        QVERIFY(!supervisor.awaitFirstAttempt(lock));
        QVERIFY(supervisor.free());
        QCOMPARE(supervisor.sourceGain(), queueFrames > 0 ? 1.0f : 0.5f);
        supervisor.setRunning(lock, true);
        lock.unlock();
        QVERIFY(playNext(backend, kBuffer) == level(0.5f));

        // The volume moves while the sound server is away; the output that replaces the lost
        // one plays at the new volume from its first sample.
        backend.loseOutput();
        lock.lock();
        QVERIFY(supervisor.lost());
        supervisor.setGain(0.25f);
        supervisor.open(lock, closed);
        QVERIFY(supervisor.free());
        QVERIFY(!supervisor.everRan());
        supervisor.setRunning(lock, true);
        lock.unlock();
        QCOMPARE(backend.opened(), 2);
        QVERIFY(playNext(backend, kBuffer) == level(0.25f));

        lock.lock();
        supervisor.setGain(1.0f);
        lock.unlock();
        // What a queueing output holds already plays at the new volume too.
        QVERIFY(playNext(backend, kBuffer) == level(1.0f));

        lock.lock();
        std::unique_ptr<AudioOutput> output = supervisor.release(lock);
        lock.unlock();
        output.reset();
        QVERIFY(!backend.running());
    }
};

QTEST_GUILESS_MAIN(MediaOutputSupervisorTest)
#include "media_output_supervisor_test.moc"
