#pragma once
// The windows' designs ask for Tahoma, which Linux does not have: a sans font
// at the same pixel size stands in for it (fontconfig picks the family).

#include <QFont>

QFont SansFont(int pixelSize);
