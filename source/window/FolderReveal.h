#pragma once

#include <juce_core/juce_core.h>

// Shows a file's folder in the desktop's file manager. The folder's path is
// handed to xdg-open as an argument of its own and no shell ever reads it, so
// names holding quotes, "$(...)", backticks or newlines are only names.
//
// xdg-open gets only the standard input, output and error of this program,
// none of its other descriptors (an open audio file, the display's socket),
// and each one is reaped as soon as it ends, whether or not this object still
// exists; one still running when the program ends is left to the system.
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
    JUCE_DECLARE_NON_COPYABLE (FolderReveal)
};
