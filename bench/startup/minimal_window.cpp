// The smallest Qt Widgets program that shows a window: the yardstick for the
// program's start-up time and memory.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("minimal"));
    window.resize(249, 225);
    window.show();
    return app.exec();
}
