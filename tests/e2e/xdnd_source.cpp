// A drag source for the end-to-end test: drags files onto a point of another
// program's window through the XDND protocol, as a file manager does, and
// reports how the window answered.
//
//   zq_xdnd_source <window> <x> <y> accept|refuse [option]... <path>...
//
// It enters the window at (x, y) of its own coordinates, moves by a few
// pixels, and drops when the window accepted (or always, with --drop-anyway:
// a source that ignores a refusal); otherwise it leaves. Exit code 0 when
// every status, and the drop's finish message, said what was expected.
//
//   --drop-anyway         drops even when the window refused
//   --version <n>         announces that protocol version instead of the
//                         highest both sides know
//   --incr <bytes>        hands the list over incrementally (the INCR
//                         protocol), in pieces of that many bytes
//   --lower-bound <n>     with --incr: the size announced, instead of the true one
//   --stall-after <n>     with --incr: sends n pieces, then no more
//   --decoy               with --incr: changes another property of the
//                         receiving window before each piece
//   --pad <bytes>         adds comment lines until the list is that long

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    Display* display = nullptr;
    Window sourceWindow = 0;
    std::string uriList;

    // The incremental hand-over: its settings, and the transfer under way.
    struct Incremental
    {
        size_t pieceSize = 0;
        long lowerBound = -1;
        int stallAfter = -1;
        bool decoy = false;

        Window requestor = 0;
        Atom property = 0;
        size_t sent = 0;
        int pieces = 0;
        bool active = false, ended = false;
    } incremental;

    Atom atom (const char* name) { return XInternAtom (display, name, False); }

    std::string percentEncode (const std::string& path)
    {
        static const char* hex = "0123456789ABCDEF";
        std::string out;

        for (unsigned char c : path)
        {
            if (std::isalnum (c) || std::strchr ("/-._~", c) != nullptr)
                out += (char) c;
            else
            {
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }

        return out;
    }

    long readLongProperty (Window window, Atom property, Atom type)
    {
        Atom actualType = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        long value = -1;

        if (XGetWindowProperty (display, window, property, 0, 1, False, type, &actualType, &format, &count,
                                &remaining, &data) == Success
            && data != nullptr && format == 32 && count == 1)
            value = *reinterpret_cast<long*> (data);

        if (data != nullptr)
            XFree (data);

        return value;
    }

    void send (Window to, Window target, Atom type, long l1, long l2, long l3, long l4)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) sourceWindow;
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        XSendEvent (display, to, False, NoEventMask, &event);
        XFlush (display);
    }

    // Hands the data to whoever asks for the selection.
    void serveSelectionRequest (const XSelectionRequestEvent& request)
    {
        XEvent reply {};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = 0;

        if (request.target == atom ("text/uri-list") && request.property != 0 && incremental.pieceSize > 0)
        {
            // The requestor deletes this property to ask for each piece.
            XSelectInput (display, request.requestor, PropertyChangeMask);
            const long size = incremental.lowerBound >= 0 ? incremental.lowerBound : (long) uriList.size();
            XChangeProperty (display, request.requestor, request.property, atom ("INCR"), 32, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (&size), 1);
            incremental.requestor = request.requestor;
            incremental.property = request.property;
            incremental.sent = 0;
            incremental.pieces = 0;
            incremental.active = true;
            reply.xselection.property = request.property;
        }
        else if (request.target == atom ("text/uri-list") && request.property != 0)
        {
            XChangeProperty (display, request.requestor, request.property, request.target, 8, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (uriList.data()), (int) uriList.size());
            reply.xselection.property = request.property;
        }

        XSendEvent (display, request.requestor, False, NoEventMask, &reply);
        XFlush (display);
    }

    // The requestor took the last piece: the next one, empty at the end.
    void serveNextPiece (const XPropertyEvent& event)
    {
        if (! incremental.active || event.window != incremental.requestor || event.atom != incremental.property
            || event.state != PropertyDelete)
            return;

        if (incremental.ended)
        {
            incremental.active = false;
            std::printf ("xdnd: served %zu bytes by INCR in %d pieces\n", incremental.sent, incremental.pieces);
            return;
        }

        if (incremental.pieces == incremental.stallAfter)
        {
            incremental.active = false;
            std::printf ("xdnd: stalled after %d pieces\n", incremental.pieces);
            return;
        }

        if (incremental.decoy)
            XChangeProperty (display, incremental.requestor, atom ("ZQ_DECOY"), XA_STRING, 8, PropModeReplace,
                             reinterpret_cast<const unsigned char*> ("decoy"), 5);

        const auto size = std::min (incremental.pieceSize, uriList.size() - incremental.sent);
        XChangeProperty (display, incremental.requestor, incremental.property, atom ("text/uri-list"), 8,
                         PropModeReplace, reinterpret_cast<const unsigned char*> (uriList.data() + incremental.sent),
                         (int) size);
        XFlush (display);
        incremental.sent += size;
        incremental.ended = size == 0;
        incremental.pieces += size > 0 ? 1 : 0;
    }

    // Serves selection requests until a client message of the given type
    // comes; false after five seconds without one.
    bool waitFor (Atom type, XClientMessageEvent& message)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (5);

        while (std::chrono::steady_clock::now() < end)
        {
            while (XPending (display) > 0)
            {
                XEvent event {};
                XNextEvent (display, &event);

                if (event.type == SelectionRequest)
                    serveSelectionRequest (event.xselectionrequest);
                else if (event.type == PropertyNotify)
                    serveNextPiece (event.xproperty);
                else if (event.type == ClientMessage && event.xclient.message_type == type)
                {
                    message = event.xclient;
                    return true;
                }
            }

            pollfd fd { ConnectionNumber (display), POLLIN, 0 };
            poll (&fd, 1, 50);
        }

        return false;
    }
}

