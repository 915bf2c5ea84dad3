/*
 * Pins the editor's layout: exact child bounds at default, minimum and maximum sizes with the
 * import panel expanded and collapsed, the resize limits and corner resizer, switching between one
 * view and all three, and a sweep over many sizes, panel states and modes. The sweep checks that
 * visible children stay non-empty, inside the editor and apart, and that their texts fit. Tests
 * drive the editor directly through buttonClicked, comboBoxChanged and setSize, except one that
 * goes through the combo box's own notification. The textFits helpers estimate text room from the
 * look-and-feel's font and indents.
 */
#include "EditorTestSupport.h"

using editortest::boundsAre;
using editortest::EditorFixture;

namespace
{
    // One expected row: a label for the failure message, the child to check and its expected x, y,
    // width and height.
    struct Expected
    {
        const char* name;
        const juce::Component* component;
        int x, y, w, h;
    };

    using E = ZorvaQuellitAudioProcessorEditor;

    // The editor argument is not used; each row already points at its child, and its name tags any
    // failed row.
    void expectAll (E&, std::initializer_list<Expected> rows)
    {
        for (const auto& row : rows)
            EXPECT_TRUE (boundsAre (*row.component, row.x, row.y, row.w, row.h)) << row.name;
    }

    // Expands to the member's name as a string and its address, so it only works where the editor
    // is in scope as e.
    #define ZQ_CHILD(name) #name, &e.name

    // Clicking the toggle flips the panel state, so this must start from the expanded state; the
    // assertion stops only this helper.
    void collapse (E& editor)
    {
        editor.buttonClicked (&editor.importPanelToggleButton);
        ASSERT_TRUE (editor.importPanelHidden);
    }

    // The import group and the six controls inside it, all of which the toggle shows and hides
    // together.
    void expectPanelVisible (E& editor, bool visible)
    {
        for (juce::Component* c : { (juce::Component*) &editor.importGroup, (juce::Component*) &editor.importButton,
                                    (juce::Component*) &editor.clearButton, (juce::Component*) &editor.dawSyncButton,
                                    (juce::Component*) &editor.playButton, (juce::Component*) &editor.positionSlider,
                                    (juce::Component*) &editor.statusLabel })
            EXPECT_EQ (c->isVisible(), visible);
    }
}

