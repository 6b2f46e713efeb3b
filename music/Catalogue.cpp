/*
 * Maps a track number, counted from 1, to its resource name and its line in the title list, which
 * the first call to Titles() loads.
 */
#include "Catalogue.h"

#include "TResources.h"

#include <stdexcept>

QString Catalogue::ResourceName(int track) {
    return QStringLiteral("Top%1").arg(track);
}

const QStringList& Catalogue::Titles() {
    static const QStringList titles = Resources::AssetLines(QStringLiteral("titles.txt"));
    return titles;
}

QString Catalogue::Title(int track) {
    const QStringList& titles = Titles();
    // The upper bound is the number of lines loaded, not TrackCount.
    if (track < 1 || track > titles.size())
        throw std::out_of_range(QStringLiteral("Listenindex überschreitet das Maximum (%1)")
                                    .arg(track - 1)
                                    .toStdString());
    return titles.at(track - 1);
}
