#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Asks the window manager, when one that follows the desktop conventions runs
// on the window's X display, to show the window full screen or to give it back
// its earlier frame. Returns false, having asked nothing, when none runs; the
// caller then covers the screen itself. Returns once the X server has passed
// the request on, so that a later move of the window reaches the manager after it.
bool requestWindowManagerFullScreen (juce::ComponentPeer& peer, bool fullScreen);

// Touches a property of the window from a connection of our own, so that the
// framework's connection has an event to read: it reads what it had queued
// already with it, such as the manager's move, which it may otherwise leave
// unread until the next input.
void wakeWindowEvents (juce::ComponentPeer& peer);