TEST (EditorLayout, DefaultSizeExpandedAndCollapsed)
{
    EditorFixture f;
    auto& e = *f.editor;
    ASSERT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 950, 800));

    // The header does not move when the panel collapses, so the same rows are checked again after
    // collapsing.
    const std::initializer_list<Expected> header = {
        Expected { ZQ_CHILD (fullScreenButton),  909, 4, 26, 35 },
        Expected { ZQ_CHILD (themeButton),       875, 4, 26, 35 },
        Expected { ZQ_CHILD (titleLabel),         49, 15, 266, 35 },
        Expected { ZQ_CHILD (playlistPanel),      15, 50, 250, 735 },
    };

    expectAll (e, header);
    // The views split the height from 52 down to the control rows at 682, 630 px, into slots of
    // 210, each view 4 px shorter, so 206. The decibel slider ends 12 px above those rows, at 670.
    // The group takes the width left of the 276 px column, 950 - 575 = 375.
    expectAll (e, {
        { ZQ_CHILD (importPanelToggleButton), 657, 682, 276, 21 },
        { ZQ_CHILD (logScaleButton),          657, 707, 86, 21 },
        { ZQ_CHILD (viewModeSelector),        747, 707, 186, 21 },
        { ZQ_CHILD (frequencyRangeLabel),     657, 732, 276, 16 },
        { ZQ_CHILD (frequencyRangeSlider),    657, 752, 276, 31 },
        { ZQ_CHILD (importGroup),             280, 680, 375, 105 },
        { ZQ_CHILD (importButton),            290, 700, 110, 25 },
        { ZQ_CHILD (clearButton),             405, 700, 85, 25 },
        { ZQ_CHILD (dawSyncButton),           495, 700, 120, 25 },
        // The status line has the group's whole width under the transport.
        { ZQ_CHILD (statusLabel),             290, 755, 355, 20 },
        { ZQ_CHILD (playButton),              290, 725, 70, 30 },
        { ZQ_CHILD (positionSlider),          362, 727, 281, 26 },
        { ZQ_CHILD (decibelRangeSlider),      900, 60, 35, 610 },
        { ZQ_CHILD (oscilloscope),            280, 52, 620, 206 },
        { ZQ_CHILD (spectrum),                280, 262, 620, 206 },
        { ZQ_CHILD (waterfall),               280, 472, 620, 206 },
    });
    expectPanelVisible (e, true);

    collapse (e);
    expectAll (e, header);
    // Collapsed, the views reach down to 717: 665 px gives slots of 221 with 2 left over, so views
    // of 217, 217 and 219.
    expectAll (e, {
        // Too narrow for one row that leaves the range slider room: two rows,
        // the toggle's slot wide enough for its longer text.
        { ZQ_CHILD (importPanelToggleButton), 282, 717, 166, 31 },
        { ZQ_CHILD (viewModeSelector),        452, 717, 481, 31 },
        { ZQ_CHILD (logScaleButton),          282, 752, 86, 31 },
        { ZQ_CHILD (frequencyRangeLabel),     372, 752, 136, 31 },
        { ZQ_CHILD (frequencyRangeSlider),    512, 752, 421, 31 },
        { ZQ_CHILD (decibelRangeSlider),      900, 60, 35, 645 },
        // 665 does not divide by 3: the waterfall takes the remainder.
        { ZQ_CHILD (oscilloscope),            280, 52, 620, 217 },
        { ZQ_CHILD (spectrum),                280, 273, 620, 217 },
        { ZQ_CHILD (waterfall),               280, 494, 620, 219 },
        // Hidden where they were.
        { ZQ_CHILD (importGroup),             280, 680, 375, 105 },
        { ZQ_CHILD (positionSlider),          362, 727, 281, 26 },
    });
    expectPanelVisible (e, false);
    // The toggle's text changes with its state, and that state is what the next click reverses.
    EXPECT_EQ (e.importPanelToggleButton.getButtonText(), editortest::glyph (0x25bc) + " Show Import Panel");

    // Expanding again restores text, visibility and places.
    e.buttonClicked (&e.importPanelToggleButton);
    EXPECT_FALSE (e.importPanelHidden);
    EXPECT_EQ (e.importPanelToggleButton.getButtonText(), editortest::glyph (0x25b2) + " Hide Import Panel");
    expectPanelVisible (e, true);
    expectAll (e, {
        { ZQ_CHILD (playButton),     290, 725, 70, 30 },
        { ZQ_CHILD (statusLabel),    290, 755, 355, 20 },
        { ZQ_CHILD (waterfall),      280, 472, 620, 206 },
    });
}

