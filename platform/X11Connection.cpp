/*
 * Turns single X requests into plain calls on the connection that Qt holds. Calls that need this
 * connection fetch it afresh through X11Connection() and give up early without it, so callers need
 * no platform check of their own. Reads send their request and block at once for the reply, which
 * own() frees at the end of the scope; a failed request and a missing connection give the caller
 * the same "none" answer. Writes are left in xcb's queue, in the order they were made, until
 * X11Flush() or something else sends them. X11DisplayReachable() stands apart, with a connection
 * it opens and closes itself.
 */
#include "X11Connection.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// An xcb reply, freed with the scope.
template <typename Reply> using ReplyOf = std::unique_ptr<Reply, decltype(&std::free)>;
// xcb allocates replies with malloc, so free() must release them, not delete. A null reply is
// fine: the pointer stays empty and nothing is freed.
template <typename Reply> ReplyOf<Reply> own(Reply* reply) {
    return {reply, &std::free};
}

// `length` counts units of four bytes, whatever the property's format. The null error argument
// drops the error details, so a request that failed, say for a destroyed window, shows only as an
// empty pointer.
ReplyOf<xcb_get_property_reply_t> property(xcb_connection_t* connection, xcb_window_t window,
                                           xcb_atom_t property, xcb_atom_t type, uint32_t length) {
    return own(xcb_get_property_reply(
        connection, xcb_get_property(connection, false, window, property, type, 0, length),
        nullptr));
}

ReplyOf<xcb_get_geometry_reply_t> geometry(xcb_connection_t* connection, xcb_window_t window) {
    return own(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
}

} // namespace

xcb_connection_t* X11Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t X11Atom(const char* name) {
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return XCB_ATOM_NONE;
    // The false lets the server create an atom it does not know yet, so a new name is no failure.
    const auto reply = own(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, false, uint16_t(strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

int X11ScreenNumber() {
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    // The null name makes xcb read DISPLAY: ":0.1" gives screen 1, ":0" gives screen 0. The result
    // is 0 when the text cannot be parsed. The host string is allocated for the caller, hence the
    // free() below, which accepts null too.
    if (!xcb_parse_display(nullptr, &host, &display, &screen))
        screen = 0;
    free(host);
    return screen;
}

xcb_window_t X11Root() {
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return XCB_WINDOW_NONE;
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // `rem` counts the screens left including the current one, so the walk stops on the last
    // screen instead of running past it. With two screens and number 5, one step leaves `rem` at 1
    // and the second screen is taken.
    for (int n = X11ScreenNumber(); n > 0 && roots.rem > 1; --n)
        xcb_screen_next(&roots);
    return roots.rem ? roots.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

xcb_window_t X11RootOf(xcb_window_t window) {
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return XCB_WINDOW_NONE;
    const auto reply = geometry(connection, window);
    return reply ? reply->root : xcb_window_t(XCB_WINDOW_NONE);
}

uint8_t X11DepthOf(xcb_window_t window) {
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return 0;
    const auto reply = geometry(connection, window);
    return reply ? reply->depth : 0;
}

bool X11SelectionOwned(xcb_atom_t selection) {
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return false;
    const auto reply = own(xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr));
    return reply && reply->owner != XCB_WINDOW_NONE;
}

uint8_t X11ExtensionOpcode(const char* name) {
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return 0;
    const auto reply = own(xcb_query_extension_reply(
        connection, xcb_query_extension(connection, uint16_t(strlen(name)), name), nullptr));
    // The server answers for an unknown extension too, so a reply alone proves nothing; `present`
    // decides.
    return reply && reply->present ? reply->major_opcode : 0;
}

std::optional<xcb_window_t> X11WindowProperty(xcb_window_t window, xcb_atom_t name) {
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return std::nullopt;
    const auto reply = property(connection, window, name, XCB_ATOM_WINDOW, 1);
    // A property of another type comes back with its real type and no value. One that is missing
    // has type none. A stored window of 0 passes these checks and is returned as a value, distinct
    // from nullopt.
    if (!reply || reply->type != XCB_ATOM_WINDOW ||
        xcb_get_property_value_length(reply.get()) != sizeof(xcb_window_t))
        return std::nullopt;
    xcb_window_t value = XCB_WINDOW_NONE;
    memcpy(&value, xcb_get_property_value(reply.get()), sizeof value);
    return value;
}

std::vector<xcb_atom_t> X11AtomsProperty(xcb_window_t window, xcb_atom_t name, uint32_t most) {
    std::vector<xcb_atom_t> atoms;
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return atoms;
    const auto reply = property(connection, window, name, XCB_ATOM_ATOM, most);
    if (reply && reply->format == 32) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        // The length is in bytes and an atom takes four: 12 bytes make three atoms. A property of
        // another type has length 0 here and leaves the list empty.
        atoms.assign(values, values + xcb_get_property_value_length(reply.get()) / 4);
    }
    return atoms;
}

bool X11HasProperty(xcb_window_t window, xcb_atom_t name) {
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return false;
    const auto reply = property(connection, window, name, XCB_GET_PROPERTY_TYPE_ANY, 2);
    // For a missing property the server still replies, with type none, so the type is tested and
    // not the value, which may be empty.
    return reply && reply->type != XCB_ATOM_NONE;
}

void X11SetCardinalProperty(xcb_window_t window, xcb_atom_t property, uint32_t value) {
    if (xcb_connection_t* connection = X11Connection())
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, XCB_ATOM_CARDINAL,
                            32, 1, &value);
}

void X11SetUtf8Property(xcb_window_t window, xcb_atom_t property, const QByteArray& text) {
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return;
    // Asked for once, at the first call that gets past the connection check, which spares later
    // calls the round trip.
    static const xcb_atom_t utf8 = X11Atom("UTF8_STRING");
    if (utf8 != XCB_ATOM_NONE)
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, utf8, 8,
                            uint32_t(text.size()), text.constData());
}

