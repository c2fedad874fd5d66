// Preloaded into the game to make chosen connections to the X server fail, the way a busy or
// restarting server refuses them now and then. Attempts are counted over the process and every
// child it forks (one shared counter), from 1, whether through the abstract or the file socket.
//
//   FF_REFUSE_X_CONNECTS=A-B   refuse attempts A to B (A alone refuses one; "all" every one)
//   FF_X_CONNECT_LOG=FILE      append "N refused|passed" for each attempt

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

static long *attempts;
static long first_refused = 0, last_refused = -1;

__attribute__((constructor)) static void set_up(void) {
    void *shared = mmap(NULL, sizeof(long), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared != MAP_FAILED) attempts = shared;
    const char *range = getenv("FF_REFUSE_X_CONNECTS");
    if (!range || !*range) return;
    if (strcmp(range, "all") == 0) {
        first_refused = 1;
        last_refused = __LONG_MAX__;
        return;
    }
    char *end = NULL;
    first_refused = strtol(range, &end, 10);
    last_refused = *end == '-' ? strtol(end + 1, NULL, 10) : first_refused;
}

static int is_x_socket(const struct sockaddr *address, socklen_t length) {
    if (!address || address->sa_family != AF_UNIX || length <= sizeof(sa_family_t)) return 0;
    const struct sockaddr_un *unix_address = (const struct sockaddr_un *)address;
    const size_t size = length - sizeof(sa_family_t);
    // An abstract socket's name starts with a zero byte: search past it.
    for (size_t i = 0; i + 11 <= size; ++i)
        if (memcmp(unix_address->sun_path + i, ".X11-unix/X", 11) == 0) return 1;
    return 0;
}

static void note(long number, int refused) {
    const char *path = getenv("FF_X_CONNECT_LOG");
    if (!path || !*path) return;
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    char line[64];
    const int length = snprintf(line, sizeof line, "%ld %s %d\n", number, refused ? "refused" : "passed", (int)getpid());
    if (write(fd, line, (size_t)length) < 0) {
    }
    close(fd);
}

int connect(int fd, const struct sockaddr *address, socklen_t length) {
    static int (*real_connect)(int, const struct sockaddr *, socklen_t);
    if (!real_connect) real_connect = (int (*)(int, const struct sockaddr *, socklen_t))dlsym(RTLD_NEXT, "connect");
    if (attempts && is_x_socket(address, length)) {
        const long number = __atomic_add_fetch(attempts, 1, __ATOMIC_SEQ_CST);
        const int refused = number >= first_refused && number <= last_refused;
        note(number, refused);
        if (refused) {
            errno = ECONNREFUSED;
            return -1;
        }
    }
    return real_connect(fd, address, length);
}
