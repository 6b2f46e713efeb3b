/*
 * Opens an MP3 through Mp3Reader as 16-bit samples and turns each failed check or result into an
 * EMCIDeviceError. The path is checked first, so a missing file gets its own message before the
 * decoder starts.
 */
#include "Mp3Decoder.h"

#include "EMCIDeviceError.h"

#include <QFile>
#include <QFileInfo>

namespace {

[[noreturn]] void fail(const QString& text) {
    throw EMCIDeviceError(text.toStdString());
}

} // namespace

Mp3Decoder::Mp3Decoder(const QString& path) {
    if (path.isEmpty()) {
        fail(QStringLiteral("Kein Dateiname angegeben."));
    }
    const QFileInfo info(path);
    if (!info.exists()) {
        fail(QStringLiteral("Die Datei „%1“ wurde nicht gefunden.").arg(path));
    }
    if (!info.isFile() || !info.isReadable()) {
        fail(QStringLiteral("Die Datei „%1“ kann nicht gelesen werden.").arg(path));
    }
    // The reader takes a byte string, so the name goes in the file system's encoding.
    const std::string name = QFile::encodeName(path).toStdString();
    switch (reader_.openFile(name, Mp3Reader::Encoding::Int16, true)) {
    case Mp3Reader::Result::Opened:
        return;
    case Mp3Reader::Result::NoDecoder:
        fail(QStringLiteral("Der MP3-Decoder kann nicht gestartet werden: %1")
                 .arg(QString::fromStdString(reader_.decoderError())));
    case Mp3Reader::Result::CannotOpen:
        fail(QStringLiteral("Die Datei „%1“ kann nicht gelesen werden.").arg(path));
    // Leaves the switch for the throw below it, so only Opened returns normally.
    case Mp3Reader::Result::NotMp3:
        break;
    }
    fail(QStringLiteral("Die Datei „%1“ ist keine abspielbare MP3-Datei.").arg(path));
}

int Mp3Decoder::read(int16_t* samples, int count) {
    // The reader counts bytes: 4608 samples ask for 9216.
    const size_t bytes = reader_.read(samples, static_cast<size_t>(count) * sizeof(int16_t));
    return static_cast<int>(bytes / sizeof(int16_t));
}

void Mp3Decoder::rewind() {
    reader_.rewind();
}
