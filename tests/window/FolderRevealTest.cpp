#include "window/FolderReveal.h"
#include "engine/PlaylistFixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

using playlistfixtures::pumpUntil;
using playlistfixtures::TempFolder;

namespace
{
    // A stand-in xdg-open first on PATH: it writes `ls -l /proc/self/fd`, the
    // descriptors it was started with, to a log and then stays for as many
    // seconds as ZQ_STUB_LINGER says.
    struct DescriptorListingFileManager
    {
        DescriptorListingFileManager()
        {
            const auto stub = folder["bin/xdg-open"];
            stub.getParentDirectory().createDirectory();
            stub.replaceWithText ("#!/bin/sh\n"
                                  "ls -l /proc/self/fd > '" + log.getFullPathName() + ".part'\n"
                                  "mv '" + log.getFullPathName() + ".part' '" + log.getFullPathName() + "'\n"
                                  "sleep \"${ZQ_STUB_LINGER:-0}\"\n",
                                  false, false, "\n");
            stub.setExecutePermission (true);

            previousPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
            setenv ("PATH", (folder["bin"].getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
        }

        ~DescriptorListingFileManager()
        {
            setenv ("PATH", previousPath.toRawUTF8(), 1);
            unsetenv ("ZQ_STUB_LINGER");
        }

        // The descriptors the stub's next run had open, less the one ls opened
        // to read the listing; {-1} when it did not run.
        std::set<int> nextDescriptors()
        {
            if (! pumpUntil ([this] { return log.existsAsFile(); }, 10000))
                return { -1 };

            juce::StringArray lines;
            lines.addLines (log.loadFileAsString());
            log.deleteFile();

            std::set<int> descriptors;

            for (const auto& line : lines)
            {
                if (! line.contains (" -> "))
                    continue;

                const auto target = line.fromFirstOccurrenceOf (" -> ", false, false);
                const auto name = line.upToFirstOccurrenceOf (" -> ", false, false)
                                      .fromLastOccurrenceOf (" ", false, false);

                if (! (target.startsWith ("/proc/") && target.endsWith ("/fd")))
                    descriptors.insert (name.getIntValue());
            }

            return descriptors;
        }

        TempFolder folder;
        juce::File log = folder["fds.log"];
        juce::String previousPath;
    };

    // This process's children that have ended and not been waited for.
    std::vector<int> zombieChildren()
    {
        std::vector<int> zombies;
        const auto self = (int) getpid();

        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*",
                                                                juce::File::findDirectories))
        {
            // "pid (name) state ppid ...": the name may hold spaces and brackets.
            const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
            const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");

            if (fields.size() >= 2 && fields[0] == "Z" && fields[1].getIntValue() == self)
                zombies.push_back (stat.getIntValue());
        }

        return zombies;
    }

    bool noZombieChildWithin (std::chrono::milliseconds time)
    {
        const auto end = std::chrono::steady_clock::now() + time;

        while (! zombieChildren().empty())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }

        return true;
    }

    std::string text (const std::set<int>& descriptors)
    {
        std::string result;
        for (auto d : descriptors)
            result += std::to_string (d) + " ";
        return result;
    }
}

TEST (FolderReveal, TheFileManagerGetsOnlyTheStandardDescriptorsAndLeavesNoZombie)
{
    DescriptorListingFileManager stub;
    const auto audio = stub.folder.touch ("music/take.wav");

    // Open the way a file being played is, inheritable by whatever is started.
    const auto playing = ::open (audio.getFullPathName().toRawUTF8(), O_RDONLY);
    ASSERT_GE (playing, 3);

    FolderReveal reveal;

    for (int run = 0; run < 3; ++run)
    {
        SCOPED_TRACE (run);
        ASSERT_TRUE (reveal.reveal (audio));
        EXPECT_EQ (text (stub.nextDescriptors()), "0 1 2 ");
    }

    // Each ended run has been waited for, without a later reveal to do it.
    EXPECT_TRUE (noZombieChildWithin (std::chrono::seconds (1))) << zombieChildren().size() << " zombies";
    ::close (playing);
}

TEST (FolderReveal, AFileManagerStillRunningOutlivesTheRevealAndIsReapedWhenItEnds)
{
    DescriptorListingFileManager stub;
    setenv ("ZQ_STUB_LINGER", "0.5", 1);
    const auto folder = stub.folder["music"];
    folder.createDirectory();

    const auto before = std::chrono::steady_clock::now();
    {
        FolderReveal reveal;
        ASSERT_TRUE (reveal.reveal (folder));
        ASSERT_EQ (text (stub.nextDescriptors()), "0 1 2 ");
    }

    // Gone at once, the file manager still running; once it ends nobody else
    // waits for it here.
    EXPECT_LT (std::chrono::steady_clock::now() - before, std::chrono::milliseconds (450));
    EXPECT_TRUE (zombieChildren().empty());
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    EXPECT_TRUE (noZombieChildWithin (std::chrono::seconds (1))) << zombieChildren().size() << " zombies";
}
