// The cost of a track change: PlayTrack of the largest track against copying
// the same bytes into a new file beside the temporary track file. Both read the
// track where it is embedded in the program, which PlayTrack lets go of from
// memory once copied out: as at a real change to a track not played just now.
//   bench_playtrack [ROUNDS]

#include "Catalogue.h"
#include "Lifecycle.h"
#include "PlayTrack.h"
#include "TResources.h"
#include "TempTrackFile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double copyMs(const TResourceStream& stream, const QString& path) {
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(reinterpret_cast<const char*>(stream.Data()), stream.Size());
    file.close();
    const double ms = timer.nsecsElapsed() / 1e6;
    QFile::remove(path);
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    CreateWindows(); // a track change announces itself in the settings list and the tray hint

    int largest = 1;
    qint64 largestSize = 0;
    for (int n = 1; n <= Catalogue::TrackCount; ++n) {
        const TResourceStream stream(Catalogue::ResourceName(n));
        if (stream.Size() > largestSize)
            largest = n, largestSize = stream.Size();
    }

    std::vector<double> playTrack, copy;
    const TResourceStream stream(Catalogue::ResourceName(largest));
    const QString copyPath = TempTrackFile::Directory() + QStringLiteral("/copy.mp3");
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        PlayTrack(Catalogue::ResourceName(largest));
        playTrack.push_back(timer.nsecsElapsed() / 1e6);
        copy.push_back(copyMs(stream, copyPath));
        app.processEvents();
    }
    const double play = median(playTrack), plain = median(copy);
    std::printf("track %d, %lld bytes, %d rounds (both read the embedded bytes afresh)\n",
                largest, largestSize, rounds);
    std::printf("PlayTrack: median %.2f ms\n", play);
    std::printf("copy of the same bytes: median %.2f ms\n", plain);
    std::printf("ratio PlayTrack / copy: %.2f (goal <= 3)\n", play / plain);
    DestroyWindows();
    TempTrackFile::DeleteAll();
    return 0;
}
