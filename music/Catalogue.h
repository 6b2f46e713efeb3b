#pragma once
// The track catalogue: 39 tracks named "Top1" … "Top39", and their titles
// ("Artist - Title"), which the settings window's track list holds.

#include <QString>
#include <QStringList>

namespace Catalogue {
inline constexpr int TrackCount = 39;

QString ResourceName(int track);
// The titles in catalogue order, read from the embedded title list.
QStringList Titles();
} // namespace Catalogue
