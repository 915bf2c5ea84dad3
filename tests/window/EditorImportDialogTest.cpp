#include "EditorTestSupport.h"

#include <cstdlib>

using editortest::EditorFixture;

namespace
{
    // The platform's file dialog is a program the framework starts; a stand-in
    // of that name on PATH records what it was asked and answers with a file.
    struct StubDialog
    {
        StubDialog()
        {
            script.getParentDirectory().createDirectory();
            script.replaceWithText ("#!/bin/sh\n"
                                    "printf '%s\\n' \"$@\" > \"$ZQ_DIALOG_ARGS\"\n"
                                    "printf '%s\\n' \"$ZQ_DIALOG_ANSWER\"\n",
                                    false, false, "\n");
            script.setExecutePermission (true);

            const juce::String oldPath (std::getenv ("PATH"));
            ::setenv ("PATH", (script.getParentDirectory().getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
            ::setenv ("ZQ_DIALOG_ARGS", argsFile.getFullPathName().toRawUTF8(), 1);
            savedPath = oldPath;
        }

        ~StubDialog()
        {
            ::setenv ("PATH", savedPath.toRawUTF8(), 1);
            ::unsetenv ("ZQ_DIALOG_ARGS");
            ::unsetenv ("ZQ_DIALOG_ANSWER");
            // The dialog moves the process into the starting folder.
            workingDirectory.setAsCurrentWorkingDirectory();
        }

        void answer (const juce::File& file)  { ::setenv ("ZQ_DIALOG_ANSWER", file.getFullPathName().toRawUTF8(), 1); }

        juce::StringArray arguments() const
        {
            juce::StringArray lines;
            lines.addLines (argsFile.loadFileAsString());
            lines.removeEmptyStrings();
            return lines;
        }

        const juce::File workingDirectory = juce::File::getCurrentWorkingDirectory();
        playlistfixtures::TempFolder folder;
        const juce::File script = folder.file ("bin/zenity");
        const juce::File argsFile = folder.file ("args.txt");
        juce::String savedPath;
    };
}

TEST (EditorImportDialog, AsksForOneAudioFileByTitleAndPatternAndLoadsTheAnswer)
{
    StubDialog dialog;
    const auto song = dialog.folder.writeConstant ("chosen.wav", 0.2f);
    dialog.answer (song);

    EditorFixture f;
    auto& e = *f.editor;
    e.importButton.triggerClick();
    ASSERT_TRUE (editortest::pumpUntil ([&] { return f.processor.fileLoaded.load(); }))
        << "asked: " << dialog.arguments().joinIntoString (" ");

    const auto args = dialog.arguments();
    EXPECT_TRUE (args.contains ("--file-selection")) << args.joinIntoString (" ");
    EXPECT_TRUE (args.contains ("--title=Select an audio file to analyze...")) << args.joinIntoString (" ");
    EXPECT_TRUE (args.contains ("--file-filter=*.wav *.mp3 *.aif *.aiff *.flac")) << args.joinIntoString (" ");

    // One file to open: no several, no folder, no saving.
    for (const char* unwanted : { "--multiple", "--directory", "--save" })
        EXPECT_FALSE (args.contains (unwanted)) << unwanted;

    // The answer is loaded for playback, and stays out of the playlist.
    EXPECT_EQ (e.statusLabel.getText(), "File: chosen.wav");
    EXPECT_TRUE (playlistfixtures::copyPlaylist (f.processor).empty());
}
