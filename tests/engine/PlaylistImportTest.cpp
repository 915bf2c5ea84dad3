/*
 * Checks how the processor turns named paths, folders and its constructor's argument list into
 * playlist items: which paths are accepted, in what order they land, how relative paths resolve,
 * and how duplicates, case and link loops are treated. Each test builds a temporary tree whose
 * files mostly hold text rather than audio, since acceptance goes by name and file type. The test
 * then calls importFiles or constructs the processor with arguments, and reads the list back under
 * its lock through copyPlaylist. Callback counts come from CallbackLog, with queued messages run
 * by drainMessages or waitUntilMeasured before the checks.
 */
#include "PlaylistFixtures.h"

#include "engine/CommandLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

using namespace playlistfixtures;

// Every import of an acceptable path starts the analyser thread, so these
// suites are threaded.

namespace
{
    // Moves the process's working directory to a folder for the life of the object and moves it
    // back on destruction, so later tests start where they would have.
    struct WorkingDirectory
    {
        explicit WorkingDirectory (const juce::File& folder) { folder.setAsCurrentWorkingDirectory(); }
        ~WorkingDirectory() { previous.setAsCurrentWorkingDirectory(); }

        // Filled by its default initialiser before the constructor body runs, so it holds the
        // directory from before the move.
        juce::File previous = juce::File::getCurrentWorkingDirectory();
    };

    // Sorts a copy taken by value, for comparisons where only which paths appear matters, not
    // their order.
    std::vector<std::string> sorted (std::vector<std::string> paths)
    {
        std::sort (paths.begin(), paths.end());
        return paths;
    }

    // Creates a FIFO with owner read and write permission; an ASSERT in a helper returns from the
    // helper only, so the calling test carries on after a failure here.
    void makePipe (const juce::File& file)
    {
        ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    }

    // root/
    //   a.wav  B.WAV  c.Flac  d.mp3  e.aif  f.AIFF  .hidden.wav
    //   x.wav.zip  notes.txt  noext  pipe.wav (a named pipe)
    //   sub.dir/  g.wav  plain  .secret/h.aif
    //   empty/  notes.txt
    struct ImportTree : TempFolder
    {
        // Every entry is made by touch and so holds text; the pipe is made after the loop because
        // touch would create a regular file under that name.
        ImportTree()
        {
            for (auto name : { "a.wav", "B.WAV", "c.Flac", "d.mp3", "e.aif", "f.AIFF", ".hidden.wav",
                               "x.wav.zip", "notes.txt", "noext",
                               "sub.dir/g.wav", "sub.dir/plain", "sub.dir/.secret/h.aif", "empty/notes.txt" })
                touch (name);

            makePipe ((*this)["pipe.wav"]);
        }

        // The full paths an import of the whole root must yield: regular files with an audio
        // extension in any case at any depth, hidden files and folders included. It leaves out
        // x.wav.zip, noext, plain, notes.txt, the pipe and the empty folder's text. The list
        // follows this array, not the import's order, so callers sort before comparing.
        std::vector<std::string> accepted() const
        {
            std::vector<std::string> paths;

            for (auto name : { "a.wav", "B.WAV", "c.Flac", "d.mp3", "e.aif", "f.AIFF", ".hidden.wav",
                               "sub.dir/g.wav", "sub.dir/.secret/h.aif" })
                paths.push_back ((*this)[name].getFullPathName().toStdString());

            return paths;
        }
    };
}

