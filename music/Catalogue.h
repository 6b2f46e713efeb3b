#pragma once
// The track catalogue: 39 tracks named "Top1" … "Top39", and their titles
// ("Artist - Title") from the embedded title list, read once.

#include <QString>
#include <QStringList>

namespace Catalogue {
inline constexpr int TrackCount = 39;

QString ResourceName(int track);
// The titles in catalogue order.
const QStringList& Titles();
// The title of track n (1 … 39); throws std::out_of_range for any other n.
QString Title(int track);
} // namespace Catalogue
