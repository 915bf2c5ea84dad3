#include "XdndDropTarget.h"

#include <algorithm>
#include <utility>

// Last: Xlib defines macros (None, Bool, Status...) that the framework's
// headers must not see.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace
{
    constexpr long ourXdndVersion = 5;

    // A uri-list larger than this is not read: no drag carries so many paths.
    constexpr size_t maxUriListBytes = 16 * 1024 * 1024;

    // A source that sends nothing for this long is given up on, so that the
    // drag ends instead of waiting for ever.
    constexpr int stalledTransferMs = 3000;

    int hexValue (juce::juce_wchar c)
    {
        if (c >= '0' && c <= '9') return (int) (c - '0');
        if (c >= 'a' && c <= 'f') return (int) (c - 'a') + 10;
        if (c >= 'A' && c <= 'F') return (int) (c - 'A') + 10;
        return -1;
    }

    // "%2F" and the like become their bytes; a "+" stays a "+". Empty when
    // the text encodes a NUL.
    juce::String percentDecode (const juce::String& text)
    {
        juce::MemoryOutputStream bytes;
        const auto raw = text.toStdString();

        for (size_t i = 0; i < raw.size(); ++i)
        {
            if (raw[i] == '%' && i + 2 < raw.size())
            {
                const auto high = hexValue ((juce::juce_wchar) raw[i + 1]);
                const auto low = hexValue ((juce::juce_wchar) raw[i + 2]);

                // A NUL would cut the name short and name another file.
                if (high == 0 && low == 0)
                    return {};

                if (high >= 0 && low >= 0)
                {
                    bytes.writeByte ((char) (high * 16 + low));
                    i += 2;
                    continue;
                }
            }

            bytes.writeByte (raw[i]);
        }

        return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getDataSize());
    }
}

juce::StringArray XdndDropTarget::parseUriList (const juce::MemoryBlock& data)
{
    // Split on the bytes: a line holding a NUL byte would be read only up to
    // it and could name another file, so such a line is dropped whole.
    juce::StringArray lines;
    const auto* bytes = static_cast<const char*> (data.getData());
    const auto* const end = bytes + data.getSize();

    while (bytes < end)
    {
        const auto* lineEnd = std::find (bytes, end, '\n');

        if (std::find (bytes, lineEnd, '\0') == lineEnd)
            lines.add (juce::String::fromUTF8 (bytes, (int) (lineEnd - bytes)));

        bytes = lineEnd == end ? end : lineEnd + 1;
    }

    juce::StringArray paths;

    for (auto line : lines)
    {
        line = line.trim();

        if (line.isEmpty() || line.startsWithChar ('#') || ! line.startsWithIgnoreCase ("file://"))
            continue;

        // file:///path, or file://host/path naming this machine.
        auto rest = line.substring (7);
        const auto host = rest.upToFirstOccurrenceOf ("/", false, false);

        if (host.isNotEmpty() && ! host.equalsIgnoreCase ("localhost")
            && ! host.equalsIgnoreCase (juce::SystemStats::getComputerName()))
            continue;

        const auto path = percentDecode (rest.fromFirstOccurrenceOf ("/", true, false));

        if (path.startsWithChar ('/'))
            paths.add (path);
    }

    return paths;
}

//==============================================================================
struct XdndDropTarget::Connection : private juce::Timer
{
    Connection (juce::Component& c, juce::FileDragAndDropTarget& t, Display* d)
        : component (&c), target (t), display (d)
    {
        auto atom = [this] (const char* name) { return XInternAtom (display, name, False); };
        xdndAware = atom ("XdndAware");
        xdndProxy = atom ("XdndProxy");
        xdndEnter = atom ("XdndEnter");
        xdndPosition = atom ("XdndPosition");
        xdndStatus = atom ("XdndStatus");
        xdndLeave = atom ("XdndLeave");
        xdndDrop = atom ("XdndDrop");
        xdndFinished = atom ("XdndFinished");
        xdndSelection = atom ("XdndSelection");
        xdndTypeList = atom ("XdndTypeList");
        xdndActionCopy = atom ("XdndActionCopy");
        uriList = atom ("text/uri-list");
        incr = atom ("INCR");
        dataProperties[0] = atom ("ZQ_XDND_DATA");
        dataProperties[1] = atom ("ZQ_XDND_DATA_2");
        dataProperty = dataProperties[0];

        XSetWindowAttributes attributes {};
        attributes.override_redirect = True;
        proxyWindow = XCreateWindow (display, DefaultRootWindow (display), -10, -10, 1, 1, 0, 0,
                                     InputOnly, nullptr, CWOverrideRedirect, &attributes);

        // Large data comes in pieces, each announced by a property change.
        XSelectInput (display, proxyWindow, PropertyChangeMask);

        // The proxy names itself, as the protocol asks of a proxy.
        setWindowProperty (proxyWindow, xdndProxy, XA_WINDOW, (long) proxyWindow);
        setWindowProperty (proxyWindow, xdndAware, XA_ATOM, ourXdndVersion);
        XFlush (display);

        juce::LinuxEventLoop::registerFdCallback (ConnectionNumber (display), [this] (int) { processEvents(); });
    }

