#pragma once
// The stored frames with a BMP file header in front, as Qt's own image reader
// wants them: what a program without our decoder would have to do.

#include <QByteArray>
#include <QtEndian>

inline QByteArray withFileHeader(const QByteArray& stored) {
    QByteArray file(14, '\0');
    file[0] = 'B';
    file[1] = 'M';
    qToLittleEndian<quint32>(quint32(14 + stored.size()), file.data() + 2);
    qToLittleEndian<quint32>(14 + 40 + 256 * 4, file.data() + 10);
    return file + stored;
}
