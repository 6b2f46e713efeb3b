// The GIF still as the dancer window reads it: Qt's GIF reader, then the
// conversion to the dance's pixel format.
#include <QGuiApplication>
#include <QImage>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The GIF reader is a plugin of Qt's image formats: an application object finds it.
    static int argc = 1;
    static char name[] = "gif_still_fuzzer";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    (void)application;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QImage still = QImage::fromData(bytes, "GIF");
    if (!still.isNull())
        (void)still.convertToFormat(QImage::Format_RGB32);
    return 0;
}