    ~Connection()
    {
        juce::LinuxEventLoop::unregisterFdCallback (ConnectionNumber (display));
        detach();
        XDestroyWindow (display, proxyWindow);
        XCloseDisplay (display);
    }

    void setWindowProperty (Window window, Atom property, Atom type, long value)
    {
        XChangeProperty (display, window, property, type, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (&value), 1);
    }

    void attach (Window window)
    {
        if (window == attachedWindow)
            return;

        detach();
        attachedWindow = window;

        if (attachedWindow == 0)
            return;

        setWindowProperty (attachedWindow, xdndAware, XA_ATOM, ourXdndVersion);
        setWindowProperty (attachedWindow, xdndProxy, XA_WINDOW, (long) proxyWindow);
        XSync (display, False);
        processEvents();
    }

    // The window may already be gone; the error that causes is ignored by the
    // framework's error handler, which serves every connection of the process.
    void detach()
    {
        if (attachedWindow == 0)
            return;

        XDeleteProperty (display, attachedWindow, xdndProxy);
        XSync (display, False);
        attachedWindow = 0;
        resetDrag();
    }

    //==========================================================================
    void processEvents()
    {
        while (XPending (display) > 0)
        {
            XEvent event {};
            XNextEvent (display, &event);

            if (event.type == ClientMessage && event.xclient.format == 32)
                handleClientMessage (event.xclient);
            else if (event.type == SelectionNotify && event.xselection.requestor == proxyWindow)
                handleSelection (event.xselection);
            else if (event.type == PropertyNotify)
                handlePropertyChange (event.xproperty);
        }
    }

    void handleClientMessage (const XClientMessageEvent& message)
    {
        const auto source = (Window) message.data.l[0];

        if (message.message_type == xdndEnter)
        {
            resetDrag();
            const auto version = (long) (((unsigned long) message.data.l[1]) >> 24);

            if (version < 3 || attachedWindow == 0)
                return;

            drag.source = source;
            drag.version = juce::jmin (version, ourXdndVersion);
            drag.offersUriList = sourceOffersUriList (message);
            return;
        }

        if (drag.source == 0 || source != drag.source)
        {
            // A drag whose start was refused or missed still gets its answers,
            // so that its source need not wait for them to time out.
            if (attachedWindow != 0 && source != 0
                && (message.message_type == xdndPosition || message.message_type == xdndDrop))
                sendRefusal (source, message.message_type == xdndDrop ? xdndFinished : xdndStatus);

            return;
        }

        if (message.message_type == xdndPosition)
        {
            drag.rootPosition = { (int) ((message.data.l[2] >> 16) & 0xffff), (int) (message.data.l[2] & 0xffff) };
            drag.statusWanted = true;

            if (drag.offersUriList && drag.data == DataState::none)
                requestData ((Time) message.data.l[3]);

            if (! awaitingData())
                sendStatus();
        }
        else if (message.message_type == xdndLeave)
        {
            resetDrag();
        }
        else if (message.message_type == xdndDrop)
        {
            drag.dropped = true;

            if (! awaitingData())
                finishDrop();
        }
    }

    bool sourceOffersUriList (const XClientMessageEvent& message)
    {
        if ((message.data.l[1] & 1) == 0)
            return (Atom) message.data.l[2] == uriList || (Atom) message.data.l[3] == uriList
                || (Atom) message.data.l[4] == uriList;

        // More than three types: the list is a property of the source window.
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        bool found = false;

        if (XGetWindowProperty (display, drag.source, xdndTypeList, 0, 1024, False, XA_ATOM, &type, &format,
                                &count, &remaining, &data) == Success
            && type == XA_ATOM && format == 32 && data != nullptr)
        {
            const auto* atoms = reinterpret_cast<const Atom*> (data);

            for (unsigned long i = 0; i < count && ! found; ++i)
                found = atoms[i] == uriList;
        }

        if (data != nullptr)
            XFree (data);

        return found;
    }

