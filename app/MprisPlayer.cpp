#include "MprisPlayer.h"

#include "Catalogue.h"
#include "MediaControls.h"
#include "MusicState.h"
#include "TApplication.h"
#include "Transport.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <utility>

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

} // namespace

MprisPlayer::MprisPlayer(MediaControls* controls)
    : QDBusAbstractAdaptor(controls), controls_(controls), artUrl_(installedIconUrl()) {
    // What holds now: the first track has started (or failed to) before this is made.
    const Transport& transport = Transport::Instance();
    state_ = transport.State();
    volume_ = transport.Volume();
    mode_ = transport.Order();
    if (transport.Track() > 0)
        trackStarted(transport.Track(), Catalogue::Titles().value(transport.Track() - 1));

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
    return qlonglong(Transport::Instance().PositionMs()) * 1000;
}

void MprisPlayer::SetVolume(double volume) {
    if (std::isnan(volume))
        volume = Volume();
    const int value = int(std::lround(std::clamp(volume, 0.0, 1.0) * 1000.0));
    const int before = volume_;
    Transport::Instance().SetPlayerVolume(value);
    // A value that was clamped, or that changed nothing, is answered with the volume in force.
    if (volume_ == before && Volume() != volume)
        changed({{QStringLiteral("Volume"), Volume()}});
}

void MprisPlayer::SetShuffle(bool on) {
    if (on)
        changeOrder(ModeRandom);
    else
        changeOrder(mode_ == ModeRandom ? ModeInOrder : mode_);
}

void MprisPlayer::SetLoopStatus(const QString& status) {
    if (status == QLatin1String("Track"))
        changeOrder(ModeRepeat);
    else if (status == QLatin1String("Playlist") || status == QLatin1String("None"))
        changeOrder(mode_ == ModeRepeat ? ModeInOrder : mode_);
    else
        changeOrder(mode_);
}

void MprisPlayer::changeOrder(const QString& mode) {
    if (mode != mode_) {
        writingOrder_ = true;
        Transport::Instance().SetPlayMode(mode);
        writingOrder_ = false;
    }
    // Also when nothing moved: a client that wrote "None" learns that it reads "Playlist".
    changed({{QStringLiteral("Shuffle"), Shuffle()}, {QStringLiteral("LoopStatus"), LoopStatus()}});
}

// --- methods ---------------------------------------------------------------

void MprisPlayer::Next(const QDBusMessage& call) {
    if (!controls_->Takes(call, ""))
        return;
    // Answered once the calls that came meanwhile have arrived too: a burst of them is one
    // walk through the play order, and only its last track is opened.
    call.setDelayedReply(true);
    pendingNexts_ << call;
    if (pendingNexts_.size() == 1)
        QTimer::singleShot(0, this, &MprisPlayer::runPendingNexts);
}

void MprisPlayer::runPendingNexts() {
    const QList<QDBusMessage> calls = std::exchange(pendingNexts_, {});
    if (calls.isEmpty())
        return;
    const auto times = int(calls.size());
    const std::optional<QString> failure =
        TApplication::Caught([times] { Transport::Instance().Next(times); });
    for (const QDBusMessage& call : calls)
        pendingReplies_.push_back({call, failure});
    sendPendingReplies();
}

void MprisPlayer::sendPendingReplies() {
    // Each reply is a write to the bus: a few hundred at a time, so that the dance and the
    // other calls go on between them.
    constexpr int RepliesPerTurn = 256;
    for (int n = 0; n < RepliesPerTurn && !pendingReplies_.empty(); ++n) {
        const auto& [call, failure] = pendingReplies_.front();
        controls_->Reply(call, failure);
        pendingReplies_.pop_front();
    }
    if (!pendingReplies_.empty())
        QTimer::singleShot(0, this, &MprisPlayer::sendPendingReplies);
}

void MprisPlayer::Previous(const QDBusMessage& call) {
    controls_->Takes(call, "");
}

void MprisPlayer::Pause(const QDBusMessage& call) {
    if (controls_->Takes(call, ""))
        controls_->Answer(call, [] { Transport::Instance().Pause(); });
}

void MprisPlayer::Stop(const QDBusMessage& call) {
    // A stopped track could only start again from its beginning by being played anew: stopping
    // pauses, which Play resumes.
    if (controls_->Takes(call, ""))
        controls_->Answer(call, [] { Transport::Instance().Pause(); });
}

void MprisPlayer::Play(const QDBusMessage& call) {
    if (controls_->Takes(call, ""))
        controls_->Answer(call, [] { Transport::Instance().Play(); });
}

void MprisPlayer::PlayPause(const QDBusMessage& call) {
    if (controls_->Takes(call, ""))
        controls_->Answer(call, [] { Transport::Instance().Toggle(); });
}

void MprisPlayer::Seek(const QDBusMessage& call) {
    controls_->Takes(call, "x");
}

void MprisPlayer::SetPosition(const QDBusMessage& call) {
    controls_->Takes(call, "ox");
}

void MprisPlayer::OpenUri(const QDBusMessage& call) {
    if (!controls_->Takes(call, "s"))
        return;
    controls_->Refuse(call, QDBusError::NotSupported,
                      QStringLiteral("Pellamor spielt nur die eigene Musik."));
}

// --- what the music reports ------------------------------------------------

void MprisPlayer::trackStarted(int track, const QString& catalogueTitle) {
    const bool again = track == track_;
    track_ = track;
    // "Artist - Title"; a title without the separator is all title.
    const qsizetype separator = catalogueTitle.indexOf(QLatin1String(" - "));
    artist_ = separator < 0 ? QString() : catalogueTitle.left(separator);
    title_ = separator < 0 ? catalogueTitle : catalogueTitle.mid(separator + 3);
    lengthMs_ = Transport::Instance().LengthMs(); // 0, not known, with no device open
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