//==============================================================================
TEST (PlaylistImportConcurrency, NamedPathsAreKeptInOrderWhenTheyAreAcceptableFiles)
{
    ImportTree tree;
    // createSymbolicLink is called on the target with the link's path as argument; link.wav leads
    // to a real file, while dangling.wav leads to gone.wav, which is never made.
    ASSERT_TRUE (tree["a.wav"].createSymbolicLink (tree["link.wav"], true));
    ASSERT_TRUE (tree["gone.wav"].createSymbolicLink (tree["dangling.wav"], true));

    struct Case { const char* path; bool accepted; };
    // Accepted and refused paths are interleaved, so the expected list also checks that the
    // accepted ones keep their relative order.
    const Case cases[] = {
        { "f.AIFF", true },       // upper-case extension
        { "notes.txt", false },
        { "a.wav", true },
        { "x.wav.zip", false },   // the extension is .zip
        { "sub.dir/plain", false }, // no dot in its own name
        { "missing.wav", false },
        { "pipe.wav", false },    // not a regular file
        { "c.Flac", true },
        { "link.wav", true },     // a link to a regular file
        { "dangling.wav", false },
        { "noext", false },
        { ".hidden.wav", true },
    };

    juce::StringArray paths;
    std::vector<std::string> expected;

    for (const auto& c : cases)
    {
        paths.add (tree[c.path].getFullPathName());

        if (c.accepted)
            expected.push_back (tree[c.path].getFullPathName().toStdString());
    }

    // An empty path goes last, to show it is skipped without disturbing what came before.
    paths.add ({});

    // An empty argument list, so the constructor imports nothing and the playlist starts empty.
    ZorvaQuellitAudioProcessor processor (juce::StringArray {});
    processor.importFiles (paths);

    // Checked as soon as importFiles returns: the list is already filled then, while measuring is
    // left to the analyser thread.
    EXPECT_EQ (pathsOf (playlistFiles (processor)), expected);

    // No file holds audio and nothing waits for the analyser, so every item still has its insert
    // values.
    for (const auto& item : copyPlaylist (processor))
    {
        EXPECT_EQ (item.durationSeconds, 0.0);
        EXPECT_EQ (item.rmsDb, -96.0);
        EXPECT_EQ (item.crestFactor, 1.0);
        EXPECT_FALSE (item.isStereo);
        EXPECT_EQ (item.sampleRate, 0.0);
        EXPECT_FALSE (item.artwork.isValid());
    }
}

TEST (PlaylistImportConcurrency, FoldersAreSearchedRecursivelyWithHiddenFilesAndAnyCaseOfExtension)
{
    ImportTree tree;
    ZorvaQuellitAudioProcessor processor (juce::StringArray {});
    // Only the set of files is checked here; ordering has its own test below.
    processor.importFiles ({ tree.root.getFullPathName() });

    EXPECT_EQ (sorted (pathsOf (playlistFiles (processor))), sorted (tree.accepted()));
}

TEST (PlaylistImportConcurrency, EachFolderIsListedInNameOrderIgnoringCaseWithSubFoldersInPlace)
{
    // Made in a scrambled order, so neither the order of making nor its
    // reverse is the order expected.
    TempFolder folder;

    for (auto name : { "gamma.wav", "_under.wav", "Gamma/zeta.flac", "9.wav", "alpha.wav", "delta.aiff",
                       "Beta.wav", "Gamma/Eta.mp3", "10.wav", "b.wav", "Alpha.wav" })
        folder.touch (name);

    ZorvaQuellitAudioProcessor processor (juce::StringArray {});
    processor.importFiles ({ folder.root.getFullPathName() });

    std::vector<std::string> expected;

    // Digits before letters before the underscore, as names compare in upper
    // case; a folder before the file whose name it begins; names that differ
    // only in case in exact order.
    for (auto name : { "10.wav", "9.wav", "Alpha.wav", "alpha.wav", "b.wav", "Beta.wav", "delta.aiff",
                       "Gamma/Eta.mp3", "Gamma/zeta.flac", "gamma.wav", "_under.wav" })
        expected.push_back (folder[name].getFullPathName().toStdString());

    // 10.wav comes before 9.wav because names compare character by character, '1' before '9', with
    // no numeric ordering; Gamma's two files fall between delta.aiff and gamma.wav, in their own
    // name order.
    EXPECT_EQ (pathsOf (playlistFiles (processor)), expected);
}

TEST (PlaylistImportConcurrency, RelativePathsResolveAgainstTheWorkingDirectory)
{
    ImportTree tree;
    // The constructor's relative arguments below are resolved against sub.dir.
    const WorkingDirectory cwd (tree["sub.dir"]);

    // ./g.wav is g.wav again and is dropped as a duplicate; .secret/../../B.WAV climbs to the
    // root; .secret is a folder and contributes h.aif. So five arguments give four items.
    ZorvaQuellitAudioProcessor processor (juce::StringArray { "g.wav", "../a.wav", "./g.wav", ".secret/../../B.WAV", ".secret" });

    EXPECT_EQ (pathsOf (playlistFiles (processor)),
               pathsOf ({ tree["sub.dir/g.wav"], tree["a.wav"], tree["B.WAV"], tree["sub.dir/.secret/h.aif"] }));
}