    void requestData (Time time)
    {
        XDeleteProperty (display, proxyWindow, dataProperty);
        XConvertSelection (display, xdndSelection, uriList, dataProperty, proxyWindow, time);
        XFlush (display);
        drag.data = DataState::requested;
        startTimer (stalledTransferMs);
    }

    void handleSelection (const XSelectionEvent& event)
    {
        // An answer naming the other property is for a request given up on.
        if (drag.source == 0 || drag.data != DataState::requested
            || (event.property != 0 && event.property != dataProperty))
            return;

        juce::MemoryBlock bytes;

        if (event.property != 0 && event.target == uriList)
        {
            if (startIncrementalTransfer())
                return;

            if (! appendDataProperty (bytes))
                bytes.reset();
        }

        XDeleteProperty (display, proxyWindow, dataProperty);
        receive (bytes);
    }

    // A source with more data than one request can carry answers with an
    // INCR property, whose value is a lower bound on the size, and then
    // writes the data piece by piece, each time the previous piece has been
    // deleted, ending with an empty one.
    bool startIncrementalTransfer()
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        long lowerBound = -1;

        if (XGetWindowProperty (display, proxyWindow, dataProperty, 0, 1, False, AnyPropertyType, &type, &format,
                                &count, &remaining, &data) == Success
            && type == incr && format == 32 && count == 1 && data != nullptr)
            lowerBound = *reinterpret_cast<const long*> (data);

        if (data != nullptr)
            XFree (data);

        if (type != incr)
            return false;

        if (lowerBound < 0 || (unsigned long) lowerBound > maxUriListBytes)
        {
            // Left undeleted: that stops the source from sending.
            abandonTransfer();
            return true;
        }

