#pragma once

#include "dsp/Processor.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Settings under which a module keeps the channels of a stereo buffer apart, so that each channel must get bit for
// bit what a mono instance gives it.
struct ChannelsApartCase
{
    std::vector<std::pair<std::string, float>> settings; // parameter names without their prefix, plain values
    std::vector<std::pair<std::string, float>> halfway;  // moved when the run is half way through
    // Steers a module without parameters through its control fields before every block (counted from 0).
    std::function<void(cmz::Processor&, int block)> beforeBlock;
};

// What every module of the library promises through cmz::Processor. A module's own test file
// joins the suite with one INSTANTIATE_TEST_SUITE_P(Name, ModuleContract, ..., moduleContractName).
struct ModuleContractCase
{
    std::string name;                                      // gtest-safe identifier, e.g. "Saturator"
    std::function<std::unique_ptr<cmz::Processor>()> make; // a fresh module
    // Adds the module's parameters under a prefix; empty for modules without addParameters.
    std::function<void(juce::AudioProcessorValueTreeState::ParameterLayout&, const juce::String&)> addParameters;
    // Binds a module made by `make` to a tree under a prefix; empty for modules without bindParameters.
    std::function<void(cmz::Processor&, juce::AudioProcessorValueTreeState&, const juce::String&)> bindParameters;
    // Expected getLatencySamples() after prepare(44100 Hz, 512, 2 channels); only MultibandDynamics is non-zero.
    int latencyAt44k = 0;
    // Settings under which the stereo path must match mono instances; empty where none are listed (a module that
    // links its channels, or a case the table leaves to the other cases of its module).
    std::vector<ChannelsApartCase> channelsApart;
};

// The case of a module with its own addParameters and bindParameters, made by `make`.
template <typename Module>
ModuleContractCase boundModuleCase(std::string name, std::function<std::unique_ptr<cmz::Processor>()> make,
                                   int latencyAt44k = 0)
{
    return {std::move(name), std::move(make),
            [](juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix)
            { Module::addParameters(layout, prefix); },
            [](cmz::Processor& module, juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
            { static_cast<Module&>(module).bindParameters(tree, prefix); },
            latencyAt44k};
}

// The same for a default-constructed module.
template <typename Module> ModuleContractCase boundModuleCase(std::string name, int latencyAt44k = 0)
{
    return boundModuleCase<Module>(
        std::move(name), [] { return std::make_unique<Module>(); }, latencyAt44k);
}

// A case that also checks the stereo path against mono instances under the given settings.
inline ModuleContractCase withChannelsApart(ModuleContractCase c, std::vector<ChannelsApartCase> cases)
{
    c.channelsApart = std::move(cases);
    return c;
}

class ModuleContract : public ::testing::TestWithParam<ModuleContractCase>
{
};

std::string moduleContractName(const ::testing::TestParamInfo<ModuleContractCase>& info);

// Failure messages name the module instead of dumping the record's bytes.
inline void PrintTo(const ModuleContractCase& c, std::ostream* os)
{
    *os << c.name;
}