TEST (PlaylistImportConcurrency, ADuplicateKeepsThePlaceOfItsFirstOccurrence)
{
    ImportTree tree;
    ZorvaQuellitAudioProcessor processor (juce::StringArray {});

    // g.wav is named twice and then again inside sub.dir; after the first naming only h.aif from
    // that folder is new.
    processor.importFiles ({ tree["sub.dir/g.wav"].getFullPathName(),
                             tree["sub.dir/g.wav"].getFullPathName(),
                             tree["sub.dir"].getFullPathName(),
                             tree["a.wav"].getFullPathName() });

    EXPECT_EQ (pathsOf (playlistFiles (processor)),
               pathsOf ({ tree["sub.dir/g.wav"], tree["sub.dir/.secret/h.aif"], tree["a.wav"] }));

    // A later import appends only what is new, after what was there.
    processor.importFiles ({ tree.root.getFullPathName() });

    const auto files = pathsOf (playlistFiles (processor));
    // The root holds every accepted file, so the count matches only if none already present was
    // added a second time.
    ASSERT_EQ (files.size(), tree.accepted().size());
    EXPECT_EQ (std::vector<std::string> (files.begin(), files.begin() + 3),
               pathsOf ({ tree["sub.dir/g.wav"], tree["sub.dir/.secret/h.aif"], tree["a.wav"] }));
    EXPECT_EQ (sorted (files), sorted (tree.accepted()));
}

TEST (PlaylistImportConcurrency, NamesDifferingOnlyInCaseAreDifferentFilesWhereTheFileSystemSaysSo)
{
    TempFolder folder;
    folder.touch ("tone.wav");
    folder.touch ("TONE.wav");

    ZorvaQuellitAudioProcessor processor (juce::StringArray {});
    processor.importFiles ({ folder["tone.wav"].getFullPathName(), folder["TONE.wav"].getFullPathName() });

    // Where the file system ignores case both names open one file, so one item is expected.
    EXPECT_EQ (playlistFiles (processor).size(), juce::File::areFileNamesCaseSensitive() ? 2u : 1u);
}

TEST (PlaylistImportConcurrency, ASymbolicLinkLoopNeitherHangsNorRepeatsFiles)
{
    TempFolder folder;
    folder.touch ("music/a.wav");
    folder.touch ("music/inner/b.wav");
    // up leads back to music and self to inner, so following links with no guard would recurse
    // forever; each real file must still appear once.
    ASSERT_TRUE (folder["music"].createSymbolicLink (folder["music/inner/up"], true));
    ASSERT_TRUE (folder["music/inner"].createSymbolicLink (folder["music/inner/self"], true));

    ZorvaQuellitAudioProcessor processor (juce::StringArray {});
    processor.importFiles ({ folder["music"].getFullPathName() });

    EXPECT_EQ (sorted (pathsOf (playlistFiles (processor))),
               sorted (pathsOf ({ folder["music/a.wav"], folder["music/inner/b.wav"] })));
}

TEST (PlaylistImportConcurrency, AFolderNamedThroughALinkIsSearchedWithoutRepeats)
{
    TempFolder folder;
    folder.touch ("music/a.wav");
    ASSERT_TRUE (folder["music"].createSymbolicLink (folder["shortcut"], true));
    ASSERT_TRUE (folder["music"].createSymbolicLink (folder["music/again"], true));
    // Three links to one folder: shortcut from outside, again and throughTheShortcut inside it.
    // The single expected item carries the shortcut path, so files keep the path they were reached
    // through rather than the one the link resolves to.
    ASSERT_TRUE (folder["shortcut"].createSymbolicLink (folder["music/throughTheShortcut"], true));

    ZorvaQuellitAudioProcessor processor (juce::StringArray {});
    processor.importFiles ({ folder["shortcut"].getFullPathName() });

    EXPECT_EQ (pathsOf (playlistFiles (processor)), pathsOf ({ folder["shortcut/a.wav"] }));
}

