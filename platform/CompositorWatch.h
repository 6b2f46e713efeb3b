#pragma once
// Whether a compositing manager runs on the program's X screen: one does while
// somebody owns the selection _NET_WM_CM_S<screen>.
//
// Contract:
// - Start(parent) is null off X11 (and where the selection's atom cannot be
//   had); otherwise the watch, which asks once whether a compositor runs
//   (RanAtStart()) and from then on reports each change of the selection's
//   owner as Changed(running), through XFixes selection events. Without XFixes
//   it reports nothing.
// - The events stay Qt's too: Qt watches the same selection for its own purposes.
// GUI thread only.

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <xcb/xcb.h>

class CompositorWatch : public QObject, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    static CompositorWatch* Start(QObject* parent);
    ~CompositorWatch() override;

    // A compositing manager ran when the watch began.
    bool RanAtStart() const { return ranAtStart_; }

signals:
    void Changed(bool running);

private:
    CompositorWatch(QObject* parent, xcb_atom_t selection);
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override;

    const xcb_atom_t selection_;
    bool ranAtStart_ = false;
    uint8_t notifyType_ = 0; // the XFixes selection event's type; 0 without XFixes
};