TEST (EditorLayout, MinimumSizeWrapsThePanelControlsOntoRows)
{
    EditorFixture f;
    auto& e = *f.editor;
    // At 650 by 500 the views end above rows starting at 307: 255 px, slots of 85, views of 81.
    e.setSize (650, 500);

    const std::initializer_list<Expected> header = {
        Expected { ZQ_CHILD (fullScreenButton),  609, 4, 26, 35 },
        Expected { ZQ_CHILD (themeButton),       575, 4, 26, 35 },
        Expected { ZQ_CHILD (titleLabel),         49, 15, 266, 35 },
        Expected { ZQ_CHILD (playlistPanel),      15, 50, 250, 435 },
    };

    // Too narrow for the column beside the group: rows of controls over the
    // group, which gets the whole width; the range slider has a row of its own.
    expectAll (e, header);
    // The group spans 280 to 635, the whole width less the right margin. The status line is 20 and
    // the position slider 94 narrower than the group, as at every size.
    expectAll (e, {
        { ZQ_CHILD (importPanelToggleButton), 282, 307, 166, 21 },
        { ZQ_CHILD (viewModeSelector),        452, 307, 181, 21 },
        { ZQ_CHILD (logScaleButton),          282, 332, 86, 21 },
        { ZQ_CHILD (frequencyRangeLabel),     372, 332, 136, 21 },
        { ZQ_CHILD (frequencyRangeSlider),    282, 357, 351, 21 },
        { ZQ_CHILD (importGroup),             280, 380, 355, 105 },
        { ZQ_CHILD (importButton),            290, 400, 110, 25 },
        { ZQ_CHILD (clearButton),             405, 400, 85, 25 },
        { ZQ_CHILD (dawSyncButton),           495, 400, 120, 25 },
        { ZQ_CHILD (playButton),              290, 425, 70, 30 },
        { ZQ_CHILD (positionSlider),          362, 427, 261, 26 },
        { ZQ_CHILD (statusLabel),             290, 455, 335, 20 },
        { ZQ_CHILD (decibelRangeSlider),      600, 60, 35, 235 },
        { ZQ_CHILD (oscilloscope),            280, 52, 320, 81 },
        { ZQ_CHILD (spectrum),                280, 137, 320, 81 },
        { ZQ_CHILD (waterfall),               280, 222, 320, 81 },
    });
    expectPanelVisible (e, true);

    // Collapsed, the bar wraps the same way.
    collapse (e);
    expectAll (e, header);
    // Collapsed, the rows start at 382: 330 px, slots of 110, views of 106.
    expectAll (e, {
        { ZQ_CHILD (importPanelToggleButton), 282, 382, 166, 31 },
        { ZQ_CHILD (viewModeSelector),        452, 382, 181, 31 },
        { ZQ_CHILD (logScaleButton),          282, 417, 86, 31 },
        { ZQ_CHILD (frequencyRangeLabel),     372, 417, 136, 31 },
        { ZQ_CHILD (frequencyRangeSlider),    282, 452, 351, 31 },
        { ZQ_CHILD (decibelRangeSlider),      600, 60, 35, 310 },
        { ZQ_CHILD (oscilloscope),            280, 52, 320, 106 },
        { ZQ_CHILD (spectrum),                280, 162, 320, 106 },
        { ZQ_CHILD (waterfall),               280, 272, 320, 106 },
    });
    expectPanelVisible (e, false);
}

TEST (EditorLayout, MaximumSizeWidensTheGroupAndKeepsTheButtonSlots)
{
    EditorFixture f;
    auto& e = *f.editor;
    // At 1600 wide the group is 1600 - 575 = 1025, and the status line and position slider grow
    // with it by the same 20 and 94 px offsets. The four buttons keep their fixed widths.
    e.setSize (1600, 1200);

    EXPECT_EQ (e.importGroup.getWidth(), 1025);
    EXPECT_EQ (e.statusLabel.getWidth(), 1005);
    EXPECT_EQ (e.positionSlider.getWidth(), 931);
    EXPECT_EQ (e.importButton.getWidth(), 110);
    EXPECT_EQ (e.clearButton.getWidth(), 85);
    EXPECT_EQ (e.dawSyncButton.getWidth(), 120);
    EXPECT_EQ (e.playButton.getWidth(), 70);

    // The glyph buttons always reach from y 4 to 39, into the top margin.
    for (auto* button : { &e.fullScreenButton, &e.themeButton })
    {
        // Each glyph button keeps its fixed 35 px height starting at y 4, whatever the width,
        // while its x follows the right edge.
        EXPECT_EQ (button->getY(), 4);
        EXPECT_EQ (button->getBottom(), 39);
    }
}

TEST (EditorLayout, ResizeLimitsAndTheCornerResizer)
{
    EditorFixture f;
    auto& e = *f.editor;

    // The constrainer's limits are those the layout tests use: 650 by 500 up to 1600 by 1200.
    EXPECT_TRUE (e.isResizable());
    auto* constrainer = e.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 650);
    EXPECT_EQ (constrainer->getMinimumHeight(), 500);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1600);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1200);

    // Requests outside the limits are clamped to the nearest allowed size on each axis.
    e.setBoundsConstrained ({ 0, 0, 300, 200 });
    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 650, 500));
    e.setBoundsConstrained ({ 0, 0, 3000, 2000 });
    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 1600, 1200));

    // The framework's corner resizer is the one child that is not ours; it stays on top.
    juce::Component* corner = nullptr;
    // The corner resizer is found by type, since it has no member name in the editor.
    for (auto* c : e.getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (c) != nullptr)
            corner = c;
    ASSERT_NE (corner, nullptr);
    EXPECT_TRUE (corner->isAlwaysOnTop());
}

