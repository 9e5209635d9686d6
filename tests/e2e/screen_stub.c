/* Preloaded into the player by the quiet hours' test: the X server's DPMS as
 * a real server has it (Xvfb has none), recording every call in the file
 * $VP_STUB_DPMS_LOG, one line each; and the wall clock moved by the seconds
 * the file $VP_STUB_CLOCK_FILE holds, read again whenever it changes, so that
 * the test can step the clock of a running player. Monotonic clocks are left
 * alone: the engine's and Qt's timers keep real time; a wait until a time of
 * the moved clock (the engine's waits for its events) is handed on as a time
 * of the real one.
 * With $VP_STUB_NO_DPMS set, the server's own DPMS answers. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

/* The player's children (a cec-client, its look at OpenGL) run without the
 * stub, and without a sanitizer's runtime preloaded into a program that was
 * not built with it (a shell dies of it). Before main: no thread yet. */
__attribute__((constructor)) static void leave_children_alone(void) {
    unsetenv("LD_PRELOAD");
}

static CARD16 g_level = DPMSModeOn;
static BOOL g_enabled = False;

static void record(const char* what) {
    const char* path = getenv("VP_STUB_DPMS_LOG");
    if (path == NULL) {
        return;
    }
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
        char line[64];
        const int n = snprintf(line, sizeof line, "%s\n", what);
        if (write(fd, line, (size_t)n) < 0) {
            /* nothing to be done */
        }
        close(fd);
    }
}

static int real_dpms(void) {
    return getenv("VP_STUB_NO_DPMS") != NULL;
}

/* The next definition of `name` (libXext's, libc's), as a function of `type`:
 * through memcpy, since C does not convert an object pointer to a function's. */
#define REAL(name, into)                                                                          \
    do {                                                                                          \
        void* found = dlsym(RTLD_NEXT, name);                                                     \
        memcpy(&(into), &found, sizeof(into));                                                    \
    } while (0)

Bool DPMSQueryExtension(Display* d, int* event, int* error) {
    if (real_dpms()) {
        Bool (*real)(Display*, int*, int*) = NULL;
        REAL("DPMSQueryExtension", real);
        return real(d, event, error);
    }
    *event = 0;
    *error = 0;
    return True;
}

Bool DPMSCapable(Display* d) {
    if (real_dpms()) {
        Bool (*real)(Display*) = NULL;
        REAL("DPMSCapable", real);
        return real(d);
    }
    return True;
}

Status DPMSInfo(Display* d, CARD16* level, BOOL* enabled) {
    (void)d;
    *level = g_level;
    *enabled = g_enabled;
    return 1;
}

Status DPMSEnable(Display* d) {
    (void)d;
    g_enabled = True;
    record("enable");
    return 1;
}

Status DPMSDisable(Display* d) {
    (void)d;
    g_enabled = False;
    record("disable");
    return 1;
}

Status DPMSForceLevel(Display* d, CARD16 level) {
    (void)d;
    g_level = level;
    record(level == DPMSModeOff ? "off" : level == DPMSModeOn ? "on" : "other");
    return 1;
}

/* The clock. */
static long g_offset = 0;
/* The file last read: the test replaces it with a new one for each step, so
 * its inode tells a step within the same second of its time. */
static ino_t g_seen = 0;

static long offset_now(void) {
    const char* path = getenv("VP_STUB_CLOCK_FILE");
    struct stat st;
    if (path == NULL || stat(path, &st) != 0) {
        return 0;
    }
    if (st.st_ino != g_seen) {
        FILE* f = fopen(path, "r");
        long value = 0;
        if (f != NULL) {
            if (fscanf(f, "%ld", &value) == 1) {
                __atomic_store_n(&g_offset, value, __ATOMIC_RELAXED);
            }
            fclose(f);
        }
        g_seen = st.st_ino;
    }
    return __atomic_load_n(&g_offset, __ATOMIC_RELAXED);
}

int clock_gettime(clockid_t id, struct timespec* ts) {
    static int (*real)(clockid_t, struct timespec*) = NULL;
    if (real == NULL) {
        REAL("clock_gettime", real);
    }
    const int r = real(id, ts);
    if (r == 0 && (id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE)) {
        ts->tv_sec += offset_now();
    }
    return r;
}

int gettimeofday(struct timeval* tv, void* tz) {
    struct timespec ts;
    (void)tz;
    clock_gettime(CLOCK_REALTIME, &ts);
    tv->tv_sec = ts.tv_sec;
    tv->tv_usec = ts.tv_nsec / 1000;
    return 0;
}

time_t time(time_t* out) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    if (out != NULL) {
        *out = ts.tv_sec;
    }
    return ts.tv_sec;
}

/* glibc keeps a condition variable's clock in bit 1 of __wrefs (set for
 * CLOCK_MONOTONIC). */
int pthread_cond_timedwait(pthread_cond_t* cond, pthread_mutex_t* mutex,
                           const struct timespec* abstime) {
    static int (*real)(pthread_cond_t*, pthread_mutex_t*, const struct timespec*) = NULL;
    if (real == NULL) {
        REAL("pthread_cond_timedwait", real);
    }
    if ((cond->__data.__wrefs & 2) != 0) {
        return real(cond, mutex, abstime);
    }
    struct timespec shifted = *abstime;
    shifted.tv_sec -= offset_now();
    return real(cond, mutex, &shifted);
}
