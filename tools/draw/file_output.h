#pragma once

#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

// Writes the bytes or throws with the path in the message; parent folders are created.
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
// PNG through Qt, which keeps an indexed image indexed and adds no time stamp.
void writePng(const std::string& path, const QImage& image);
