#pragma once

#include <QImage>

#include <string>

// Baseline JPEG through libjpeg, colour kept at full resolution (no chroma subsampling),
// which small pictures with sharp edges need.
void writeJpeg(const std::string& path, const QImage& image, int quality);
