// Every test runs with JUCE initialised as in a host: a message manager whose thread is the test's main
// thread, so code that posts to the message thread or checks for it behaves as it does in a DAW. Held for
// the whole run, so a test's own initialiser going out of scope never shuts the message manager down.
#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

namespace
{
class JuceTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { juceInit = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juceInit.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInit;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new JuceTestEnvironment);
} // namespace
