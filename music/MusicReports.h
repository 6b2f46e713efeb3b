#pragma once
// What the music does, told to whoever shows it: the settings list, the tray hint and the
// desktop's media controls listen; the music code knows none of them. Every signal is emitted on
// the GUI thread before the call that caused it returns, so a direct connection sees the change
// at once.

#include <QObject>
#include <QString>

// The truth of the media device after a change.
enum class PlayState { Stopped, Playing, Paused };
// Which of the two the pause/play item offers (the transport's, Transport.h).
enum class PlayItem { OffersPause, OffersPlay };

class MusicReports : public QObject {
    Q_OBJECT
public:
    static MusicReports& Instance();

signals:
    // A track has started through PlayTrack: also the same one again (a random draw of the same
    // track, a double-click on the playing title). `title` is the catalogue's "Artist - Title".
    void TrackStarted(int track, const QString& title);
    // The track that ended has started again from its beginning ("Dauerschleife"): nothing
    // else changes, so the list keeps its selection and the tray its hint.
    void TrackRepeated(int track);
    // After a track started or failed to start, and after pause and play: Stopped when no
    // track could be started.
    void PlayStateChanged(PlayState state);
    // The pause/play item was chosen (or a command did what it does): it offers this now, also
    // when it offered the same before.
    void PlayItemChanged(PlayItem offer);
    // The volume in force, 0 (silent) … 1000 (full).
    void VolumeChanged(int volume);
    // The play order: ModeRandom, ModeInOrder or ModeRepeat.
    void PlayModeChanged(const QString& mode);
};
