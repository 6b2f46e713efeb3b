#include "PlayTrack.h"

#include "Catalogue.h"
#include "MusicPlayer.h"
#include "MusicReports.h"
#include "MusicState.h"
#include "TMediaPlayer.h"
#include "TResources.h"
#include "TempTrackFile.h"

#include <random>

namespace {

std::mt19937& TrackRandom() {
    static std::mt19937 generator;
    return generator;
}

int drawTrackNumber() {
    // Drawn from the raw generator output so the result does not depend on the
    // standard library's distribution code; the bias over 2^32 is negligible.
    return int(TrackRandom()() % Catalogue::TrackCount) + 1;
}

// The one or two decimal digits after "Top".
int trackNumberOf(const QString& request) {
    int number = 0;
    for (int i = 3; i < request.size() && i < 5 && request[i].isDigit(); ++i)
        number = number * 10 + request[i].digitValue();
    return number;
}

} // namespace

void SeedTrackRandom(unsigned seed) {
    TrackRandom().seed(seed);
}

void PlayTrack(QString request) {
    if (request == ModeRandom)
        request = Catalogue::ResourceName(drawTrackNumber());
    if (request == ModeInOrder || request == ModeRepeat) {
        if (CurrentTrack >= 1 && CurrentTrack < Catalogue::TrackCount)
            request = Catalogue::ResourceName(CurrentTrack + 1);
        else if (CurrentTrack == Catalogue::TrackCount)
            request = Catalogue::ResourceName(1);
    }

    TMediaPlayer& player = MusicPlayer();
    try {
        player.Stop();
        player.Close();
    } catch (...) {
        // nothing was playing
    }

    TempTrackFile::Delete();
    {
        const TResourceStream stream(request);
        if (!TempTrackFile::Exists())
            TempTrackFile::Write(stream.Data(), std::size_t(stream.Size()),
                                 [&stream](const void* piece, std::size_t size) {
                                     // copied out: the track need not stay in memory too
                                     stream.Forget(piece, size);
                                 });
    }

    player.FileName = TempTrackFile::Path();
    try {
        player.Open();
        player.Play();
    } catch (...) {
        emit MusicReports::Instance().PlayStateChanged(PlayState::Stopped);
        throw;
    }

    CurrentTrack = trackNumberOf(request);
    // Its listeners (the settings list, the tray hint) follow at once, each ignoring its own
    // failure.
    emit MusicReports::Instance().TrackStarted(CurrentTrack,
                                               Catalogue::Titles().value(CurrentTrack - 1));
    emit MusicReports::Instance().PlayStateChanged(PlayState::Playing);
}
