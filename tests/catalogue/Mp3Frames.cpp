/*
 * Parses MP3 frame headers and judges a whole file by walking them. streamFormatError() starts at
 * byte 0 and steps from frame to frame by the size parseFrameHeader() works out, so stray bytes
 * between frames show up as a missing header. It returns an empty string when the file matches and
 * otherwise describes the first mismatch. Two small helpers read a file and build a path under the
 * source root.
 */
#include "Mp3Frames.h"

#include <QFile>
#include <QSet>

std::optional<FrameHeader> parseFrameHeader(const QByteArray& bytes, qsizetype at) {
    if (at + 4 > bytes.size())
        return std::nullopt;
    const auto b = [&](int i) { return static_cast<unsigned char>(bytes[at + i]); };
    if (b(0) != 0xFF || (b(1) & 0xE0) != 0xE0)
        return std::nullopt;
    FrameHeader header;
    const int versionBits = (b(1) >> 3) & 3;
    const int layerBits = (b(1) >> 1) & 3;
    const int bitrateIndex = b(2) >> 4;
    const int rateIndex = (b(2) >> 2) & 3;
    // Turns away the reserved version, layer and sample rate values, the invalid bit rate index
    // 15, and index 0, free format, for which the header gives no bit rate to work out a size
    // from.
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 ||
        rateIndex == 3)
        return std::nullopt;
    header.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    header.layer = 4 - layerBits;
    header.mono = (b(3) >> 6) == 3;
    static const int mpeg1Rates[] = {44100, 48000, 32000};
    // MPEG-2 halves and MPEG-2.5 quarters the MPEG-1 rates: 44100 becomes 22050 or 11025.
    const int divisor = header.version == 1 ? 1 : header.version == 2 ? 2 : 4;
    header.sampleRate = mpeg1Rates[rateIndex] / divisor;
    if (header.layer != 3)
        return header; // only Layer III sizes are needed here
    static const int mpeg1Layer3[] = {0,   32,  40,  48,  56,  64,  80, 96,
                                      112, 128, 160, 192, 224, 256, 320};
    static const int mpeg2Layer3[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    header.bitrateKbps =
        header.version == 1 ? mpeg1Layer3[bitrateIndex] : mpeg2Layer3[bitrateIndex];
    const int padding = (b(2) >> 1) & 1;
    const int samplesPerFrame = header.version == 1 ? 1152 : 576;
    // Rounded down to whole bytes: 64 kbit/s at 22050 Hz gives 72 * 64 * 1000 / 22050 = 208, or
    // 209 with padding.
    header.sizeBytes =
        samplesPerFrame / 8 * header.bitrateKbps * 1000 / header.sampleRate + padding;
    return header;
}

QString streamFormatError(const QByteArray& file, ExpectedStream expected) {
    if (file.startsWith("ID3"))
        return QStringLiteral("starts with an ID3v2 tag");
    if (file.size() >= 128 && file.mid(file.size() - 128, 3) == "TAG")
        return QStringLiteral("ends with an ID3v1 tag");

    QSet<int> bitrates;
    qsizetype at = 0;
    int firstSize = 0;
    while (at < file.size()) {
        const std::optional<FrameHeader> header = parseFrameHeader(file, at);
        if (!header)
            return QStringLiteral("no frame header at byte %1").arg(at);
        // Comes before any use of sizeBytes, which parseFrameHeader() works out only for Layer
        // III.
        if (header->version != 2 || header->layer != 3 || header->sampleRate != 22050 ||
            !header->mono)
            return QStringLiteral("frame at byte %1 is MPEG-%2 layer %3, %4 Hz, %5")
                .arg(at)
                .arg(header->version)
                .arg(header->layer)
                .arg(header->sampleRate)
                .arg(header->mono ? "mono" : "not mono");
        if (at + header->sizeBytes > file.size())
            return QStringLiteral("the last frame, at byte %1, is cut short").arg(at);
        if (at == 0)
            firstSize = header->sizeBytes;
        bitrates.insert(header->bitrateKbps);
        at += header->sizeBytes;
    }

    const QByteArray first = file.left(firstSize);
    if (expected == ExpectedStream::constant64WithInfoFrame) {
        // An empty file never enters the loop and fails here for having no bit rates; in the
        // variable case the count below 2 catches it.
        if (bitrates != QSet<int>{64})
            return QStringLiteral("not constant 64 kbit/s");
        // MPEG-2 mono side information is 9 bytes, so the tag follows the header at 13.
        if (first.mid(13, 4) != "Info" || !first.contains("LAME"))
            return QStringLiteral("the first frame is not a LAME Info frame");
        return {};
    }
    for (const char* word : {"Xing", "Info", "LAME"})
        if (first.contains(word))
            return QStringLiteral("the first frame carries a %1 header").arg(word);
    if (bitrates.size() < 2)
        return QStringLiteral("the bit rate does not vary");
    return {};
}

// A file that can't be opened gives the same empty array as a file with no content, so callers
// can't tell the two apart.
QByteArray readWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString sourcePath(const QString& relative) {
    return qEnvironmentVariable("PELLAMOR_SOURCE_DIR") + QLatin1Char('/') + relative;
}