TEST (EditorLayout, ViewModesShowOneViewAndKeepTheOthersWhereTheyWere)
{
    EditorFixture f;
    auto& e = *f.editor;

    // Combo box ids 2 to 4 select viewMode 1 to 3; id 1 is viewMode 0, all three panes.
    struct ModeCase { int id; int mode; juce::Component* shown; };
    const ModeCase cases[] = {
        { 2, 1, &e.oscilloscope },
        { 3, 2, &e.spectrum },
        { 4, 3, &e.waterfall },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // Each case starts from all panes at the default size, so no earlier case's single-view
        // bounds carry over.
        e.viewModeSelector.setSelectedId (1, juce::dontSendNotification);
        e.comboBoxChanged (&e.viewModeSelector);
        e.setSize (950, 800);

        e.viewModeSelector.setSelectedId (c.id, juce::dontSendNotification);
        e.comboBoxChanged (&e.viewModeSelector);
        EXPECT_EQ (e.viewMode, c.mode);

        for (auto* view : { (juce::Component*) &e.oscilloscope, (juce::Component*) &e.spectrum, (juce::Component*) &e.waterfall })
            EXPECT_EQ (view->isVisible(), view == c.shown);

        // Alone, the view takes the whole 630 px area, less 4: 626.
        EXPECT_EQ (c.shown->getBounds(), juce::Rectangle<int> (280, 52, 620, 626));

        // Resizing moves only the view shown.
        const auto hiddenBefore = e.waterfall.getBounds();
        // At 1000 by 700 the area is 530 high and 50 px wider, so the view becomes 670 by 526.
        e.setSize (1000, 700);
        EXPECT_EQ (c.shown->getBounds(), juce::Rectangle<int> (280, 52, 670, 526));
        // Hidden views are not laid out again, so the waterfall keeps its old bounds unless it is
        // the view shown.
        if (c.shown != &e.waterfall)
        {
            EXPECT_EQ (e.waterfall.getBounds(), hiddenBefore);
        }

        // Collapsed, the one view gets the panel's room as well.
        e.setSize (950, 800);
        e.buttonClicked (&e.importPanelToggleButton);
        // Collapsed, the area is 665 high, so the single view is 661.
        EXPECT_EQ (c.shown->getBounds(), juce::Rectangle<int> (280, 52, 620, 661));
        // Expanding again leaves the next case starting from the expanded state.
        e.buttonClicked (&e.importPanelToggleButton);
    }

    // Back to all panes, at fresh bounds for the current size.
    e.setSize (1000, 700);
    e.viewModeSelector.setSelectedId (1, juce::dontSendNotification);
    e.comboBoxChanged (&e.viewModeSelector);
    EXPECT_EQ (e.viewMode, 0);
    EXPECT_TRUE (e.oscilloscope.isVisible() && e.spectrum.isVisible() && e.waterfall.isVisible());
    // 700 - 30 - 35 - 105 = 530 high: thirds of 176 and the rest 178.
    EXPECT_TRUE (boundsAre (e.oscilloscope, 280, 52, 670, 172));
    EXPECT_TRUE (boundsAre (e.spectrum, 280, 228, 670, 172));
    EXPECT_TRUE (boundsAre (e.waterfall, 280, 404, 670, 174));
}

TEST (EditorLayout, NoSelectionMeansAllPanesAndOtherComboBoxesAreIgnored)
{
    EditorFixture f;
    auto& e = *f.editor;

    // Id 3 picks viewMode 2, the spectrum alone.
    e.viewModeSelector.setSelectedId (3, juce::dontSendNotification);
    e.comboBoxChanged (&e.viewModeSelector);
    ASSERT_EQ (e.viewMode, 2);

    juce::ComboBox other;
    other.addItem ("x", 2);
    other.setSelectedId (2, juce::dontSendNotification);
    // A change from another combo box, even with an id the selector uses, leaves viewMode as it
    // was.
    e.comboBoxChanged (&other);
    EXPECT_EQ (e.viewMode, 2);

    // Id 0 means no item selected, which falls back to all three panes at their default bounds.
    e.viewModeSelector.setSelectedId (0, juce::dontSendNotification);
    e.comboBoxChanged (&e.viewModeSelector);
    EXPECT_EQ (e.viewMode, 0);
    EXPECT_TRUE (e.oscilloscope.isVisible() && e.spectrum.isVisible() && e.waterfall.isVisible());
    EXPECT_TRUE (boundsAre (e.oscilloscope, 280, 52, 620, 206));
}

