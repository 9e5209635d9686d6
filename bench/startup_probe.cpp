// Time from exec to a program's first top-level window painted, on the X
// server of $DISPLAY, which must have no window manager and Xvfb's default
// root (the grey weave, not -br): a window counts as painted once the
// rectangle looked at no longer shows the weave.
//
//   startup_probe window X Y W H -- COMMAND [ARG...]
//       painted: the rectangle is one colour (a black idle window)
//   startup_probe lime X Y W H -- COMMAND [ARG...]
//       painted: the rectangle holds a pure lime pixel (the player's list)
//
// The rectangle is in the window's coordinates. Prints "ms=N" and ends the
// program with SIGTERM (SIGKILL after a second).
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

template <typename T> using Reply = std::unique_ptr<T, decltype(&free)>;

struct Rect {
    int x, y, w, h;
};

bool Painted(xcb_connection_t* c, xcb_window_t window, const Rect& r, bool lime) {
    Reply<xcb_get_image_reply_t> image(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window,
                                          static_cast<int16_t>(r.x), static_cast<int16_t>(r.y),
                                          static_cast<uint16_t>(r.w), static_cast<uint16_t>(r.h),
                                          ~0u),
                            nullptr),
        &free);
    if (!image) {
        return false; // not viewable yet, or the size is still another
    }
    const int n = xcb_get_image_data_length(image.get()) / 4;
    const auto* px = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image.get()));
    if (n == 0) {
        return false;
    }
    for (int i = 0; i < n; ++i) {
        const uint32_t rgb = px[i] & 0xffffffu;
        if (lime ? rgb == 0x00ff00u : rgb != (px[0] & 0xffffffu)) {
            return lime;
        }
    }
    return !lime;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 8 || std::strcmp(argv[6], "--") != 0) {
        std::fprintf(stderr, "usage: startup_probe window|lime X Y W H -- COMMAND [ARG...]\n");
        return 2;
    }
    const bool lime = std::strcmp(argv[1], "lime") == 0;
    const Rect rect{std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5])};
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "startup_probe: cannot open the display\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        // The program's own chatter would mix with the figure.
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        execvp(argv[7], argv + 7);
        _exit(127);
    }
    xcb_window_t window = XCB_WINDOW_NONE;
    bool done = false;
    const Clock::time_point deadline = start + std::chrono::seconds(20);
    while (!done && Clock::now() < deadline) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                auto* map = reinterpret_cast<xcb_map_notify_event_t*>(e);
                if (!map->override_redirect && window == XCB_WINDOW_NONE) {
                    window = map->window;
                }
            }
            free(e);
        }
        if (window != XCB_WINDOW_NONE && Painted(c, window, rect, lime)) {
            done = true;
            break;
        }
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&fd, 1, window == XCB_WINDOW_NONE ? 50 : 1);
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    kill(child, SIGTERM);
    for (int i = 0; i < 100 && waitpid(child, nullptr, WNOHANG) == 0; ++i) {
        usleep(10000);
    }
    if (waitpid(child, nullptr, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    xcb_disconnect(c);
    if (!done) {
        std::fprintf(stderr, "startup_probe: no painted window within 20 s\n");
        return 1;
    }
    std::printf("ms=%.1f\n", ms);
    return 0;
}
