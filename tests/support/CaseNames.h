#pragma once

#include <juce_core/juce_core.h>

#include <string>

// A table row's name as a test's name: letters and digits only, as the test
// framework requires.
inline std::string caseName (const char* name)
{
    return juce::String (name).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").toStdString();
}

// For INSTANTIATE_TEST_SUITE_P over rows with a `name`.
struct NamedCase
{
    template <typename Info>
    std::string operator() (const Info& info) const { return caseName (info.param.name); }
};