TEST (EditorLayout, TheSelectorsOwnChangeReachesTheLayout)
{
    EditorFixture f;
    auto& e = *f.editor;

    // Through the combo box's own notification, as a user's choice arrives.
    e.viewModeSelector.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (e.viewMode, 3);
    EXPECT_FALSE (e.oscilloscope.isVisible());
    EXPECT_TRUE (boundsAre (e.waterfall, 280, 52, 620, 626));
}

namespace
{
    // Whether the button's text fits the room its look-and-feel leaves for it
    // (the default look draws it between two indents, in a font that follows
    // the height; the header buttons draw their glyph at 16 without indents).
    ::testing::AssertionResult textFits (juce::TextButton& button, const juce::String& text)
    {
        auto& lookAndFeel = button.getLookAndFeel();
        float room = 0.0f, needed = 0.0f;

        // The title-bar look draws its glyph at 16 px over the button's whole width, with no
        // indents.
        if (dynamic_cast<TitleBarButtonLookAndFeel*> (&lookAndFeel) != nullptr)
        {
            room = (float) button.getWidth();
            needed = juce::Font (16.0f).getStringWidthFloat (text);
        }
        else
        {
            // Indent is the smaller of 0.6 of the font height and 2 plus a quarter of the shorter
            // side. For a 110 by 25 button that quarter is 12 / 2 = 6, so the indent is at most 8
            // and the room at most 94.
            const auto font = lookAndFeel.getTextButtonFont (button, button.getHeight());
            const int indentLimit = juce::roundToInt (font.getHeight() * 0.6f);
            const int corner = juce::jmin (button.getHeight(), button.getWidth()) / 2;
            const int indent = juce::jmin (indentLimit, 2 + corner / 2);
            room = (float) (button.getWidth() - 2 * indent);
            needed = font.getStringWidthFloat (text);
        }

        if (needed <= room)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "\"" << text << "\" needs " << needed << " px, has " << room
                                             << " in " << button.getBounds().toString();
    }

    ::testing::AssertionResult textFits (juce::Label& label, const juce::String& text)
    {
        // The label's room is its width less the left and right border.
        const auto room = (float) label.getBorderSize().subtractedFrom (label.getLocalBounds()).getWidth();
        const auto needed = label.getFont().getStringWidthFloat (text);

        if (needed <= room)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "\"" << text << "\" needs " << needed << " px, has " << room;
    }
}

