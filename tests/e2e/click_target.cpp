// A plain window that says on standard output where each mouse button went
// down on it ("press X Y", in its own pixels): the window beneath the dancer
// in the end-to-end tests, on whatever platform Qt is told to use.

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <cstdio>

namespace {

class ClickTarget : public QWidget {
protected:
    void mousePressEvent(QMouseEvent* event) override {
        const QPoint at = event->position().toPoint();
        std::printf("press %d %d\n", at.x(), at.y());
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ClickTarget target;
    target.setWindowTitle(QStringLiteral("click target"));
    target.resize(640, 480);
    target.show();
    std::printf("shown\n");
    std::fflush(stdout);
    return application.exec();
}
