/*
 * Checks how the editor handles dragged files: which path lists it accepts by name, what a drop
 * imports into the processor's playlist and how the window then updates, and how
 * XdndDropTarget::parseUriList turns a text/uri-list byte block into local paths. The table-driven
 * tests run each case in a loop and put its input into the failure message.
 */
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

    // Acceptance goes by the last extension in any letter case, and one acceptable path in a list
    // is enough. A name with no extension or an unlisted one such as .wave is refused, and an
    // empty list is never taken. Only the three folders exist, and each is taken whatever its
    // name, so loops.wav counts as a folder here.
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

    // notes.txt is dropped beside the song because a mixed list passes the drag check as a whole,
    // so the import itself must leave the text file out.
    e.filesDropped ({ notes.getFullPathName(), song.getFullPathName() }, 10, 10);
    // Runs pending message-thread work so the import has reached both processor and editor before
    // the checks.
    editortest::drainMessages();

    ASSERT_EQ (playlistfixtures::playlistFiles (f.processor), std::vector<juce::File> { song });
    EXPECT_EQ (e.playlistPanel.getNumRows(), 1);
    EXPECT_EQ (e.playlistPanel.listBox.getSelectedRow(), 0);
    EXPECT_EQ (e.statusLabel.getText(), "File: song.wav");
    EXPECT_TRUE (e.playButton.isEnabled());

    // Waits for the processor to finish measuring the imported file before the fixture is
    // destroyed.
    playlistfixtures::waitUntilMeasured (f.processor);
}

TEST (EditorDragAndDrop, UriListsFromOtherProgramsGiveLocalPathsOnly)
{
    // A URI naming this computer counts as local, as do localhost and an empty host.
    const auto host = juce::SystemStats::getComputerName();

    struct UriCase { juce::String list; juce::StringArray paths; };
    const UriCase cases[] = {
        { "file:///music/a.wav\r\n", { "/music/a.wav" } },
        { "file:///music/a.wav\r\nfile:///music/b%20c.flac\r\n", { "/music/a.wav", "/music/b c.flac" } },
        { "file:///music/a.wav", { "/music/a.wav" } },                            // no line end
        { "file:///music/a.wav\nfile:///music/b.wav\n", { "/music/a.wav", "/music/b.wav" } },
        { "file://localhost/music/a.wav\r\n", { "/music/a.wav" } },
        { "file://" + host + "/music/a.wav\r\n", { "/music/a.wav" } },
        { "file://elsewhere/music/a.wav\r\n", {} },                             // another machine's file
        { "# a comment\r\nfile:///a.wav\r\n", { "/a.wav" } },
        { "http://example.org/a.wav\r\nsmb://server/a.wav\r\n", {} },
        { "file:///t/1+2=3%25.wav\r\n", { "/t/1+2=3%.wav" } },                   // a plus stays a plus
        { "file:///t/%E2%99%AB.wav\r\n", { juce::String::fromUTF8 ("/t/\xe2\x99\xab.wav") } },
        { "file:///t/$(touch%20x)%0Ay.wav\r\n", { "/t/$(touch x)\ny.wav" } },   // names are only names
        { "file:///t/bad%zzescape%4.wav\r\n", { "/t/bad%zzescape%4.wav" } },
        { "file:///t/a%00b.wav\r\n", {} },                                       // no path holds a NUL
        { "file://", {} },
        { "", {} },
    };

    for (const auto& c : cases)
    {
        juce::MemoryBlock data (c.list.toRawUTF8(), c.list.getNumBytesAsUTF8());
        // The literal holds a NUL, so its 19 bytes are given explicitly. Putting this line before
        // each case checks that a raw NUL drops only its own line and leaves the lines after it
        // parsed as usual.
        juce::MemoryBlock withRawNul ("file:///t/a\0b.wav\r\n", 19);
        withRawNul.append (data.getData(), data.getSize());
        EXPECT_EQ (XdndDropTarget::parseUriList (withRawNul).joinIntoString ("|").toStdString(),
                   c.paths.joinIntoString ("|").toStdString())
            << "a line holding a NUL byte adds nothing";

        // Joining with a bar compares both the paths and their order in one string.
        EXPECT_EQ (XdndDropTarget::parseUriList (data).joinIntoString ("|").toStdString(),
                   c.paths.joinIntoString ("|").toStdString())
            << c.list.toStdString();
    }
}
