"""The pointer hides over the full-screen picture after a second without
movement and shows again on the next movement; in the main window it never
hides; under either renderer. What the X server shows as the pointer is
read through XFixes."""

import ctypes
import ctypes.util
import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import xharness as x  # noqa: E402


class CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


class Pointer:
    """The pointer's image on a display, through XFixesGetCursorImage."""

    def __init__(self, display):
        self.xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.xfixes = ctypes.CDLL(ctypes.util.find_library("Xfixes"))
        self.xlib.XOpenDisplay.restype = ctypes.c_void_p
        self.xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
        self.xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
        self.xlib.XFree.argtypes = [ctypes.c_void_p]
        self.display = self.xlib.XOpenDisplay(display.encode())
        assert self.display, f"cannot open {display}"

    def visible_pixels(self):
        image = self.xfixes.XFixesGetCursorImage(self.display)
        assert image, "no cursor image"
        c = image.contents
        n = sum(1 for i in range(c.width * c.height) if (c.pixels[i] >> 24) & 0xff)
        self.xlib.XFree(image)
        return n


def main():
    args = x.parse_args()
    check = x.Check()
    # The OpenGL picture is a native window of its own, with its own pointer.
    for name, env in (("software", {}), ("gl", x.FORCED_GL)):
        with x.player_in(args, ["long/long.avi"], env=env) as (session, player):
            pointer = Pointer(session.display)
            x.choose_row(session, 0)
            session.click(*x.PLAY)
            x.settle(lambda: x.picture_shows(session.screenshot()))
            session.click(x.VIDEO[0] + x.VIDEO[2] // 2, x.VIDEO[1] + x.VIDEO[3] // 2)
            # The main window is withdrawn while the full-screen form is in front.
            session.wait_window("Видео плеер", gone=True)
            time.sleep(0.3)
            session.move(300, 300)
            shown = pointer.visible_pixels()
            check(shown > 0,
                  f"{name}: the pointer shows just after a movement in full screen ({shown} px)")
            time.sleep(1.5)
            hidden = pointer.visible_pixels()
            check(hidden == 0,
                  f"{name}: the pointer is hidden after a second's stillness ({hidden} px)")
            session.move(320, 310)
            back = x.settle(pointer.visible_pixels, 2)
            check(back > 0, f"{name}: the pointer shows again on the next movement ({back} px)")

            session.click(320, 310)  # leaves full screen
            x.wait_until(lambda: session.windows("Видео плеер"), 5, "the main window")
            session.move(200, 200)
            time.sleep(1.5)
            main_window = pointer.visible_pixels()
            check(main_window > 0, f"{name}: the pointer stays in the main window after a "
                                   f"second's stillness ({main_window} px)")
            check(player.alive(), f"{name}: the player is still running")
    check.finish()


if __name__ == "__main__":
    main()
