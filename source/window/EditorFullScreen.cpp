// The editor's full-screen button: the window covers the screen, the views
// take the room, and the next click gives the window back its size and place.

#include "PluginEditor.h"
#include "WindowManagerFullScreen.h"

#include <algorithm>

void ZorvaQuellitAudioProcessorEditor::toggleFullScreen()
{
    auto* window = findParentComponentOfClass<juce::DocumentWindow>();

    if (window == nullptr)
        return;

    // A window of its own on the screen covers the whole display without its
    // title bar (the desktop's kiosk mode) and gets its size and place back
    // afterwards. The framework's own full-screen state on X11 is lost by the
    // window's next change of size, which the editor's limits cause at once.
    auto& desktop = juce::Desktop::getInstance();
    auto* peer = window->getPeer();
    const bool onScreen = window->isOnDesktop() && peer != nullptr;

    if (! onScreen)
    {
        if (! window->isFullScreen())
            liftSizeLimitsTo (window->getParentComponent() != nullptr ? window->getParentComponent()->getLocalBounds()
                                                                      : window->getBounds());
        window->setFullScreen (! window->isFullScreen());
        return;
    }

    if (desktop.getKioskModeComponent() == window || ticksWaitingForWindowManager >= 0)
    {
        // Kiosk mode first. Without a window manager it gives the window its
        // bounds back; with one the window still has the screen's bounds, so
        // no move of ours reaches the manager, which then puts back the frame
        // it had before.
        ticksWaitingForWindowManager = -1;
        desktop.setKioskModeComponent (nullptr);
        showTitleBarAsKioskModeSays (*window);
        requestWindowManagerFullScreen (*peer, false);
        settleFullScreen();
        return;
    }

    if (const auto* display = desktop.getDisplays().getDisplayForRect (window->getScreenBounds()))
        liftSizeLimitsTo (display->totalArea);

    // A window manager is asked first; it moves the window itself, and the
    // title bar goes once the window covers the screen, without a move of
    // ours that the manager would take as the place to return to.
    if (requestWindowManagerFullScreen (*peer, true))
        ticksWaitingForWindowManager = 0;
    else
        desktop.setKioskModeComponent (window, false);
}

void ZorvaQuellitAudioProcessorEditor::showTitleBarAsKioskModeSays (juce::DocumentWindow& window)
{
    // Kiosk mode hides the title bar and the borders at the window's next
    // layout, which a change of bounds brings; the bounds may not change.
    window.resized();
    window.repaint();
}

void ZorvaQuellitAudioProcessorEditor::liftSizeLimitsTo (juce::Rectangle<int> screen)
{
    // The views take whatever room the screen gives beyond the usual maximum.
    setResizeLimits (minimumWidth, minimumHeight,
                     std::max (maximumWidth, screen.getWidth()), std::max (maximumHeight, screen.getHeight()));
    sizeLimitsLifted = true;
}

void ZorvaQuellitAudioProcessorEditor::settleFullScreen()
{
    auto* window = findParentComponentOfClass<juce::DocumentWindow>();
    auto& desktop = juce::Desktop::getInstance();

    if (ticksWaitingForWindowManager >= 0 && window != nullptr)
    {
        const auto* display = desktop.getDisplays().getDisplayForRect (window->getScreenBounds());

        // About a second, then without the manager's help.
        if ((display != nullptr && window->getBounds() == display->totalArea) || ++ticksWaitingForWindowManager > 60)
        {
            ticksWaitingForWindowManager = -1;
            desktop.setKioskModeComponent (window, false);
            showTitleBarAsKioskModeSays (*window);
        }
        else if (auto* peer = window->getPeer())
        {
            wakeWindowEvents (*peer);
        }

        return;
    }

    // The usual limits come back once the window is back within them, so that
    // they do not shrink it while a window manager is still restoring it.
    if (sizeLimitsLifted && (window == nullptr || (desktop.getKioskModeComponent() != window && ! window->isFullScreen()))
        && getWidth() <= maximumWidth && getHeight() <= maximumHeight)
    {
        setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
        sizeLimitsLifted = false;
    }
}
