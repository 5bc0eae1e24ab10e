#pragma once

#include "platform/graphics/CGImage.h"

#include <optional>
#include <string>

typedef struct _XDisplay Display;

// A test's own connection to an X server, doing what a person and a window manager do to a window:
// find it, look at it, click and type into it (XTEST), resize it, ask it to close
// (WM_DELETE_WINDOW), and read its pixels back.
class XSession {
public:
    using Window = unsigned long;

    struct Geometry {
        int x = 0, y = 0; // on the root window
        int width = 0, height = 0;
        bool viewable = false;
    };

    explicit XSession(const std::string& display);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool ok() const { return display_ != nullptr; }
    bool hasXTest() const { return hasXTest_; }
    int screenWidth() const;
    int screenHeight() const;

    // Sets the resource manager string on the root window, as xrdb does (Xft.dpi and the like);
    // programs that connect afterwards read it.
    void setResources(const std::string& resources);

    // The first window named `name` (_NET_WM_NAME or WM_NAME), searched through the whole tree, frames of a
    // window manager included.
    std::optional<Window> findWindow(const std::string& name);
    std::optional<Geometry> geometry(Window window);
    // The window's decorations: how far its manager's frame reaches beyond it on each side.
    struct Extents {
        int left = 0, right = 0, top = 0, bottom = 0;
    };
    Extents frameExtents(Window window);
    Window rootWindow() const;
    // A text property (8-bit), or none.
    std::optional<std::string> property(Window window, const std::string& name);
    bool hasProperty(Window window, const std::string& name);
    bool hasIcon(Window window);

    // A left click at a point of the window (window pixels).
    void click(Window window, int x, int y);
    // The pointer moved to a point of the window, nothing pressed.
    void movePointer(Window window, int x, int y);
    // A key press and release, by keysym name ("t", "1").
    void pressKey(const std::string& keysym);
    // Moves the window to the screen's top left corner at that size, as a person would to make it
    // bigger than it fits where it is.
    void resize(Window window, int width, int height);
    // What a window manager sends when the user closes the window.
    void requestClose(Window window);
    // The window's pixels as opaque ARGB32; none when the server will not give them.
    CGImageRef pixels(Window window, int x, int y, int width, int height);

private:
    Display* display_ = nullptr;
    bool hasXTest_ = false;
};