        drag.data = DataState::incremental;
        drag.bytes.reset();
        XDeleteProperty (display, proxyWindow, dataProperty);
        XFlush (display);
        startTimer (stalledTransferMs);
        return true;
    }

    void handlePropertyChange (const XPropertyEvent& event)
    {
        if (event.window != proxyWindow || event.atom != dataProperty || event.state != PropertyNewValue
            || drag.data != DataState::incremental)
            return;

        const auto before = drag.bytes.getSize();

        if (! appendDataProperty (drag.bytes))
        {
            abandonTransfer();
            return;
        }

        XDeleteProperty (display, proxyWindow, dataProperty);
        XFlush (display);

        if (drag.bytes.getSize() == before)
            receive (std::exchange (drag.bytes, {}));
        else
            startTimer (stalledTransferMs);
    }

    bool awaitingData() const
    {
        return drag.data == DataState::requested || drag.data == DataState::incremental;
    }

    // The source of a transfer given up on may still write to the property
    // it was given, so the next transfer uses the other one.
    void leaveTransfer()
    {
        stopTimer();

        if (awaitingData())
            dataProperty = dataProperty == dataProperties[0] ? dataProperties[1] : dataProperties[0];
    }

    // A transfer that stalled, broke the size bound or went wrong: the drag
    // is refused.
    void abandonTransfer()
    {
        leaveTransfer();
        drag.bytes.reset();
        receive ({});
    }

    void timerCallback() override
    {
        if (drag.source != 0 && awaitingData())
            abandonTransfer();
        else
            stopTimer();
    }

    void receive (const juce::MemoryBlock& bytes)
    {
        stopTimer();
        drag.files = parseUriList (bytes);
        drag.data = DataState::received;
        drag.accepted = ! drag.files.isEmpty() && target.isInterestedInFileDrag (drag.files);

        if (drag.dropped)
            finishDrop();
        else if (drag.statusWanted)
            sendStatus();
    }

    // Appends the data property's 8-bit data whole; false when it is of
    // another format, missing, or would take `bytes` past the size bound.
    bool appendDataProperty (juce::MemoryBlock& bytes)
    {
        const auto start = bytes.getSize();

        for (;;)
        {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, remaining = 0;
            unsigned char* data = nullptr;
            const auto offset = (long) ((bytes.getSize() - start) / 4);

            const auto status = XGetWindowProperty (display, proxyWindow, dataProperty, offset, 65536, False,
                                                    AnyPropertyType, &type, &format, &count, &remaining, &data);
            const bool ok = status == Success && data != nullptr && format == 8
                         && bytes.getSize() + count + remaining <= maxUriListBytes;

            if (ok)
                bytes.append (data, count);

            if (data != nullptr)
                XFree (data);

            if (! ok || remaining == 0)
                return ok;

            // Reads go on from a multiple of four bytes only.
            if ((bytes.getSize() - start) % 4 != 0)
                return false;
        }
    }

    // Whether the window takes the drop now: a modal dialog in front of it
    // takes the user's input instead.
    bool acceptsNow() const
    {
        return drag.accepted && component != nullptr && ! component->isCurrentlyBlockedByAnotherModalComponent();
    }

    void sendRefusal (Window source, Atom type)
    {
        const auto current = std::exchange (drag.source, source);
        sendToSource (type, 0, 0);
        drag.source = current;
    }

    void sendToSource (Atom type, long l1, long l4)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.display = display;
        event.xclient.window = drag.source;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) attachedWindow;
        event.xclient.data.l[1] = l1;

        if (type == xdndFinished)
            event.xclient.data.l[2] = l4;
        else
            event.xclient.data.l[4] = l4;

        XSendEvent (display, drag.source, False, NoEventMask, &event);
        XFlush (display);
    }

    // An empty rectangle: a status for every position the pointer takes.
    void sendStatus()
    {
        drag.statusWanted = false;
        const bool accept = acceptsNow();
        sendToSource (xdndStatus, accept ? 1 : 0, accept ? (long) xdndActionCopy : 0);
    }

    void finishDrop()
    {
        const bool accept = acceptsNow();
        const auto files = drag.files;
        const auto position = component != nullptr ? component->getLocalPoint (nullptr, logicalPosition())
                                                   : juce::Point<int>();

        // Version 5 reports whether the drop was taken; older sources ignore it.
        sendToSource (xdndFinished, accept && drag.version >= 5 ? 1 : 0,
                      accept && drag.version >= 5 ? (long) xdndActionCopy : 0);
        resetDrag();

        if (! accept)
            return;

        // Posted, as the framework does: whatever the drop starts runs after
        // the source has been told.
        juce::MessageManager::callAsync ([safeComponent = component, &dropTarget = target, files, position]
        {
            if (safeComponent != nullptr)
                dropTarget.filesDropped (files, position.x, position.y);
        });
    }

    juce::Point<int> logicalPosition() const
    {
        return juce::Desktop::getInstance().getDisplays().physicalToLogical (drag.rootPosition);
    }

    void resetDrag()
    {
        leaveTransfer();
        drag = {};
    }

    //==========================================================================
    enum class DataState { none, requested, incremental, received };

    struct Drag
    {
        Window source = 0;
        long version = 0;
        bool offersUriList = false;
        DataState data = DataState::none;
        juce::MemoryBlock bytes;
        juce::StringArray files;
        bool accepted = false, statusWanted = false, dropped = false;
        juce::Point<int> rootPosition;
    };

    juce::Component::SafePointer<juce::Component> component;
    juce::FileDragAndDropTarget& target;
    Display* const display;
    Window proxyWindow = 0, attachedWindow = 0;
    Drag drag;

    Atom xdndAware, xdndProxy, xdndEnter, xdndPosition, xdndStatus, xdndLeave, xdndDrop, xdndFinished,
         xdndSelection, xdndTypeList, xdndActionCopy, uriList, incr, dataProperties[2], dataProperty;
};

//==============================================================================
XdndDropTarget::XdndDropTarget (juce::Component& componentToWatch, juce::FileDragAndDropTarget& dropTarget)
    : juce::ComponentMovementWatcher (&componentToWatch),
      component (componentToWatch),
      target (dropTarget)
{
    componentPeerChanged();
}

XdndDropTarget::~XdndDropTarget() = default;

void XdndDropTarget::componentPeerChanged()
{
    auto* peer = component.getPeer();

    // The connection is opened with the first native window: tests and
    // windowless runs never touch the display.
    if (connection == nullptr && peer != nullptr)
        if (auto* display = XOpenDisplay (nullptr))
            connection = std::make_unique<Connection> (component, target, display);

    if (connection != nullptr)
        connection->attach (peer != nullptr ? (Window) (juce::pointer_sized_uint) peer->getNativeHandle() : 0);
}
