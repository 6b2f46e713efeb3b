/*
 * Asks X once who owns the screen's compositor selection, then turns later XFixes events about it
 * into Changed signals. Start makes the object only once it has a connection and an atom; the
 * constructor subscribes and then joins Qt's native event filters, through which the events
 * arrive.
 */
#include "CompositorWatch.h"

#include "X11Connection.h"

#include <QCoreApplication>

#include <xcb/xfixes.h>

#include <cstdlib>
#include <string>

CompositorWatch* CompositorWatch::Start(QObject* parent) {
    if (!X11Connection())
        return nullptr;
    const std::string name = "_NET_WM_CM_S" + std::to_string(X11ScreenNumber());
    const xcb_atom_t selection = X11Atom(name.c_str());
    if (selection == XCB_ATOM_NONE)
        return nullptr;
    return new CompositorWatch(parent, selection);
}

CompositorWatch::CompositorWatch(QObject* parent, xcb_atom_t selection)
    : QObject(parent), selection_(selection) {
    xcb_connection_t* connection = X11Connection();
    ranAtStart_ = X11SelectionOwned(selection);
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present)
        return;
    // The server expects a client to state its XFixes version before any other XFixes request; the
    // reply is only freed.
    free(xcb_xfixes_query_version_reply(
        connection,
        xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
        nullptr));
    notifyType_ = uint8_t(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
    // A compositor that crashes names no new owner, so the loss of its window or connection is
    // asked for too.
    xcb_xfixes_select_selection_input(connection, X11Root(), selection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    xcb_flush(connection);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

CompositorWatch::~CompositorWatch() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool CompositorWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (notifyType_ == 0 || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client, so it is masked off before comparing.
    if ((event->response_type & 0x7f) != notifyType_)
        return false;
    const auto* notify = static_cast<const xcb_xfixes_selection_notify_event_t*>(message);
    // One compositor replacing another can emit true twice running, so receivers must bear
    // repeats.
    if (notify->selection == selection_)
        emit Changed(notify->owner != XCB_WINDOW_NONE);
    return false;
}
