#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// Takes file drops from other X11 programs for one top-level window, in place
// of the framework's own handling. That one tells every drag source that the
// drop is welcome, whatever the target says, and after a drop that no
// component took it drops every later one that lands on the same component.
//
// The window's XdndProxy property sends the drag messages to a hidden window
// of a connection of this class's own, which asks `target` and answers the
// source truthfully. A file list too large for one request is taken in
// pieces, up to 16 MiB; a source that stops sending for a few seconds is
// refused. Without an X display it does nothing.
class XdndDropTarget : private juce::ComponentMovementWatcher
{
public:
    // `target` is asked and told about drags over the window that holds
    // `component`, in `component`'s coordinates; both outlive this object.
    XdndDropTarget (juce::Component& component, juce::FileDragAndDropTarget& target);
    ~XdndDropTarget() override;

    // Parses a text/uri-list: the local paths of its file URIs, in order.
    static juce::StringArray parseUriList (const juce::MemoryBlock& data);

private:
    // Follows the component to each new native window.
    void componentPeerChanged() override;
    void componentMovedOrResized (bool, bool) override {}
    void componentVisibilityChanged() override {}
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    struct Connection;

    juce::Component& component;
    juce::FileDragAndDropTarget& target;
    std::unique_ptr<Connection> connection;

    JUCE_DECLARE_NON_COPYABLE (XdndDropTarget)
};