TEST (PlaylistImportConcurrency, AnImportThatAcceptsNothingHasNoEffect)
{
    ImportTree tree;
    ZorvaQuellitAudioProcessor processor (juce::StringArray {});
    // Attached before either import, so any callback they cause is counted.
    CallbackLog log (processor);

    // Each path is refused for a different reason: wrong extension, missing, empty, a pipe, and a
    // folder with no audio in it.
    processor.importFiles ({ tree["notes.txt"].getFullPathName(), tree["missing.wav"].getFullPathName(), "",
                             tree["pipe.wav"].getFullPathName(), tree["empty"].getFullPathName() });
    processor.importFiles ({});
    // Runs anything the imports posted, so a queued callback would have reached the log before the
    // checks.
    drainMessages();

    EXPECT_TRUE (copyPlaylist (processor).empty());
    EXPECT_EQ (processor.currentItemIndex, -1);
    // Nothing was accepted, so the analyser thread was never started.
    EXPECT_FALSE (processor.metadataAnalyzer->isThreadRunning());
    EXPECT_EQ (log.playlistChanged, 0);
    EXPECT_EQ (log.currentItemChanged, 0);
}

//==============================================================================
TEST (PlaylistCommandLine, ArgumentsOfTheHostingProcessAreNeverImported)
{
    // This test runner was started with arguments of its own (at least its
    // path, and the runner's options under ctest); none of them is ours.
    EXPECT_TRUE (getCommandLineArguments().isEmpty());

    // With the default constructor and getCommandLineArguments empty, the playlist stays empty and
    // no analyser starts.
    ZorvaQuellitAudioProcessor processor;
    EXPECT_TRUE (copyPlaylist (processor).empty());
    EXPECT_EQ (processor.currentItemIndex, -1);
    EXPECT_FALSE (processor.metadataAnalyzer->isThreadRunning());
}

TEST (PlaylistCommandLine, RelativeArgumentsAreResolvedAgainstTheStartDirectoryNotTheCurrentOne)
{
    ImportTree tree;
    const auto start = tree["sub.dir"];

    // The working directory has moved since the start, as a file dialog may move it.
    const WorkingDirectory elsewhere (tree["empty"]);

    // One entry comes back per argument, in order, the empty one included: relative ones are
    // resolved against start, and the absolute one is left as given. ./.secret/../g.wav reduces to
    // sub.dir/g.wav.
    const auto resolved = resolveCommandLinePaths ({ "g.wav", "../a.wav", "./.secret/../g.wav", "", tree["B.WAV"].getFullPathName() }, start);

    const juce::StringArray expected { tree["sub.dir/g.wav"].getFullPathName(), tree["a.wav"].getFullPathName(),
                                       tree["sub.dir/g.wav"].getFullPathName(), juce::String(), tree["B.WAV"].getFullPathName() };
    EXPECT_EQ (resolved, expected);

    // What the import makes of them does not depend on the working directory.
    ZorvaQuellitAudioProcessor processor (resolved);
    // The duplicate g.wav and the empty entry are dropped, leaving three items.
    EXPECT_EQ (pathsOf (playlistFiles (processor)), pathsOf ({ tree["sub.dir/g.wav"], tree["a.wav"], tree["B.WAV"] }));
}

TEST (PlaylistCommandLineConcurrency, ConstructorArgumentsAreImportedWithoutNotifying)
{
    ImportTree tree;
    // no such file.wav is relative and missing, so it is dropped; sub.dir adds h.aif before g.wav
    // because .secret sorts before g.wav.
    ZorvaQuellitAudioProcessor processor (juce::StringArray { tree["a.wav"].getFullPathName(), "no such file.wav",
                                                              tree["sub.dir"].getFullPathName() });
    // Attached only after construction; waitUntilMeasured then runs the message loop, so the
    // analyser's posted calls land in this log.
    CallbackLog log (processor);
    waitUntilMeasured (processor);

    EXPECT_EQ (pathsOf (playlistFiles (processor)),
               pathsOf ({ tree["a.wav"], tree["sub.dir/.secret/h.aif"], tree["sub.dir/g.wav"] }));
    // The analyser thread is still running once every item is measured.
    EXPECT_TRUE (processor.metadataAnalyzer->isThreadRunning());

    // What reaches the callbacks is the analyser's, one per measured item;
    // the import itself posted nothing while they were empty.
    EXPECT_EQ (log.playlistChanged, 3);
    EXPECT_EQ (log.currentItemChanged, 0);
}
