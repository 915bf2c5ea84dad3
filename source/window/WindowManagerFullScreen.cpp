/*
 * Asks an X11 window manager, through the _NET_WM_STATE protocol, to put a window into or out of
 * full screen, and sets a property on a window to give it an event. Each call opens its own
 * display connection, acts on the window behind the peer's native handle, and closes the
 * connection before returning.
 */
#include "WindowManagerFullScreen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace
{
    // Whether the root window names a window manager's check window: the sign
    // that a manager which understands _NET_WM_STATE runs.
    bool windowManagerRuns (Display* display, Window root)
    {
        // Passing True returns None for a missing atom, meaning no manager has registered it on
        // this server.
        const auto check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", True);

        if (check == None)
            return false;

        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;

        const auto status = XGetWindowProperty (display, root, check, 0, 1, False, XA_WINDOW,
                                                &type, &format, &count, &remaining, &data);
        // Only exactly one 32-bit window id counts; any other reply shape means no manager.
        const bool found = status == Success && type == XA_WINDOW && format == 32 && count == 1;

        if (data != nullptr)
            XFree (data);

        return found;
    }
}

bool requestWindowManagerFullScreen (juce::ComponentPeer& peer, bool fullScreen)
{
    // The native handle is the X window id, and 0 means the peer has no window yet.
    const auto window = (Window) (juce::pointer_sized_uint) peer.getNativeHandle();

    if (window == 0)
        return false;

    // A connection of our own, as the framework's display is not ours to use.
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    const auto root = DefaultRootWindow (display);
    const bool managed = windowManagerRuns (display, root);

    if (managed)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom (display, "_NET_WM_STATE", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = fullScreen ? 1 : 0; // add or remove
        event.xclient.data.l[1] = (long) XInternAtom (display, "_NET_WM_STATE_FULLSCREEN", False);
        event.xclient.data.l[2] = 0;
        event.xclient.data.l[3] = 1; // from an application

        // Sent to the root window with the redirect and notify masks, where the manager listens
        // for such requests.
        XSendEvent (display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSync (display, False);
    }

    XCloseDisplay (display);
    // false means no request was sent, so no manager will resize the window.
    return managed;
}

void wakeWindowEvents (juce::ComponentPeer& peer)
{
    const auto window = (Window) (juce::pointer_sized_uint) peer.getNativeHandle();

    if (window == 0)
        return;

    if (auto* display = XOpenDisplay (nullptr))
    {
        // Changing a property makes the server report a PropertyNotify on this window to clients
        // that listen for it.
        const long value = 1;
        XChangeProperty (display, window, XInternAtom (display, "_ZQ_FULL_SCREEN_WAIT", False), XA_CARDINAL, 32,
                         PropModeReplace, reinterpret_cast<const unsigned char*> (&value), 1);
        XSync (display, False);
        XCloseDisplay (display);
    }
}
