#include "FolderReveal.h"

#include <cerrno>
#include <csignal>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
    // Waits for the child on a thread of its own, so that it leaves no
    // zombie. A process-wide SIGCHLD handler would also take the children
    // of anyone else in the process that waits for its own.
    void reapWhenEnded (pid_t pid)
    {
        auto wait = [pid]
        {
            while (waitpid (pid, nullptr, 0) == -1 && errno == EINTR)
                ;
        };

        try
        {
            std::thread (wait).detach();
        }
        catch (const std::system_error&)
        {
            // No thread to be had: a non-blocking try at least takes one that
            // has ended already.
            waitpid (pid, nullptr, WNOHANG);
        }
    }

    // Starts the program found on PATH with these arguments, with descriptors
    // 0 to 2 only, no blocked signals and SIGPIPE at its default.
    bool startDetached (const juce::StringArray& command)
    {
        if (command.isEmpty())
            return false;

        std::vector<std::string> arguments;
        for (const auto& argument : command)
            arguments.push_back (argument.toStdString());

        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back (argument.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        posix_spawn_file_actions_init (&actions);
        posix_spawnattr_init (&attributes);

        sigset_t noSignals, defaults;
        sigemptyset (&noSignals);
        sigemptyset (&defaults);
        sigaddset (&defaults, SIGPIPE);

        const bool prepared = posix_spawn_file_actions_addclosefrom_np (&actions, 3) == 0
                           && posix_spawnattr_setsigmask (&attributes, &noSignals) == 0
                           && posix_spawnattr_setsigdefault (&attributes, &defaults) == 0
                           && posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;

        pid_t pid = 0;
        const bool started = prepared
                          && posix_spawnp (&pid, argv[0], &actions, &attributes, argv.data(), environ) == 0;

        posix_spawnattr_destroy (&attributes);
        posix_spawn_file_actions_destroy (&actions);

        if (started)
            reapWhenEnded (pid);

        return started;
    }
}

juce::StringArray FolderReveal::commandFor (const juce::File& folder)
{
    return { "xdg-open", folder.getFullPathName() };
}

bool FolderReveal::reveal (const juce::File& fileOrFolder)
{
    const auto folder = fileOrFolder.isDirectory() ? fileOrFolder : fileOrFolder.getParentDirectory();

    if (! folder.isDirectory())
        return false;

    return startDetached (commandFor (folder));
}
