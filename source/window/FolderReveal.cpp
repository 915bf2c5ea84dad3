#include "FolderReveal.h"

#include <algorithm>

juce::StringArray FolderReveal::commandFor (const juce::File& folder)
{
    return { "xdg-open", folder.getFullPathName() };
}

bool FolderReveal::reveal (const juce::File& fileOrFolder)
{
    // isRunning reaps the ones that have ended.
    launched.erase (std::remove_if (launched.begin(), launched.end(),
                                    [] (const auto& process) { return ! process->isRunning(); }),
                    launched.end());

    const auto folder = fileOrFolder.isDirectory() ? fileOrFolder : fileOrFolder.getParentDirectory();

    if (! folder.isDirectory())
        return false;

    auto process = std::make_unique<juce::ChildProcess>();

    // No output is read: the file manager's messages go to /dev/null.
    if (! process->start (commandFor (folder), 0))
        return false;

    launched.push_back (std::move (process));
    return true;
}
