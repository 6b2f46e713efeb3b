#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// An MPEG audio frame header, read independently of any decoder so the tests judge the
// committed files by the bytes themselves.
struct FrameHeader {
    int version = 0; // 1, 2 or 25 (MPEG-2.5)
    int layer = 0;   // 1 … 3
    int bitrateKbps = 0;
    int sampleRate = 0;
    bool mono = false;
    int sizeBytes = 0;
};

std::optional<FrameHeader> parseFrameHeader(const QByteArray& bytes, qsizetype at);

enum class ExpectedStream { constant64WithInfoFrame, variableWithoutHeaderFrame };

// Empty if the file is exactly what the catalogue promises: MPEG-2 Layer III, 22 050 Hz,
// mono, frame after frame to the last byte, no ID3 tag at either end; and either constant
// 64 kbit/s opened by a LAME Info frame, or a varying bit rate with no Xing/Info/LAME frame.
// Otherwise, what is wrong.
QString streamFormatError(const QByteArray& file, ExpectedStream expected);

QByteArray readWholeFile(const QString& path);
QString sourcePath(const QString& relative);
