#include "CommandLine.h"

#include <juce_events/juce_events.h>

juce::StringArray getCommandLineArguments()
{
    // The framework's application start-up records argv (and on Windows splits
    // the wide command line), and is the only start-up that makes the process
    // a stand-alone application.
    if (! juce::JUCEApplicationBase::isStandaloneApp())
        return {};

    // Taken at the first call, which the first processor makes at start-up: a
    // later processor ("Reset to default state") imports the same files even
    // after a file dialog has changed the working directory.
    static const auto resolved = resolveCommandLinePaths (juce::JUCEApplicationBase::getCommandLineParameterArray(),
                                                          juce::File::getCurrentWorkingDirectory());
    return resolved;
}

juce::StringArray resolveCommandLinePaths (const juce::StringArray& arguments, const juce::File& directory)
{
    juce::StringArray resolved;

    for (const auto& argument : arguments)
    {
        if (argument.isEmpty() || juce::File::isAbsolutePath (argument))
            resolved.add (argument);
        else
            resolved.add (directory.getChildFile (argument).getFullPathName());
    }

    return resolved;
}
