"""What a window manager sees of X clients: the root window's EWMH properties,
read through libX11 with ctypes, and a watcher that records every change of
them while a program runs."""
import ctypes
import threading
import time

ROOT_EVENTS = (1 << 22) | (1 << 19)  # PropertyChangeMask | SubstructureNotifyMask
PROPERTY_NOTIFY = 28
REPARENT_NOTIFY = 21
ANY_PROPERTY_TYPE = 0

x11 = ctypes.CDLL("libX11.so.6")
xext = ctypes.CDLL("libXext.so.6")
x11.XInitThreads()
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x11.XPending.argtypes = [ctypes.c_void_p]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XGetWindowProperty.argtypes = [
    ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
x11.XQueryTree.argtypes = [
    ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)), ctypes.POINTER(ctypes.c_uint)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]


class XSetWindowAttributes(ctypes.Structure):
    _fields_ = [("background_pixmap", ctypes.c_ulong), ("background_pixel", ctypes.c_ulong),
                ("border_pixmap", ctypes.c_ulong), ("border_pixel", ctypes.c_ulong), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("cursor", ctypes.c_ulong)]


CW_BACKING_STORE = 1 << 6
ALWAYS = 2
x11.XChangeWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                        ctypes.POINTER(XSetWindowAttributes)]


class XPropertyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("atom", ctypes.c_ulong),
                ("time", ctypes.c_ulong), ("state", ctypes.c_int)]


class XReparentEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                ("parent", ctypes.c_ulong), ("x", ctypes.c_int), ("y", ctypes.c_int),
                ("override_redirect", ctypes.c_int)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xproperty", XPropertyEvent), ("xreparent", XReparentEvent),
                ("pad", ctypes.c_long * 24)]


xext.XShapeQueryExtents.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 10


# A window that vanished between an event and our look at it is no failure.
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda display, error: 0)
x11.XSetErrorHandler(ERROR_HANDLER)


class Display:
    """One connection to the X server of $DISPLAY."""

    def __init__(self):
        self.handle = x11.XOpenDisplay(None)
        if not self.handle:
            raise RuntimeError("no X display")
        self.root = x11.XDefaultRootWindow(self.handle)

    def close(self):
        x11.XCloseDisplay(self.handle)

    def atom(self, name):
        return x11.XInternAtom(self.handle, name.encode(), 0)

    def property(self, window, name):
        """The property's items: bytes for 8-bit data, a list of numbers for 32-bit data; None if unset."""
        kind, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        status = x11.XGetWindowProperty(self.handle, window, self.atom(name), 0, 1 << 24, 0, ANY_PROPERTY_TYPE,
                                        ctypes.byref(kind), ctypes.byref(fmt), ctypes.byref(count),
                                        ctypes.byref(after), ctypes.byref(data))
        if status != 0 or not data.value:
            return None
        try:
            if fmt.value == 8:
                return ctypes.string_at(data.value, count.value)
            # Xlib hands 32-bit items to clients as C longs, sign-extended.
            items = ctypes.cast(data.value, ctypes.POINTER(ctypes.c_ulong if fmt.value == 32 else ctypes.c_ushort))
            return [items[i] & 0xFFFFFFFF for i in range(count.value)]
        finally:
            x11.XFree(data)

    def windows(self, name):
        return self.property(self.root, name) or []

    def describe(self, window):
        """(name, class) of a window, as the program set them."""
        name = self.property(window, "WM_NAME") or b""
        hint = (self.property(window, "WM_CLASS") or b"").split(b"\0")
        return name.decode("latin-1"), hint[1].decode("latin-1") if len(hint) > 1 else ""

    def children(self):
        """The root's children, bottom to top."""
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not x11.XQueryTree(self.handle, self.root, ctypes.byref(root), ctypes.byref(parent),
                              ctypes.byref(children), ctypes.byref(count)):
            return []
        found = [children[i] for i in range(count.value)]
        if children:
            x11.XFree(children)
        return found

    def geometry(self, window):
        """(x, y, width, height, viewable) of a child of the root, or None when it is gone."""
        attributes = XWindowAttributes()
        if not x11.XGetWindowAttributes(self.handle, window, ctypes.byref(attributes)):
            return None
        return attributes.x, attributes.y, attributes.width, attributes.height, attributes.map_state == 2

    def shape_extent(self, window):
        """(x, y, width, height) of what shows of a shaped window, within it; None when it has no shape."""
        shaped, clip_shaped = ctypes.c_int(), ctypes.c_int()
        place = [ctypes.c_int() for _ in range(4)]
        clip = [ctypes.c_int() for _ in range(4)]
        if not xext.XShapeQueryExtents(self.handle, window, ctypes.byref(shaped),
                                       *(ctypes.byref(v) for v in place), ctypes.byref(clip_shaped),
                                       *(ctypes.byref(v) for v in clip)):
            return None
        return tuple(v.value for v in place) if shaped.value else None

    def keep_contents(self, window):
        """Asks the server to keep the window's picture while it is covered (backing store): what
        uncovers it then shows its current picture at once, not its background until the program
        has repainted."""
        attributes = XSetWindowAttributes(backing_store=ALWAYS)
        x11.XChangeWindowAttributes(self.handle, window, CW_BACKING_STORE, ctypes.byref(attributes))
        x11.XSync(self.handle, 0)

    def top_level_windows(self):
        """(window, name, class, x, y, width, height, viewable) of the root's children, bottom to top."""
        found = []
        for window in self.children():
            geometry = self.geometry(window)
            if geometry:
                found.append((window, *self.describe(window), *geometry))
        return found


class Watcher(threading.Thread):
    """Records, from its own connection, every value the window manager gives
    the root's client list and active window, and every window it takes in
    (reparents into a frame), each as (seconds, window, name, class)."""

    def __init__(self):
        super().__init__(daemon=True)
        self.display = Display()
        self.listed, self.active, self.framed = [], [], []
        self.stopping = threading.Event()
        self.started_at = time.time()
        self.client_list = self.display.atom("_NET_CLIENT_LIST")
        self.active_window = self.display.atom("_NET_ACTIVE_WINDOW")
        x11.XSelectInput(self.display.handle, self.display.root, ROOT_EVENTS)
        x11.XSync(self.display.handle, 0)

    def run(self):
        event = XEvent()
        while not self.stopping.is_set():
            if not x11.XPending(self.display.handle):
                time.sleep(0.002)
                continue
            x11.XNextEvent(self.display.handle, ctypes.byref(event))
            if event.type == PROPERTY_NOTIFY and event.xproperty.atom == self.client_list:
                self.note(self.listed, self.display.windows("_NET_CLIENT_LIST"))
            elif event.type == PROPERTY_NOTIFY and event.xproperty.atom == self.active_window:
                self.note(self.active, self.display.windows("_NET_ACTIVE_WINDOW"))
            elif event.type == REPARENT_NOTIFY and event.xreparent.parent != self.display.root:
                self.note(self.framed, [event.xreparent.window])

    def note(self, record, windows):
        at = time.time() - self.started_at
        for window in windows:
            if window:
                record.append((at, window, *self.display.describe(window)))

    def stop(self):
        self.stopping.set()
        self.join()
        self.display.close()