TEST (EditorLayout, EverySizeStateAndModeKeepsEachControlUsableAndApart)
{
    EditorFixture f;
    auto& e = *f.editor;

    // Every text a button or label can show, the longest of each kind.
    const std::pair<juce::TextButton*, juce::StringArray> buttonTexts[] = {
        { &e.importPanelToggleButton, { editortest::glyph (0x25b2) + " Hide Import Panel", editortest::glyph (0x25bc) + " Show Import Panel" } },
        { &e.logScaleButton, { "Log Scale" } },
        { &e.importButton, { "Import File..." } },
        { &e.clearButton, { "Clear File" } },
        { &e.dawSyncButton, { "DAW Sync: OFF", "DAW Sync: ON" } },
        { &e.playButton, { "Play", "Pause" } },
        { &e.fullScreenButton, { editortest::glyph (0x26f6) } },
        { &e.themeButton, { editortest::glyph (0x2600), editortest::glyph (0x263c) } },
    };

    // Widths and heights include pairs one pixel apart, so both sides of each step are tried; 1920
    // lies past the maximum width.
    const int widths[] = { 650, 651, 678, 679, 700, 760, 800, 850, 904, 905, 908, 909, 950, 1000, 1028, 1029, 1200, 1400, 1599, 1600, 1920 };
    const int heights[] = { 500, 501, 640, 800, 1001, 1080, 1200 };

    for (int width : widths)
        for (int height : heights)
            for (bool collapsed : { false, true })
                for (int modeId : { 1, 2, 3, 4 })
                {
                    SCOPED_TRACE (juce::String (width) + " x " + juce::String (height) + (collapsed ? " collapsed" : " expanded")
                                  + ", mode " + juce::String (modeId));
                    // The toggle is clicked only when the state differs, as each click flips it.
                    if (e.importPanelHidden != collapsed)
                        e.buttonClicked (&e.importPanelToggleButton);
                    // The mode is set before the size, so the layout at the new size runs with the
                    // new mode in place.
                    e.viewModeSelector.setSelectedId (modeId, juce::sendNotificationSync);
                    e.setSize (width, height);

                    // What is shown: every visible child but the group's frame and
                    // the framework's corner resizer, which floats over the corner.
                    std::vector<juce::Component*> shown;
                    // The group's frame is left out because it encloses its own controls and would
                    // always overlap them.
                    for (auto* child : e.getChildren())
                        if (child->isVisible() && child != &e.importGroup
                            && dynamic_cast<juce::ResizableCornerComponent*> (child) == nullptr)
                            shown.push_back (child);

                    // Each pair is checked once, with j after i.
                    for (size_t i = 0; i < shown.size(); ++i)
                    {
                        EXPECT_FALSE (shown[i]->getBounds().isEmpty()) << shown[i]->getBounds().toString();
                        EXPECT_TRUE (e.getLocalBounds().contains (shown[i]->getBounds())) << shown[i]->getBounds().toString();

                        for (size_t j = i + 1; j < shown.size(); ++j)
                            EXPECT_FALSE (shown[i]->getBounds().intersects (shown[j]->getBounds()))
                                << shown[i]->getBounds().toString() << " and " << shown[j]->getBounds().toString();
                    }

                    // Hidden buttons are skipped, as they may keep bounds from an earlier layout.
                    for (const auto& [button, texts] : buttonTexts)
                    {
                        if (! button->isVisible())
                            continue;

                        for (const auto& text : texts)
                            EXPECT_TRUE (textFits (*button, text));
                    }

                    // Both thumbs stay apart and easy to grab in either panel state.
                    EXPECT_GE (e.frequencyRangeSlider.getWidth(), E::minimumRangeSliderWidth);
                    EXPECT_GE (e.frequencyRangeSlider.getHeight(), 21);
                    EXPECT_GE (e.decibelRangeSlider.getHeight(), 60);
                    // The range label is checked with its longest text, at the top of the
                    // frequency range.
                    EXPECT_TRUE (textFits (e.frequencyRangeLabel, "Scope: 20.0k - 22.0k Hz"));

                    if (! collapsed)
                    {
                        // Inside the expanded panel the slider must stay at least 60 wide, and
                        // each control must lie within the group's frame.
                        EXPECT_GE (e.positionSlider.getWidth(), 60);
                        EXPECT_TRUE (textFits (e.statusLabel, "Mode: Live Input (Hardware / DAW)"));

                        for (auto* c : { (juce::Component*) &e.importButton, (juce::Component*) &e.clearButton,
                                         (juce::Component*) &e.dawSyncButton, (juce::Component*) &e.playButton,
                                         (juce::Component*) &e.positionSlider, (juce::Component*) &e.statusLabel })
                            EXPECT_TRUE (e.importGroup.getBounds().contains (c->getBounds())) << c->getBounds().toString();
                    }
                }
}

TEST (EditorLayout, DefaultSizeShowsALongStatusRevealAndTheRowDetailsWhole)
{
    EditorFixture f;
    auto& e = *f.editor;
    e.setSize (950, 800);

    // A file name of 40 characters, with and without the sync note.
    const juce::String name ("Field Recording 2026-12-12 Take 07 L.wav");
    // The length check keeps the fitting test tied to a 40-character name, even if the literal is
    // edited.
    ASSERT_EQ (name.length(), 40);
    for (bool synced : { false, true })
        EXPECT_TRUE (textFits (e.statusLabel, "File: " + name + (synced ? " [DAW Synced]" : ""))) << synced;

    juce::TextButton* reveal = nullptr;
    // The Reveal button is found by its text among the playlist panel's children, because it has
    // no member name here.
    for (auto* child : e.playlistPanel.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == "Reveal")
            reveal = b;
    ASSERT_NE (reveal, nullptr);
    EXPECT_TRUE (textFits (*reveal, "Reveal"));
}
