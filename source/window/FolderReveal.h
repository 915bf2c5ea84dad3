#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

// Shows a file's folder in the desktop's file manager. The folder's path is
// handed to xdg-open as an argument of its own and no shell ever reads it, so
// names holding quotes, "$(...)", backticks or newlines are only names.
class FolderReveal
{
public:
    FolderReveal() = default;

    // Opens the folder itself, or the folder that holds the file. Nothing is
    // started when that folder does not exist; false then, or when the
    // process could not be started.
    bool reveal (const juce::File& fileOrFolder);

    // The argument vector that reveal starts for that folder.
    static juce::StringArray commandFor (const juce::File& folder);

private:
    // Kept until they have ended, so that they are waited for and leave no zombie.
    std::vector<std::unique_ptr<juce::ChildProcess>> launched;

    JUCE_DECLARE_NON_COPYABLE (FolderReveal)
};
