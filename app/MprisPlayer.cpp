#include "MprisPlayer.h"

#include "Catalogue.h"
#include "MediaControls.h"
#include "MusicState.h"
#include "TForm2.h"
#include "TMediaPlayer.h"
#include "Transport.h"
#include "uSettings.h"

#include <QAction>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QRadioButton>
#include <QSlider>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace {

const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// The installed 256-pixel icon: beside the program's own prefix first, then where the desktop
// looks for icons.
QString installedIconUrl() {
    const QString hicolor = QStringLiteral("icons/hicolor/256x256/apps/pellamor.png");
    QStringList candidates = {QDir(QCoreApplication::applicationDirPath())
                                  .filePath(QStringLiteral("../share/") + hicolor)};
    for (const QString& name : {hicolor, QStringLiteral("pixmaps/pellamor.png")}) {
        const QString found = QStandardPaths::locate(QStandardPaths::GenericDataLocation, name);
        if (!found.isEmpty())
            candidates << found;
    }
    for (const QString& candidate : candidates) {
        const QFileInfo file(candidate);
        if (file.isFile() && file.isReadable())
            return QUrl::fromLocalFile(file.canonicalFilePath()).toString();
    }
    return {};
}

PlayState deviceState() {
    switch (Form2->MediaPlayer1->Mode()) {
    case TMPModes::mpPlaying:
        return PlayState::Playing;
    case TMPModes::mpPaused:
        return PlayState::Paused;
    default:
        return PlayState::Stopped;
    }
}

// The tray menu's pause/play item decides by its label: given the label that makes it do what
// the device's state calls for, it does that and leaves the label as after a click.
void pauseIfPlaying() {
    if (deviceState() != PlayState::Playing)
        return;
    Form2->play->setText(QStringLiteral("Pause"));
    playClick(*Form2->play);
}

void playIfPaused() {
    if (deviceState() != PlayState::Paused)
        return;
    Form2->play->setText(QStringLiteral("&Play")); // "Play" as the open menu has marked it
    playClick(*Form2->play);
}

} // namespace

MprisPlayer::MprisPlayer(MediaControls* controls)
    : QDBusAbstractAdaptor(controls), controls_(controls), artUrl_(installedIconUrl()) {
    // What holds now: the first track has started (or failed to) before this is made.
    state_ = deviceState();
    volume_ = Form2->MediaPlayer1->Volume();
    mode_ = PlayMode;
    if (CurrentTrack > 0)
        trackStarted(CurrentTrack, Catalogue::Titles().value(CurrentTrack - 1));

    MusicReports& reports = MusicReports::Instance();
    connect(&reports, &MusicReports::TrackStarted, this, &MprisPlayer::trackStarted);
    // The same track from its beginning: a seek to 0, not new metadata.
    connect(&reports, &MusicReports::TrackRepeated, this, [this] {
        if (controls_->Registered())
            emit Seeked(0);
    });
    connect(&reports, &MusicReports::PlayStateChanged, this, &MprisPlayer::playStateChanged);
    connect(&reports, &MusicReports::VolumeChanged, this, &MprisPlayer::volumeChanged);
    connect(&reports, &MusicReports::PlayModeChanged, this, &MprisPlayer::playModeChanged);
}

// --- properties ------------------------------------------------------------

