#pragma once

#include "dance.h"

#include <QImage>

#include <string>
#include <vector>

// The README's views of the dance, with the key colour shown as the grey desktop it
// becomes: every frame numbered on one sheet, and the loop as an animated GIF at 70 ms.
QImage danceContactSheet(const std::vector<IndexedFrame>& frames);
void writeDanceAnimation(const std::string& path, const std::vector<IndexedFrame>& frames);
