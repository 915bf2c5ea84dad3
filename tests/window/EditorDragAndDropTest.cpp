#include "EditorTestSupport.h"

using editortest::EditorFixture;

TEST (EditorDragAndDrop, TakesFoldersAndAcceptedExtensionsOnly)
{
    EditorFixture f;
    playlistfixtures::TempFolder folder;
    folder["drums.old"].createDirectory();
    folder["loops.wav"].createDirectory();
    folder["empty"].createDirectory();

    const auto path = [&folder] (const char* relative) { return folder[relative].getFullPathName(); };

    struct DragCase { juce::StringArray paths; bool taken; };
    const DragCase cases[] = {
        { { path ("song.WAV") }, true },          // names only: nothing needs to exist
        { { path ("take.Aiff") }, true },
        { { path ("a.mp3") }, true },
        { { path ("b.aif") }, true },
        { { path ("c.flac") }, true },
        { { path (".wav") }, true },
        { { path ("notes.txt") }, false },
        { { path ("notes.txt"), path ("song.wav") }, true },
        { { path ("empty") }, true },
        { { path ("loops.wav") }, true },
        { { path ("mix.flac.zip") }, false },
        { { path ("drums.old/noextension") }, false },
        { { path ("x.wave"), path ("y.aifc"), path ("z.ogg"), path ("w.m4a") }, false },
        { {}, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (f.editor->isInterestedInFileDrag (c.paths), c.taken) << c.paths.joinIntoString (", ");
}

TEST (EditorDragAndDrop, ADropImportsWhatTheImportAcceptsAndTheWindowFollows)
{
    EditorFixture f;
    auto& e = *f.editor;
    playlistfixtures::TempFolder folder;
    const auto notes = folder.touch ("notes.txt");
    const auto song = folder.writeConstant ("song.wav", 0.25f);

    e.filesDropped ({ notes.getFullPathName(), song.getFullPathName() }, 10, 10);
    editortest::drainMessages();

    ASSERT_EQ (playlistfixtures::playlistFiles (f.processor), std::vector<juce::File> { song });
    EXPECT_EQ (e.playlistPanel.getNumRows(), 1);
    EXPECT_EQ (e.playlistPanel.listBox.getSelectedRow(), 0);
    EXPECT_EQ (e.statusLabel.getText(), "File: song.wav");
    EXPECT_TRUE (e.playButton.isEnabled());

    playlistfixtures::waitUntilMeasured (f.processor);
}
