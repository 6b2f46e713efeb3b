#include "Mp3Decoder.h"

#include "EMCIDeviceError.h"

#include <QFile>
#include <QFileInfo>
#include <mpg123.h>
#include <mutex>

namespace {

[[noreturn]] void fail(const QString& text) {
    throw EMCIDeviceError(text.toStdString());
}

QString notPlayable(const QString& path) {
    return QStringLiteral("Die Datei „%1“ ist keine abspielbare MP3-Datei.").arg(path);
}

} // namespace

namespace {

// Whether the stream starts with a header frame that gives the number of frames (Xing or Info
// as LAME writes it, or VBRI), so that libmpg123 knows the exact length without a scan.
bool hasLengthHeader(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray start = file.read(2048);
    return start.contains("Xing") || start.contains("Info") || start.contains("VBRI");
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

    // Needed by libmpg123 before 1.27, harmless after.
    static std::once_flag initialised;
    std::call_once(initialised, [] { mpg123_init(); });

    int error = MPG123_OK;
    handle_ = mpg123_new(nullptr, &error);
    if (!handle_) {
        fail(QStringLiteral("Der MP3-Decoder kann nicht gestartet werden: %1")
                 .arg(QString::fromUtf8(mpg123_plain_strerror(error))));
    }
    // MPG123_FLAGS would replace the defaults (gapless among them); only add to them.
    mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);

    const bool opened = mpg123_open(handle_, QFile::encodeName(path).constData()) == MPG123_OK;
    if (!opened) {
        mpg123_delete(handle_);
        fail(QStringLiteral("Die Datei „%1“ kann nicht gelesen werden.").arg(path));
    }
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    // Without a header frame that counts the frames, the length is a guess until the whole file
    // has been scanned. The scan reads every frame, so it is spared where a header frame exists.
    const bool understood = (hasLengthHeader(path) || mpg123_scan(handle_) == MPG123_OK) &&
                            mpg123_getformat(handle_, &rate, &channels, &encoding) == MPG123_OK &&
                            rate > 0 && channels > 0 && mpg123_length(handle_) > 0;
    if (!understood) {
        mpg123_delete(handle_);
        fail(notPlayable(path));
    }
    // Fix the output format so that it cannot change in the middle of the stream.
    mpg123_format_none(handle_);
    mpg123_format(handle_, rate, channels, MPG123_ENC_SIGNED_16);
    rate_ = static_cast<int>(rate);
    channels_ = channels;
    lengthFrames_ = mpg123_length(handle_);
}

Mp3Decoder::~Mp3Decoder() {
    mpg123_delete(handle_);
}

int Mp3Decoder::read(int16_t* samples, int count) {
    const size_t wanted = static_cast<size_t>(count) * sizeof(int16_t);
    size_t bytes = 0;
    int result = mpg123_read(handle_, samples, wanted, &bytes);
    // The first read announces the format fixed above; it carries no samples.
    if (result == MPG123_NEW_FORMAT && bytes == 0) {
        result = mpg123_read(handle_, samples, wanted, &bytes);
    }
    // At the end, and at damage in the middle, no samples come: what was decoded so far is
    // played and the track ends there.
    return static_cast<int>(bytes / sizeof(int16_t));
}

void Mp3Decoder::rewind() {
    mpg123_seek(handle_, 0, SEEK_SET);
}
