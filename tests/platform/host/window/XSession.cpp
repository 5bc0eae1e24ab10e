/*
 * Wraps one Xlib connection to a test's X server. Through it a test finds windows by name, reads
 * their position, size and properties, sets the root's resources, drives the pointer and keyboard
 * through XTest, asks a window to close, and copies a window's pixels into an image. Calls that
 * change something end with `XSync`, so the server has handled them before the test goes on.
 * Server errors are ignored by a process-wide handler. A call on a window that has vanished
 * therefore returns an empty or default result instead of ending the program.
 */
#include "XSession.h"

#include <cairo.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdint>
#include <cstring>
#include <functional>

namespace {

// A window that went away between two requests is an ordinary outcome here (the app quit); Xlib's
// default handler would end the test program.
int ignoreErrors(Display*, XErrorEvent*) {
    // Returning 0 drops the error. The failed request's own return value or output is what callers
    // check.
    return 0;
}

} // namespace

XSession::XSession(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    // The handler is process-wide and covers every Xlib connection in the program, not only this
    // one.
    XSetErrorHandler(ignoreErrors);
    int event, error, major, minor;
    // False when the connection could not be opened or the server lacks XTest.
    hasXTest_ = display_ && XTestQueryExtension(display_, &event, &error, &major, &minor);
}

XSession::~XSession() {
    if (display_)
        XCloseDisplay(display_);
}

int XSession::screenWidth() const {
    // The default screen's size in pixels.
    return DisplayWidth(display_, DefaultScreen(display_));
}

int XSession::screenHeight() const {
    return DisplayHeight(display_, DefaultScreen(display_));
}

void XSession::setResources(const std::string& resources) {
    // Replaces the whole RESOURCE_MANAGER string on the root window. The sync means the new value
    // is on the server before the call returns.
    XChangeProperty(display_, DefaultRootWindow(display_), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()),
                    static_cast<int>(resources.size()));
    XSync(display_, False);
}

std::optional<XSession::Window> XSession::findWindow(const std::string& name) {
    // A depth-first search from the root that returns the first window whose name matches exactly,
    // byte for byte. A missing or non-8-bit property gives `nullopt`, which never equals `name`.
    // The `std::function` lets the lambda call itself.
    std::function<std::optional<Window>(Window)> search = [&](Window window) -> std::optional<Window> {
        // The name may be in either property, in Latin-1 or UTF-8.
        if (property(window, "_NET_WM_NAME") == name || property(window, "WM_NAME") == name)
            return window;
        ::Window root, parent, *children = nullptr;
        unsigned count = 0;
        // A failed tree query, such as for a window that has gone, ends that branch with no match.
        if (!XQueryTree(display_, window, &root, &parent, &children, &count))
            return std::nullopt;
        std::optional<Window> found;
        for (unsigned i = 0; i < count && !found; ++i)
            found = search(children[i]);
        if (children)
            XFree(children);
        return found;
    };
    // Flushes queued requests so the tree reflects them.
    XSync(display_, False);
    return search(DefaultRootWindow(display_));
}

std::optional<XSession::Geometry> XSession::geometry(Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes))
        return std::nullopt;
    Geometry geometry;
    ::Window child;
    // Gives the window's inner origin in root coordinates. The width and height below leave out
    // the border.
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &geometry.x, &geometry.y,
                          &child);
    geometry.width = attributes.width;
    geometry.height = attributes.height;
    // `IsViewable` requires the window and all of its ancestors to be mapped.
    geometry.viewable = attributes.map_state == IsViewable;
    return geometry;
}

XSession::Extents XSession::frameExtents(Window window) {
    Extents extents;
    Atom type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    Atom atom = XInternAtom(display_, "_NET_FRAME_EXTENTS", False);
    // Expects exactly four 32-bit cardinals: left, right, top and bottom. Xlib hands format-32
    // data back as an array of `long`. A window with no such property returns a
    // default-constructed `Extents`.
    if (XGetWindowProperty(display_, window, atom, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                           &remaining, &data) == Success &&
        data && count == 4 && format == 32) {
        auto* values = reinterpret_cast<long*>(data);
        extents = {static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
                   static_cast<int>(values[3])};
    }
    if (data)
        XFree(data);
    return extents;
}

