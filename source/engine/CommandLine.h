#pragma once

#include <juce_core/juce_core.h>

// The process's arguments after the program path, in order, when this process
// is the program itself. A process that only hosts the processor (a test
// runner, a plug-in host) has arguments of its own that are not paths for us,
// so there the list is empty. Relative paths come back absolute, taken against
// the directory the program was started in, however often this is asked and
// wherever the working directory has moved since.
juce::StringArray getCommandLineArguments();

// The arguments with each relative path made absolute against `directory`;
// absolute paths and empty strings are left as they are.
juce::StringArray resolveCommandLinePaths (const juce::StringArray& arguments, const juce::File& directory);