int main (int argc, char** argv)
{
    if (argc < 6)
    {
        std::fprintf (stderr, "usage: %s <window> <x> <y> accept|refuse [option]... <path>...\n", argv[0]);
        return 2;
    }

    const auto target = (Window) std::strtoul (argv[1], nullptr, 0);
    const int x = std::atoi (argv[2]), y = std::atoi (argv[3]);
    const bool expectAccept = std::string (argv[4]) == "accept";
    int next = 5;
    bool dropAnyway = false;
    long announcedVersion = 0;
    size_t padTo = 0;

    for (; next < argc; ++next)
    {
        const std::string option (argv[next]);

        if (option == "--drop-anyway")
            dropAnyway = true;
        else if (option == "--version" && next + 1 < argc)
            announcedVersion = std::atol (argv[++next]);
        else if (option == "--incr" && next + 1 < argc)
            incremental.pieceSize = (size_t) std::atol (argv[++next]);
        else if (option == "--lower-bound" && next + 1 < argc)
            incremental.lowerBound = std::atol (argv[++next]);
        else if (option == "--stall-after" && next + 1 < argc)
            incremental.stallAfter = std::atoi (argv[++next]);
        else if (option == "--decoy")
            incremental.decoy = true;
        else if (option == "--pad" && next + 1 < argc)
            padTo = (size_t) std::atol (argv[++next]);
        else
            break;
    }

    for (; next < argc; ++next)
        uriList += "file://" + percentEncode (argv[next]) + "\r\n";

    while (uriList.size() < padTo)
        uriList += "# " + std::string (1000, '-') + "\r\n";

    display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "xdnd: no display\n");
        return 1;
    }

    // Each piece must fit in one request, as the protocol is there for.
    if (incremental.pieceSize + 64 > (size_t) XMaxRequestSize (display) * 4)
    {
        std::fprintf (stderr, "xdnd: pieces of %zu bytes do not fit a request\n", incremental.pieceSize);
        return 2;
    }

    const auto root = DefaultRootWindow (display);
    sourceWindow = XCreateSimpleWindow (display, root, 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner (display, atom ("XdndSelection"), sourceWindow, CurrentTime);

    const auto aware = readLongProperty (target, atom ("XdndAware"), XA_ATOM);
    if (aware < 3)
    {
        std::fprintf (stderr, "xdnd: window 0x%lx takes no drops\n", (unsigned long) target);
        return 1;
    }

    // A proxy gets the messages; they still name the window itself.
    auto messagesTo = target;
    const auto proxy = readLongProperty (target, atom ("XdndProxy"), XA_WINDOW);
    if (proxy > 0 && readLongProperty ((Window) proxy, atom ("XdndProxy"), XA_WINDOW) == proxy)
        messagesTo = (Window) proxy;

    const long version = announcedVersion > 0 ? announcedVersion : aware < 5 ? aware : 5;
    std::printf ("xdnd: XDND version %ld, messages to 0x%lx for 0x%lx\n", version, (unsigned long) messagesTo,
                 (unsigned long) target);
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates (display, target, root, x, y, &rootX, &rootY, &child);

    const auto copy = (long) atom ("XdndActionCopy");
    send (messagesTo, target, atom ("XdndEnter"), version << 24, (long) atom ("text/uri-list"), 0, 0);

    bool allAsExpected = true;
    bool accepted = false;

    for (int step = 0; step < 2; ++step)
    {
        send (messagesTo, target, atom ("XdndPosition"), 0, ((rootX + 4 * step) << 16) | (rootY + 4 * step),
              CurrentTime, copy);

        XClientMessageEvent status {};
        if (! waitFor (atom ("XdndStatus"), status))
        {
            std::printf ("xdnd: no status after position %d\n", step);
            return 1;
        }

        accepted = (status.data.l[1] & 1) != 0;
        std::printf ("xdnd: status %s (action %s)\n", accepted ? "accept" : "refuse",
                     status.data.l[4] == copy ? "copy" : status.data.l[4] == 0 ? "none" : "other");
        allAsExpected = allAsExpected && accepted == expectAccept && (Window) status.data.l[0] == target
                     && (status.data.l[4] == copy) == accepted;
    }

    if (accepted || dropAnyway)
    {
        send (messagesTo, target, atom ("XdndDrop"), 0, CurrentTime, 0, 0);

        XClientMessageEvent finished {};
        if (! waitFor (atom ("XdndFinished"), finished))
        {
            std::printf ("xdnd: no finish after the drop\n");
            return 1;
        }

        // Only version 5 says whether the drop was taken.
        const bool taken = (finished.data.l[1] & 1) != 0;
        std::printf ("xdnd: drop finished%s\n", version < 5 ? "" : taken ? ", taken" : ", refused");
        if (version >= 5)
            allAsExpected = allAsExpected && taken == expectAccept;
    }
    else
    {
        send (messagesTo, target, atom ("XdndLeave"), 0, 0, 0, 0);
    }

    if (incremental.active)
        std::printf ("xdnd: INCR left unfinished after %d pieces, %zu bytes\n", incremental.pieces, incremental.sent);

    XDestroyWindow (display, sourceWindow);
    XCloseDisplay (display);
    return allAsExpected ? 0 : 1;
}
