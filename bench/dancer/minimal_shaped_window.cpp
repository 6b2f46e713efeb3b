// The least a shaped, animated Qt window can be: the 45 frames read once with
// Qt's BMP reader, their masks made once, then every 70 ms the next mask and
// picture. The whole program is measured against this plus a bare MP3 player.
//
//   minimal-shaped-window FRAMES_DIR [--still | --interval MS]
//     --still: a plain window, no timer; --interval: the timer's interval (default 70 ms)

#include "bmp_file.h"

#include <QApplication>
#include <QBitmap>
#include <QFile>
#include <QLabel>
#include <QTimer>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: minimal-shaped-window FRAMES_DIR [--still | --interval MS]\n");
        return 2;
    }
    int intervalMs = 70;
    const qsizetype intervalAt = arguments.indexOf(QStringLiteral("--interval"));
    if (intervalAt > 0) {
        bool number = false;
        intervalMs = arguments.value(intervalAt + 1).toInt(&number);
        if (!number || intervalMs < 1) {
            std::fprintf(stderr, "--interval needs a whole number of milliseconds, 1 or more\n");
            return 2;
        }
    }
    QLabel window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setFixedSize(249, 225);
    window.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (arguments.contains(QStringLiteral("--still"))) {
        window.show();
        return application.exec();
    }

    std::vector<QPixmap> pictures;
    std::vector<QRegion> shapes;
    for (int n = 1; n <= 45; ++n) {
        QFile file(arguments[1] + QStringLiteral("/%1.bmp").arg(n));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
            return 1;
        }
        const QImage picture = QImage::fromData(withFileHeader(file.readAll()), "BMP");
        pictures.push_back(QPixmap::fromImage(picture));
        shapes.push_back(QRegion(
            QBitmap::fromImage(picture.createMaskFromColor(qRgb(255, 0, 0), Qt::MaskInColor))));
    }
    std::size_t frame = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        frame = (frame + 1) % pictures.size();
        window.setMask(shapes[frame]);
        window.setPixmap(pictures[frame]);
    });
    timer.start(intervalMs);
    window.setMask(shapes[0]);
    window.setPixmap(pictures[0]);
    window.show();
    return application.exec();
}