QString MprisPlayer::PlaybackStatus() const {
    switch (state_) {
    case PlayState::Playing:
        return QStringLiteral("Playing");
    case PlayState::Paused:
        return QStringLiteral("Paused");
    case PlayState::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

QString MprisPlayer::LoopStatus() const {
    return mode_ == ModeRepeat ? QStringLiteral("Track") : QStringLiteral("Playlist");
}

bool MprisPlayer::Shuffle() const {
    return mode_ == ModeRandom;
}

QVariantMap MprisPlayer::Metadata() const {
    QVariantMap metadata;
    if (track_ <= 0) {
        metadata[QStringLiteral("mpris:trackid")] = QVariant::fromValue(
            QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack")));
        return metadata;
    }
    metadata[QStringLiteral("mpris:trackid")] = QVariant::fromValue(
        QDBusObjectPath(QStringLiteral("/io/github/pellamor/Track/%1").arg(track_)));
    metadata[QStringLiteral("xesam:title")] = title_;
    if (!artist_.isEmpty())
        metadata[QStringLiteral("xesam:artist")] = QStringList{artist_};
    if (lengthMs_ > 0)
        metadata[QStringLiteral("mpris:length")] = qlonglong(lengthMs_ * 1000);
    if (!artUrl_.isEmpty())
        metadata[QStringLiteral("mpris:artUrl")] = artUrl_;
    return metadata;
}

qlonglong MprisPlayer::Position() const {
    return qlonglong(Form2->MediaPlayer1->Position()) * 1000;
}

void MprisPlayer::SetVolume(double volume) {
    if (std::isnan(volume))
        volume = Volume();
    const int value = int(std::lround(std::clamp(volume, 0.0, 1.0) * 1000.0));
    const int before = volume_;
    // The slider's own handler moves its progress bar and sets the volume.
    Form1->TrackBar2->setValue(value);
    // A value that was clamped, or that changed nothing, is answered with the volume in force.
    if (volume_ == before && Volume() != volume)
        changed({{QStringLiteral("Volume"), Volume()}});
}

void MprisPlayer::SetShuffle(bool on) {
    changeOrder([this, on] {
        if (on)
            Form1->RadioButton2->setChecked(true); // "Zufällig"
        else if (mode_ == ModeRandom)
            Form1->RadioButton3->setChecked(true); // "Nach der Reihe"
    });
}

void MprisPlayer::SetLoopStatus(const QString& status) {
    changeOrder([this, status] {
        if (status == QLatin1String("Track"))
            Form1->RadioButton1->setChecked(true); // "Dauerschleife"
        else if ((status == QLatin1String("Playlist") || status == QLatin1String("None")) &&
                 mode_ == ModeRepeat)
            Form1->RadioButton3->setChecked(true); // "Nach der Reihe"
    });
}

void MprisPlayer::changeOrder(const std::function<void()>& write) {
    writingOrder_ = true;
    write();
    writingOrder_ = false;
    // Also when nothing moved: a client that wrote "None" learns that it reads "Playlist".
    changed({{QStringLiteral("Shuffle"), Shuffle()}, {QStringLiteral("LoopStatus"), LoopStatus()}});
}

// --- methods ---------------------------------------------------------------

void MprisPlayer::Next(const QDBusMessage& call) {
    MediaControls::Answer(call, [] { nextClick(); });
}

void MprisPlayer::Pause(const QDBusMessage& call) {
    MediaControls::Answer(call, pauseIfPlaying);
}

void MprisPlayer::Stop(const QDBusMessage& call) {
    // A stopped track could only start again from its beginning by being played anew: stopping
    // pauses, which Play resumes.
    MediaControls::Answer(call, pauseIfPlaying);
}

void MprisPlayer::Play(const QDBusMessage& call) {
    MediaControls::Answer(call, playIfPaused);
}

void MprisPlayer::PlayPause(const QDBusMessage& call) {
    MediaControls::Answer(call, [] {
        if (deviceState() == PlayState::Playing)
            pauseIfPlaying();
        else
            playIfPaused();
    });
}

void MprisPlayer::OpenUri(const QString&, const QDBusMessage& call) {
    call.setDelayedReply(true);
    QDBusConnection::sessionBus().send(call.createErrorReply(
        QDBusError::NotSupported, QStringLiteral("Pellamor spielt nur die eigene Musik.")));
}

// --- what the music reports ------------------------------------------------

void MprisPlayer::trackStarted(int track, const QString& catalogueTitle) {
    const bool again = track == track_;
    track_ = track;
    // "Artist - Title"; a title without the separator is all title.
    const qsizetype separator = catalogueTitle.indexOf(QLatin1String(" - "));
    artist_ = separator < 0 ? QString() : catalogueTitle.left(separator);
    title_ = separator < 0 ? catalogueTitle : catalogueTitle.mid(separator + 3);
    try {
        lengthMs_ = Form2->MediaPlayer1->Length();
    } catch (...) {
        lengthMs_ = 0; // no device open: the length is not known
    }
    if (!controls_->Registered())
        return;
    if (again)
        emit Seeked(0);
    else
        changed({{QStringLiteral("Metadata"), Metadata()}});
}

void MprisPlayer::playStateChanged(PlayState state) {
    if (state == state_)
        return;
    state_ = state;
    changed({{QStringLiteral("PlaybackStatus"), PlaybackStatus()}});
}

void MprisPlayer::volumeChanged(int volume) {
    if (volume == volume_)
        return;
    volume_ = volume;
    changed({{QStringLiteral("Volume"), Volume()}});
}

void MprisPlayer::playModeChanged(const QString& mode) {
    const bool shuffle = Shuffle();
    const QString loop = LoopStatus();
    mode_ = mode;
    if (writingOrder_)
        return; // the write tells of both
    QVariantMap properties;
    if (Shuffle() != shuffle)
        properties[QStringLiteral("Shuffle")] = Shuffle();
    if (LoopStatus() != loop)
        properties[QStringLiteral("LoopStatus")] = LoopStatus();
    changed(properties);
}

void MprisPlayer::changed(const QVariantMap& properties) const {
    controls_->PropertiesChanged(PlayerInterface, properties);
}
