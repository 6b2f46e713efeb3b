// The least a player on the session bus can do: it takes the media controls' bus name and, on a
// thread of its own over plain libdbus, answers every call at once (Properties.Get with
// "Playing", Introspect with the one method a client asks for, any other method with an empty
// reply). What another client waits for it during a burst of calls is the bus's own share.
// Prints "ready" once it owns the name; ends when the bus goes away or on SIGTERM.

#include <dbus/dbus.h>
#include <pthread.h>
#include <stdio.h>

static const char* const Name = "org.mpris.MediaPlayer2.pellamor";
static const char* const Introspection =
    "<node><interface name=\"org.freedesktop.DBus.Properties\">"
    "<method name=\"Get\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
    "<arg type=\"v\" direction=\"out\"/></method></interface></node>";

static DBusMessage* answer(DBusMessage* call) {
    DBusMessage* reply = dbus_message_new_method_return(call);
    if (!reply)
        return NULL;
    if (dbus_message_is_method_call(call, DBUS_INTERFACE_PROPERTIES, "Get")) {
        const char* status = "Playing";
        DBusMessageIter args, variant;
        dbus_message_iter_init_append(reply, &args);
        dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, "s", &variant);
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &status);
        dbus_message_iter_close_container(&args, &variant);
    } else if (dbus_message_is_method_call(call, DBUS_INTERFACE_INTROSPECTABLE, "Introspect")) {
        dbus_message_append_args(reply, DBUS_TYPE_STRING, &Introspection, DBUS_TYPE_INVALID);
    }
    return reply;
}

static void* serve(void* connection) {
    while (dbus_connection_read_write(connection, -1)) {
        DBusMessage* call;
        while ((call = dbus_connection_pop_message(connection))) {
            if (dbus_message_get_type(call) == DBUS_MESSAGE_TYPE_METHOD_CALL &&
                !dbus_message_get_no_reply(call)) {
                DBusMessage* reply = answer(call);
                if (reply) {
                    dbus_connection_send(connection, reply, NULL);
                    dbus_message_unref(reply);
                }
            }
            dbus_message_unref(call);
        }
    }
    return NULL;
}

int main(void) {
    DBusError error;
    dbus_error_init(&error);
    dbus_threads_init_default();
    DBusConnection* connection = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (!connection) {
        fprintf(stderr, "bench_bus_floor: %s\n", error.message);
        return 1;
    }
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    if (dbus_bus_request_name(connection, Name, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
        DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
        fprintf(stderr, "bench_bus_floor: %s is taken\n", Name);
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    pthread_t server;
    if (pthread_create(&server, NULL, serve, connection) != 0)
        return 1;
    pthread_join(server, NULL);
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return 0;
}
