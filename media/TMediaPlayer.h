#pragma once
#include "EMCIDeviceError.h"

#include <QObject>
#include <QString>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>

class MediaDevice;

enum class TMPModes { mpNotReady, mpStopped, mpPlaying, mpRecording, mpSeeking, mpPaused, mpOpen };
enum class TMPNotifyValues { nvSuccessful, nvSuperseded, nvAborted };

// The media player component: plays one MP3 file at a time through its own media device
// (libmpg123 decoding, sound output through AudioBackend::current()), with the commands and the
// completion notification the music code is written against.
//
// Threads: every method, the constructor and the destructor belong to the thread the player
// lives on (the GUI thread). Decoding and the opening of the sound output run on a thread of
// the device, sound output on the back end's own thread (libpulse's main loop, SDL's audio
// thread); no method waits on them for longer than a lock hand-over, except that Open waits
// for the first attempt at a sound output as MediaDevice.h says: for a sound server's answer
// at most 50 ms. A server that does not answer by then (a hung one) is no failure: the track
// stands still, silent, Mode() says mpPlaying once played, and it plays once the server
// answers. The old sound output is closed in the background; only SDL's single-device drivers
// (dummy, disk) make the next output wait for that. Notify is always emitted on the player's
// thread from its event loop, never from inside the call that caused it.
//
// Errors (EMCIDeviceError, what() in German, UTF-8):
//   "Kein MCI-Gerät geöffnet"                            Play, Stop, Pause, Length with none open
//   "Unbekannter Fehler-Code"                            Open failed for a reason without a text
//   "Kein Dateiname angegeben."                          Open with an empty FileName
//   "Die Datei „%1“ wurde nicht gefunden."               Open
//   "Die Datei „%1“ kann nicht gelesen werden."          Open
//   "Die Datei „%1“ ist keine abspielbare MP3-Datei."    Open: not MP3, or damaged beyond use
//   "Der MP3-Decoder kann nicht gestartet werden: %1"    Open: libmpg123's reason
//   "Das Audiogerät kann nicht geöffnet werden: %1"      Open: the sound system's reason (none
//                                                        there, a refusal, …), when found in time
// A file that decodes only in part plays what it can and ends normally.
class TMediaPlayer : public QObject {
    Q_OBJECT
public:
    explicit TMediaPlayer(QObject* parent = nullptr);
    // Closes the device; no notification is delivered after destruction.
    ~TMediaPlayer() override;

    QString FileName; // the file Open() plays
    bool AutoRewind = true;

    // Closes an open device first, then opens FileName and a sound output for it. No
    // notification. On failure no device is open.
    void Open();
    // If AutoRewind and the track is over (heard to its end: one paused or stopped with its last
    // samples still queued is not), starts again from 0; plays on and asks for one
    // notification (a pending one is superseded). While the sound output is lost (the sound
    // server went away) the track stands still, silent, and plays on once a new output opens;
    // that is tried once a second.
    void Play();
    // Stops where it is; a pending notification completes as nvAborted.
    void Stop();
    // A pending notification completes as nvAborted. Never throws.
    void Close();
    // Playing: pauses (pending notification nvAborted). Paused: resumes, asking for a new
    // notification. Otherwise nothing.
    void Pause();
    // Milliseconds that have been heard (gone out, less what the sound output still holds
    // queued); 0 with none open. At the natural end Position() == Length() exactly.
    qint64 Position() const;
    qint64 Length() const;
    // mpPlaying, mpPaused, mpStopped (also after the natural end), mpNotReady with none open.
    TMPModes Mode() const;
    // A new positive identifier for each opened device, 0 when none is open.
    int DeviceID() const;

    // 0 … 1000 (clamped); gain (value/1000)³, so 0 is silent and the slider sounds even. Applies
    // to the open device within one sound buffer and to every device opened later. Never throws.
    void SetVolume(int value);
    int Volume() const;

signals:
    // Exactly one per command that asked for notification (Play, resume), whatever its outcome:
    // finished (nvSuccessful), superseded, aborted by stop/pause/close/another Open. A lost
    // sound output that is replaced is no outcome: the track goes on.
    void Notify(TMPNotifyValues result);

protected:
    void customEvent(QEvent* event) override;

private:
    MediaDevice& openDevice() const;
    void post(TMPNotifyValues result);

    // Outcomes on their way from the device's threads to the player's: handed over under our own
    // lock, with a bare event to wake the player's thread, which emits them in order.
    std::mutex postedMutex_;
    std::deque<TMPNotifyValues> posted_;

    std::unique_ptr<MediaDevice> device_;
    int deviceId_ = 0;
    int volume_ = 1000;
};
