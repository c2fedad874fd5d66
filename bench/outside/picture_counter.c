/* Counts the pictures a process hands to the X server, from outside the game: preloaded
 * (LD_PRELOAD), it sees every call into Xlib that puts pixels into a window or moves them there,
 * whoever makes it (SDL, the game's own moves), and writes one line for each picture completed:
 * a put or move followed by the sync that waits for the server to have taken it, as SDL's
 * window-surface update and the game's moves both end. Each line is the CLOCK_MONOTONIC time in
 * nanoseconds, written at once to the file named by FF_PICTURE_LOG. */

#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static atomic_int put_pending;  /* a put since the last sync, on any connection */
static int log_fd = -2;

static void note_picture(void) {
    if (log_fd == -2) {
        const char *path = getenv("FF_PICTURE_LOG");
        log_fd = path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    }
    if (log_fd < 0) return;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[32];
    const int n = snprintf(line, sizeof line, "%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
    if (write(log_fd, line, (size_t)n) < 0) log_fd = -1;
}

#define NEXT(name) static __typeof__(&name) next_##name; if (!next_##name) next_##name = (__typeof__(&name))dlsym(RTLD_NEXT, #name)

Bool XShmPutImage(Display *d, Drawable w, GC gc, XImage *image, int sx, int sy, int dx, int dy, unsigned width,
                  unsigned height, Bool send_event) {
    NEXT(XShmPutImage);
    atomic_store(&put_pending, 1);
    return next_XShmPutImage(d, w, gc, image, sx, sy, dx, dy, width, height, send_event);
}

int XPutImage(Display *d, Drawable w, GC gc, XImage *image, int sx, int sy, int dx, int dy, unsigned width,
              unsigned height) {
    NEXT(XPutImage);
    atomic_store(&put_pending, 1);
    return next_XPutImage(d, w, gc, image, sx, sy, dx, dy, width, height);
}

int XSync(Display *d, Bool discard) {
    NEXT(XSync);
    const int result = next_XSync(d, discard);
    /* A move alone (XCopyArea) is followed by the puts of what it uncovered: the picture is
     * complete at the sync after those. */
    if (atomic_exchange(&put_pending, 0)) note_picture();
    return result;
}