void X11AppendAtomProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t value) {
    // Appending creates the property if it is missing, and does not look for duplicates: adding
    // the same atom twice lists it twice.
    if (xcb_connection_t* connection = X11Connection())
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, property, XCB_ATOM_ATOM, 32,
                            1, &value);
}

void X11SendToWindowManager(xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                            const std::array<uint32_t, 5>& data) {
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    std::copy(data.begin(), data.end(), message.data.data32);
    // The event goes to the root window, while `message.window` names the window it is about. The
    // mask picks the receivers: only one client at a time can select substructure redirect on a
    // root, and that is the window manager.
    xcb_send_event(connection, false, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}

void X11BroadcastText(xcb_window_t root, xcb_window_t window, xcb_atom_t first, xcb_atom_t more,
                      const QByteArray& text) {
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return;
    // A text of 45 bytes goes out as 20, 20 and 5. The message is zeroed anew each round, so the
    // last one ends in 15 zero bytes and not in leftovers. A text of exactly 40 bytes fills both
    // messages with no zero after it, and an empty text sends nothing.
    for (qsizetype at = 0; at < text.size(); at += 20) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 8;
        message.window = window;
        message.type = at == 0 ? first : more;
        memcpy(message.data.data8, text.constData() + at,
               size_t(qMin<qsizetype>(20, text.size() - at)));
        xcb_send_event(connection, false, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&message));
    }
}

void X11UngrabPointer() {
    if (xcb_connection_t* connection = X11Connection())
        xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
}

void X11Flush() {
    if (xcb_connection_t* connection = X11Connection())
        xcb_flush(connection);
}

bool X11DisplayReachable(const QString& display) {
    // xcb would take an empty name to mean DISPLAY and so test another display than the one asked
    // about.
    if (display.isEmpty())
        return false;
    // xcb_connect() returns an object even on failure, never null, so the error check is what
    // tells, and the disconnect is due in both cases.
    xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    const bool reached = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reached;
}
