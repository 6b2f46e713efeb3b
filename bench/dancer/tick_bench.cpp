// One dance tick (load, decode, shape, paint) in CPU time of the GUI thread,
// the real window against the same frames through Qt's own path: its BMP
// reader and a mask made from the picture with createMaskFromColor.
// Run in a real X session (bench/dancer/run) for the figures that count.

#include "Lifecycle.h"
#include "TForm2.h"
#include "TImage.h"
#include "TResources.h"
#include "TempTrackFile.h"
#include "bmp_file.h"

#include <QApplication>
#include <QBitmap>
#include <QLabel>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <functional>

namespace {

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double microsecondsPerTick(int ticks, const std::function<void()>& tick) {
    for (int i = 0; i < 45; ++i) // warm up: caches, first allocations
        tick();
    const double start = threadCpuSeconds();
    for (int i = 0; i < ticks; ++i)
        tick();
    return (threadCpuSeconds() - start) / ticks * 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const int ticks = 45 * 40;

    CreateWindows();
    Form2->Timer1->stop();
    Form2->show();
    // A tick paints what changed and hands it to the window system itself.
    const double ours = microsecondsPerTick(ticks, [] { Form2->Timer1Timer(); });

    // Qt's own path, in a window of the same kind.
    QLabel plain;
    plain.setWindowFlag(Qt::FramelessWindowHint);
    plain.setFixedSize(249, 225);
    plain.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    plain.move(Form2->pos() + QPoint(0, 240));
    plain.show();
    int frame = 0;
    const double qts = microsecondsPerTick(ticks, [&] {
        frame = frame % 45 + 1;
        const QImage picture = QImage::fromData(withFileHeader(Resources::Bitmap(frame)), "BMP");
        const QBitmap key =
            QBitmap::fromImage(picture.createMaskFromColor(qRgb(255, 0, 0), Qt::MaskInColor));
        plain.setMask(QRegion(key).intersected(QRect(0, 0, 249, 225)));
        plain.setPixmap(QPixmap::fromImage(picture));
        plain.repaint();
    });

    std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
    std::printf("one tick, CPU of the GUI thread, %d ticks each:\n", ticks);
    std::printf("  dancer window (stored bitmap, colour-key shape, paint): %7.1f us\n", ours);
    std::printf("  Qt's BMP reader, createMaskFromColor, QLabel:           %7.1f us\n", qts);
    std::printf("  ratio dancer / Qt path: %.2f   goal: dancer <= 200 us: %s\n", ours / qts,
                ours <= 200 ? "met" : "NOT met");

    DestroyWindows();
    TempTrackFile::DeleteAll();
    return 0;
}
