/* What a part of the screen shows over time, captured from outside as cheaply
 * as X allows: one connection that asks the server for the rectangle's pixels
 * (GetImage on the root window, as a screenshot tool does) every INTERVAL_MS,
 * up to SECONDS after the first. A screenshot program started for each
 * capture costs a process start and a new connection each time: on a busy
 * machine hundreds of milliseconds, with no telling when inside them the
 * picture was taken.
 *
 *   screen_watch X Y WIDTH HEIGHT SECONDS INTERVAL_MS
 *
 * Writes one record a capture to standard output: the moment of the capture
 * on the monotonic clock in seconds (a double in the machine's byte order:
 * the middle between the request and its answer, the server takes the picture
 * at one moment in between), then WIDTH x HEIGHT pixels of red, green and
 * blue, a byte each, row by row. Exits 1 when a capture fails. */
#include <xcb/xcb.h>

#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now_s(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* The bytes a pixel takes in the server's images of this depth. */
static int bytes_per_pixel(const xcb_setup_t* setup, uint8_t depth) {
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem;
         xcb_format_next(&f))
        if (f.data->depth == depth)
            return f.data->bits_per_pixel / 8;
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 7) {
        fprintf(stderr, "usage: screen_watch X Y WIDTH HEIGHT SECONDS INTERVAL_MS\n");
        return 2;
    }
    const int16_t x = (int16_t)atoi(argv[1]);
    const int16_t y = (int16_t)atoi(argv[2]);
    const uint16_t width = (uint16_t)atoi(argv[3]);
    const uint16_t height = (uint16_t)atoi(argv[4]);
    const double span_s = atof(argv[5]);
    const double interval_s = atof(argv[6]) / 1e3;
    xcb_connection_t* connection = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(connection)) {
        fprintf(stderr, "screen_watch: no X display\n");
        return 1;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    /* Red, green and blue in the low three bytes of a 32-bit pixel, as Xvfb's
     * 24-bit screens have them; anything else is refused rather than misread. */
    if (screen->root_depth != 24 || bytes_per_pixel(setup, 24) != 4 ||
        setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
        fprintf(stderr, "screen_watch: only 24-bit screens of 32-bit pixels are read\n");
        return 1;
    }
    const size_t pixels = (size_t)width * height;
    uint8_t* rgb = malloc(pixels * 3);
    if (!rgb)
        return 1;

    /* Captures at 0, INTERVAL_MS, 2 INTERVAL_MS, ... up to SECONDS after the first. */
    double next = now_s();
    const double end = next + span_s + 1e-6;
    for (;;) {
        const double asked = now_s();
        xcb_get_image_reply_t* image =
            xcb_get_image_reply(connection,
                                xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root,
                                              x, y, width, height, UINT32_MAX),
                                NULL);
        const double answered = now_s();
        if (!image || (size_t)xcb_get_image_data_length(image) < pixels * 4) {
            fprintf(stderr, "screen_watch: no picture of %dx%d%+d%+d\n", width, height, x, y);
            free(image);
            return 1;
        }
        const uint8_t* bgrx = xcb_get_image_data(image);
        for (size_t i = 0; i < pixels; ++i) {
            rgb[3 * i] = bgrx[4 * i + 2];
            rgb[3 * i + 1] = bgrx[4 * i + 1];
            rgb[3 * i + 2] = bgrx[4 * i];
        }
        free(image);
        const double at = (asked + answered) / 2;
        if (fwrite(&at, sizeof at, 1, stdout) != 1 || fwrite(rgb, 3, pixels, stdout) != pixels)
            return 1;
        next += interval_s;
        if (next > end)
            break;
        double wait = next - now_s();
        if (wait <= 0)
            next = now_s(); /* late: the next capture at once, no catching up in a burst */
        while ((wait = next - now_s()) > 0)
            poll(NULL, 0, (int)(wait * 1e3) + 1);
    }
    free(rgb);
    xcb_disconnect(connection);
    return fflush(stdout) == 0 ? 0 : 1;
}
