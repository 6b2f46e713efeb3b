"""Key presses through an X connection kept open (the XTEST extension, as
xdotool uses it), for a test that times what follows a key: starting xdotool
for each key takes tens of milliseconds on a busy machine, which would be
counted as the program's."""

import ctypes


class XTestError(RuntimeError):
    """The display or its XTEST extension cannot be reached."""


class Keyboard:
    def __init__(self, display):
        try:
            self._x11 = ctypes.CDLL("libX11.so.6")
            self._xtst = ctypes.CDLL("libXtst.so.6")
        except OSError as error:
            raise XTestError(f"libX11 or libXtst missing (Debian: libxtst6): {error}") from None
        self._x11.XOpenDisplay.restype = ctypes.c_void_p
        self._x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self._x11.XStringToKeysym.restype = ctypes.c_ulong
        self._x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self._x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self._x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self._x11.XFlush.argtypes = [ctypes.c_void_p]
        self._x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                 ctypes.c_ulong]
        self._display = self._x11.XOpenDisplay(display.encode())
        if not self._display:
            raise XTestError(f"cannot open display {display}")

    def keycode(self, name):
        """The key that gives keysym `name` ('p', 'Home'), looked up before a
        timed press."""
        code = self._x11.XKeysymToKeycode(self._display, self._x11.XStringToKeysym(name.encode()))
        if code == 0:
            raise XTestError(f"no key gives {name!r}")
        return code

    def press(self, code):
        """Presses and releases the key at once; both reach the server before
        this returns (XFlush)."""
        for down in (True, False):
            self._xtst.XTestFakeKeyEvent(self._display, code, down, 0)
        self._x11.XFlush(self._display)

    def close(self):
        if self._display:
            self._x11.XCloseDisplay(self._display)
            self._display = None
