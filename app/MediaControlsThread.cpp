/*
 * Gives the media controls a thread with its own event loop, from their move there until they are
 * deleted on it.
 */
#include "MediaControlsThread.h"

#include "MediaControls.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <cstdlib>

namespace {

QPointer<QThread> running;

// At exit() with the thread still there: it is ended before the statics it uses go.
void endAtExit() {
    if (QThread* thread = running.data()) {
        thread->quit();
        thread->wait(QDeadlineTimer(500));
    }
}

} // namespace

MediaControlsThread::MediaControlsThread() : controls_(new MediaControls) {
    thread_.setObjectName(QStringLiteral("media controls"));
    // Moved before the thread starts; the adaptors are children and move along.
    controls_->moveToThread(&thread_);
    thread_.start();
    running = &thread_;
    static const bool endsAtExit = std::atexit(endAtExit) == 0;
    Q_UNUSED(endsAtExit);
}

MediaControlsThread::~MediaControlsThread() {
    MediaControls* controls = controls_;
    // Deleted on the thread that runs them while the caller waits. quit() may come only
    // afterwards, as the event loop must still be there to run this.
    QMetaObject::invokeMethod(
        controls, [controls] { delete controls; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
    running.clear();
}

void MediaControlsThread::Register() {
    controls_->Register();
}

bool MediaControlsThread::Registered() const {
    return controls_->Registered();
}
