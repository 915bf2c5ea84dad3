#pragma once

#include <juce_core/juce_core.h>

// The process's arguments after the program path, in order, when this process
// is the program itself. A process that only hosts the processor (a test
// runner, a plug-in host) has arguments of its own that are not paths for us,
// so there the list is empty.
juce::StringArray getCommandLineArguments();
