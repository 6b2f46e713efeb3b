/* How long a window's owner leaves X's pings unanswered, measured from
 * outside: pings the window (_NET_WM_PING, which Qt answers from its GUI
 * thread's event loop) one at a time, a new one INTERVAL_MS after each
 * answer, for SECONDS, and prints the longest wait for an answer and the
 * number of answers, in milliseconds: "longest 12.3 answers 140".
 *
 *   gui_ping WINDOW SECONDS INTERVAL_MS
 *
 * Exits 1 when the window is gone or no ping was answered at all. */
#include <xcb/xcb.h>

#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static xcb_atom_t atom(xcb_connection_t* x, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, (uint16_t)strlen(name), name), NULL);
    const xcb_atom_t found = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return found;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: gui_ping WINDOW SECONDS INTERVAL_MS\n");
        return 2;
    }
    const xcb_window_t window = (xcb_window_t)strtoul(argv[1], NULL, 0);
    const double span_ms = atof(argv[2]) * 1e3;
    const double interval_ms = atof(argv[3]);
    xcb_connection_t* x = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(x)) {
        fprintf(stderr, "gui_ping: no X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    /* The answer is sent to the root window, for its structure's listeners. */
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t protocols = atom(x, "WM_PROTOCOLS");
    const xcb_atom_t ping = atom(x, "_NET_WM_PING");

    double longest = 0;
    int answers = 0;
    uint32_t serial = 1;
    const double end = now_ms() + span_ms;
    while (now_ms() < end) {
        xcb_client_message_event_t message;
        memset(&message, 0, sizeof message);
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = protocols;
        message.data.data32[0] = ping;
        message.data.data32[1] = ++serial; /* stands for the time: told apart by it */
        message.data.data32[2] = window;
        const double sent = now_ms();
        xcb_send_event(x, 0, window, XCB_EVENT_MASK_NO_EVENT, (const char*)&message);
        xcb_flush(x);
        int answered = 0;
        /* Waits for this ping's answer, however long: that wait is the measure. */
        while (!answered && now_ms() < end + 30e3) {
            struct pollfd fd = {xcb_get_file_descriptor(x), POLLIN, 0};
            poll(&fd, 1, 100);
            xcb_generic_event_t* event;
            while ((event = xcb_poll_for_event(x)) != NULL) {
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const xcb_client_message_event_t* reply = (void*)event;
                    if (reply->data.data32[0] == ping && reply->data.data32[1] == serial)
                        answered = 1;
                }
                free(event);
            }
            if (xcb_connection_has_error(x)) {
                fprintf(stderr, "gui_ping: the X connection broke\n");
                return 1;
            }
        }
        if (!answered)
            break;
        const double waited = now_ms() - sent;
        if (waited > longest)
            longest = waited;
        ++answers;
        const double next = now_ms() + interval_ms;
        while (now_ms() < next)
            poll(NULL, 0, (int)(next - now_ms()) + 1);
    }
    printf("longest %.1f answers %d\n", longest, answers);
    xcb_disconnect(x);
    return answers > 0 ? 0 : 1;
}
