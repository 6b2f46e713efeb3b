// The media device's open-and-decode path on a temporary file whose bytes
// were replaced: libmpg123 through our decoder, opened, scanned for its
// length and decoded to the end. A clear error or samples, nothing else.
// The same bytes through the reader's in-memory path too.
#include "EMCIDeviceError.h"
#include "Mp3Decoder.h"
#include "Mp3Reader.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString path =
        QDir::tempPath() + QStringLiteral("/pellamor-fuzz-%1.mp3").arg(::getpid());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();
    try {
        Mp3Decoder decoder(path);
        std::vector<int16_t> chunk(size_t(2304 * decoder.channels()));
        int64_t frames = 0;
        // A bound in case damage ever made the decoder go on for ever.
        while (frames < 100 * 1000 * 1000) {
            const int got = decoder.read(chunk.data(), int(chunk.size()));
            if (got == 0)
                break;
            frames += got / decoder.channels();
        }
        decoder.rewind();
        decoder.read(chunk.data(), int(chunk.size()));
    } catch (const EMCIDeviceError&) {
    }
    std::vector<float> samples;
    int rate = 0;
    int channels = 0;
    Mp3Reader::decodeAll(data, size, samples, rate, channels);
    return 0;
}
