#pragma once

// Reading the committed pictures in the tests: files by their path under the source root,
// and the dance frames' pixels by position.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

#include <cstdint>

namespace art {

inline constexpr int frameCount = 45;
inline constexpr int frameWidth = 250;
inline constexpr int frameHeight = 225;
inline constexpr int frameRowBytes = 252;
inline constexpr int framePixelsOffset = 40 + 256 * 4;
inline constexpr std::uint8_t black = 0, red = 1, white = 2;

inline QByteArray sourceFile(const QString& relativePath) {
    const QString path = qEnvironmentVariable("PELLAMOR_SOURCE_DIR") + '/' + relativePath;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

inline QByteArray frameFile(int number) {
    return sourceFile(QStringLiteral("assets/frames/%1.bmp").arg(number));
}

inline std::uint32_t le(const QByteArray& bytes, qsizetype offset, int size) {
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | static_cast<std::uint8_t>(bytes[offset + i]);
    return v;
}

// Colour index at (x, y), y counted from the top; the file stores the bottom row first.
inline std::uint8_t frameIndexAt(const QByteArray& frame, int x, int y) {
    return static_cast<std::uint8_t>(
        frame[framePixelsOffset + (frameHeight - 1 - y) * frameRowBytes + x]);
}

} // namespace art
