#include "EditorTestSupport.h"

using editortest::boundsAre;
using editortest::EditorFixture;

namespace
{
    struct Expected
    {
        const char* name;
        const juce::Component* component;
        int x, y, w, h;
    };

    using E = ZorvaQuellitAudioProcessorEditor;

    void expectAll (E&, std::initializer_list<Expected> rows)
    {
        for (const auto& row : rows)
            EXPECT_TRUE (boundsAre (*row.component, row.x, row.y, row.w, row.h)) << row.name;
    }

    #define ZQ_CHILD(name) #name, &e.name

    void collapse (E& editor)
    {
        editor.buttonClicked (&editor.importPanelToggleButton);
        ASSERT_TRUE (editor.importPanelHidden);
    }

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

    const std::initializer_list<Expected> header = {
        Expected { ZQ_CHILD (fullScreenButton),  909, 4, 26, 35 },
        Expected { ZQ_CHILD (themeButton),       875, 4, 26, 35 },
        Expected { ZQ_CHILD (titleLabel),         49, 15, 266, 35 },
        Expected { ZQ_CHILD (playlistPanel),      15, 50, 250, 735 },
    };

    expectAll (e, header);
    expectAll (e, {
        { ZQ_CHILD (importPanelToggleButton), 657, 682, 276, 21 },
        { ZQ_CHILD (logScaleButton),          657, 707, 86, 21 },
        { ZQ_CHILD (viewModeSelector),        747, 707, 186, 21 },
        { ZQ_CHILD (frequencyRangeLabel),     657, 732, 276, 16 },
        { ZQ_CHILD (frequencyRangeSlider),    657, 752, 276, 31 },
        { ZQ_CHILD (importGroup),             280, 680, 375, 105 },
        { ZQ_CHILD (importButton),            290, 700, 110, 25 },
        { ZQ_CHILD (clearButton),             405, 700, 85, 25 },
        { ZQ_CHILD (dawSyncButton),           495, 700, 105, 25 },
        { ZQ_CHILD (statusLabel),             610, 700, 35, 25 },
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
    expectAll (e, {
        { ZQ_CHILD (importPanelToggleButton), 282, 752, 136, 31 },
        { ZQ_CHILD (logScaleButton),          602, 752, 86, 31 },
        { ZQ_CHILD (viewModeSelector),        422, 752, 176, 31 },
        { ZQ_CHILD (frequencyRangeLabel),     797, 752, 136, 31 },
        { ZQ_CHILD (frequencyRangeSlider),    692, 752, 101, 31 },
        { ZQ_CHILD (decibelRangeSlider),      900, 60, 35, 680 },
        // 696 does not divide by 3: the waterfall takes the remainder.
        { ZQ_CHILD (oscilloscope),            280, 52, 620, 229 },
        { ZQ_CHILD (spectrum),                280, 285, 620, 229 },
        { ZQ_CHILD (waterfall),               280, 518, 620, 230 },
        // Hidden where they were.
        { ZQ_CHILD (importGroup),             280, 680, 375, 105 },
        { ZQ_CHILD (positionSlider),          362, 727, 281, 26 },
    });
    expectPanelVisible (e, false);
    EXPECT_EQ (e.importPanelToggleButton.getButtonText(), editortest::glyph (0x25bc) + " Show Import Panel");

    // Expanding again restores text, visibility and places.
    e.buttonClicked (&e.importPanelToggleButton);
    EXPECT_FALSE (e.importPanelHidden);
    EXPECT_EQ (e.importPanelToggleButton.getButtonText(), editortest::glyph (0x25b2) + " Hide Import Panel");
    expectPanelVisible (e, true);
    expectAll (e, {
        { ZQ_CHILD (playButton),     290, 725, 70, 30 },
        { ZQ_CHILD (statusLabel),    610, 700, 35, 25 },
        { ZQ_CHILD (waterfall),      280, 472, 620, 206 },
    });
}

TEST (EditorLayout, MinimumSizeSqueezesTheImportGroupToNothing)
{
    EditorFixture f;
    auto& e = *f.editor;
    e.setSize (650, 500);

    const std::initializer_list<Expected> header = {
        Expected { ZQ_CHILD (fullScreenButton),  609, 4, 26, 35 },
        Expected { ZQ_CHILD (themeButton),       575, 4, 26, 35 },
        Expected { ZQ_CHILD (titleLabel),         49, 15, 266, 35 },
        Expected { ZQ_CHILD (playlistPanel),      15, 50, 250, 435 },
    };

    expectAll (e, header);
    expectAll (e, {
        { ZQ_CHILD (importPanelToggleButton), 357, 382, 276, 21 },
        { ZQ_CHILD (logScaleButton),          357, 407, 86, 21 },
        { ZQ_CHILD (viewModeSelector),        447, 407, 186, 21 },
        { ZQ_CHILD (frequencyRangeLabel),     357, 432, 276, 16 },
        { ZQ_CHILD (frequencyRangeSlider),    357, 452, 276, 31 },
        { ZQ_CHILD (importGroup),             280, 380, 75, 105 },
        { ZQ_CHILD (importButton),            290, 400, 55, 25 },
        { ZQ_CHILD (clearButton),             350, 400, 0, 25 },
        { ZQ_CHILD (dawSyncButton),           350, 400, 0, 25 },
        { ZQ_CHILD (statusLabel),             355, 400, 0, 25 },
        { ZQ_CHILD (playButton),              290, 425, 55, 30 },
        { ZQ_CHILD (positionSlider),          347, 427, 0, 26 },
        { ZQ_CHILD (decibelRangeSlider),      600, 60, 35, 310 },
        { ZQ_CHILD (oscilloscope),            280, 52, 320, 106 },
        { ZQ_CHILD (spectrum),                280, 162, 320, 106 },
        { ZQ_CHILD (waterfall),               280, 272, 320, 106 },
    });
    // Squeezed to nothing, but still shown.
    expectPanelVisible (e, true);

    collapse (e);
    expectAll (e, header);
    expectAll (e, {
        { ZQ_CHILD (importPanelToggleButton), 282, 452, 136, 31 },
        { ZQ_CHILD (logScaleButton),          602, 452, 31, 31 },
        { ZQ_CHILD (viewModeSelector),        422, 452, 176, 31 },
        { ZQ_CHILD (frequencyRangeLabel),     637, 452, 0, 31 },
        { ZQ_CHILD (frequencyRangeSlider),    637, 452, 0, 31 },
        { ZQ_CHILD (decibelRangeSlider),      600, 60, 35, 380 },
        { ZQ_CHILD (oscilloscope),            280, 52, 320, 129 },
        { ZQ_CHILD (spectrum),                280, 185, 320, 129 },
        { ZQ_CHILD (waterfall),               280, 318, 320, 130 },
    });
}

TEST (EditorLayout, MaximumSizeWidensTheGroupAndKeepsTheButtonSlots)
{
    EditorFixture f;
    auto& e = *f.editor;
    e.setSize (1600, 1200);

    EXPECT_EQ (e.importGroup.getWidth(), 1025);
    EXPECT_EQ (e.statusLabel.getWidth(), 685);
    EXPECT_EQ (e.positionSlider.getWidth(), 931);
    EXPECT_EQ (e.importButton.getWidth(), 110);
    EXPECT_EQ (e.clearButton.getWidth(), 85);
    EXPECT_EQ (e.dawSyncButton.getWidth(), 105);
    EXPECT_EQ (e.playButton.getWidth(), 70);

    // The glyph buttons always reach from y 4 to 39, into the top margin.
    for (auto* button : { &e.fullScreenButton, &e.themeButton })
    {
        EXPECT_EQ (button->getY(), 4);
        EXPECT_EQ (button->getBottom(), 39);
    }
}

TEST (EditorLayout, ResizeLimitsAndTheCornerResizer)
{
    EditorFixture f;
    auto& e = *f.editor;

    EXPECT_TRUE (e.isResizable());
    auto* constrainer = e.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 650);
    EXPECT_EQ (constrainer->getMinimumHeight(), 500);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1600);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1200);

    e.setBoundsConstrained ({ 0, 0, 300, 200 });
    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 650, 500));
    e.setBoundsConstrained ({ 0, 0, 3000, 2000 });
    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 1600, 1200));

    // The framework's corner resizer is the one child that is not ours; it stays on top.
    juce::Component* corner = nullptr;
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

    struct ModeCase { int id; int mode; juce::Component* shown; };
    const ModeCase cases[] = {
        { 2, 1, &e.oscilloscope },
        { 3, 2, &e.spectrum },
        { 4, 3, &e.waterfall },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        e.viewModeSelector.setSelectedId (1, juce::dontSendNotification);
        e.comboBoxChanged (&e.viewModeSelector);
        e.setSize (950, 800);

        e.viewModeSelector.setSelectedId (c.id, juce::dontSendNotification);
        e.comboBoxChanged (&e.viewModeSelector);
        EXPECT_EQ (e.viewMode, c.mode);

        for (auto* view : { (juce::Component*) &e.oscilloscope, (juce::Component*) &e.spectrum, (juce::Component*) &e.waterfall })
            EXPECT_EQ (view->isVisible(), view == c.shown);

        EXPECT_EQ (c.shown->getBounds(), juce::Rectangle<int> (280, 52, 620, 626));

        // Resizing moves only the view shown.
        const auto hiddenBefore = e.waterfall.getBounds();
        e.setSize (1000, 700);
        EXPECT_EQ (c.shown->getBounds(), juce::Rectangle<int> (280, 52, 670, 526));
        if (c.shown != &e.waterfall)
        {
            EXPECT_EQ (e.waterfall.getBounds(), hiddenBefore);
        }

        // Collapsed, the one view gets the panel's room as well.
        e.setSize (950, 800);
        e.buttonClicked (&e.importPanelToggleButton);
        EXPECT_EQ (c.shown->getBounds(), juce::Rectangle<int> (280, 52, 620, 696));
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

    e.viewModeSelector.setSelectedId (3, juce::dontSendNotification);
    e.comboBoxChanged (&e.viewModeSelector);
    ASSERT_EQ (e.viewMode, 2);

    juce::ComboBox other;
    other.addItem ("x", 2);
    other.setSelectedId (2, juce::dontSendNotification);
    e.comboBoxChanged (&other);
    EXPECT_EQ (e.viewMode, 2);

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
