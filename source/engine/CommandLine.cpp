#include "CommandLine.h"

#include <juce_events/juce_events.h>

juce::StringArray getCommandLineArguments()
{
    // The framework's application start-up records argv (and on Windows splits
    // the wide command line), and is the only start-up that makes the process
    // a stand-alone application.
    if (! juce::JUCEApplicationBase::isStandaloneApp())
        return {};

    return juce::JUCEApplicationBase::getCommandLineParameterArray();
}
