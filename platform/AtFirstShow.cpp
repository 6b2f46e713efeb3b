/*
 * Runs work once, at a widget's first show event, through an event filter the widget owns.
 */
#include "AtFirstShow.h"

#include <QEvent>
#include <QWidget>

namespace {

class FirstShowFilter : public QObject {
public:
    FirstShowFilter(QWidget* widget, std::function<void()> work)
        : QObject(widget), work_(std::move(work)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            watched->removeEventFilter(this);
            // Held in a local, so the function outlives this filter even if the work deletes the
            // widget.
            const std::function<void()> work = std::move(work_);
            deleteLater();
            work();
        }
        return false;
    }

private:
    std::function<void()> work_;
};

} // namespace

void AtFirstShow(QWidget* widget, std::function<void()> work) {
    widget->installEventFilter(new FirstShowFilter(widget, std::move(work)));
}