std::optional<std::string> XSession::property(Window window, const std::string& name) {
    Atom type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    std::optional<std::string> value;
    // The length is counted in 32-bit units, so at most 4096 bytes are read and a longer value is
    // cut. Any type with 8-bit format is accepted, which covers both STRING and UTF8_STRING names.
    if (XGetWindowProperty(display_, window, XInternAtom(display_, name.c_str(), False), 0, 1024, False,
                           AnyPropertyType, &type, &format, &count, &remaining, &data) == Success &&
        data && format == 8)
        value = std::string(reinterpret_cast<char*>(data), count);
    if (data)
        XFree(data);
    return value;
}

XSession::Window XSession::rootWindow() const {
    return DefaultRootWindow(display_);
}

bool XSession::hasProperty(Window window, const std::string& name) {
    Atom type = None;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    // One unit is enough to learn the type. An absent property leaves `type` as None, and the
    // call's status is not needed.
    XGetWindowProperty(display_, window, XInternAtom(display_, name.c_str(), False), 0, 1, False,
                       AnyPropertyType, &type, &format, &count, &remaining, &data);
    if (data)
        XFree(data);
    return type != None;
}

bool XSession::hasIcon(Window window) {
    Atom type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    // The icon data begins with its width and height. A positive first value counts as an icon.
    bool has = XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_ICON", False), 0, 2, False,
                                  XA_CARDINAL, &type, &format, &count, &remaining, &data) == Success &&
               data && count == 2 && reinterpret_cast<long*>(data)[0] > 0;
    if (data)
        XFree(data);
    return has;
}

void XSession::click(Window window, int x, int y) {
    // `x`, `y` are relative to the window's inner origin. For a window at (100, 50), a click at
    // (10, 20) lands on root (110, 70). For a window that has gone, nothing is sent.
    auto where = geometry(window);
    if (!where)
        return;
    XTestFakeMotionEvent(display_, DefaultScreen(display_), where->x + x, where->y + y, CurrentTime);
    // Button 1 is pressed and released at once. `CurrentTime` adds no delay between the two.
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
}

void XSession::movePointer(Window window, int x, int y) {
    auto where = geometry(window);
    if (!where)
        return;
    XTestFakeMotionEvent(display_, DefaultScreen(display_), where->x + x, where->y + y, CurrentTime);
    XSync(display_, False);
}

void XSession::pressKey(const std::string& keysym) {
    // Takes a keysym name such as "Escape" or "a", sends a press and then a release, and syncs.
    KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(keysym.c_str()));
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XSync(display_, False);
}

void XSession::resize(Window window, int width, int height) {
    // Also moves the window to (0, 0) in its parent's coordinates.
    XMoveResizeWindow(display_, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display_, False);
}

void XSession::requestClose(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // A WM_DELETE_WINDOW client message, as a window manager sends one. With an empty event mask,
    // `XSendEvent` delivers it to the client that created the window.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
}

CGImageRef XSession::pixels(Window window, int x, int y, int width, int height) {
    // `x` and `y` are in the window's own coordinates.
    XImage* image = XGetImage(display_, window, x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image)
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    auto* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int row = 0; row < height; ++row) {
        auto* out = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(row) * stride);
        for (int column = 0; column < width; ++column) {
            unsigned long pixel = XGetPixel(image, column, row);
            // Each channel is shifted down by its mask's trailing zeros. With 24-bit masks
            // 0xFF0000, 0xFF00 and 0xFF, the pixel 0x336699 becomes red 0x33, green 0x66 and blue
            // 0x99, stored as opaque 0xFF336699.
            std::uint32_t red = (pixel & image->red_mask) >> __builtin_ctzl(image->red_mask);
            std::uint32_t green = (pixel & image->green_mask) >> __builtin_ctzl(image->green_mask);
            std::uint32_t blue = (pixel & image->blue_mask) >> __builtin_ctzl(image->blue_mask);
            out[column] = 0xFF000000u | red << 16 | green << 8 | blue;
        }
    }
    // Cairo must be told that its buffer was written directly before anything reads the surface.
    cairo_surface_mark_dirty(surface);
    XDestroyImage(image);
    return CGImage::createWithSurface(surface);
}
