// The picture tool's command line: asking for help, or giving an option it does not know, prints how to use it
// and writes nothing (no folder named after the option, no pictures).
#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

namespace
{
juce::File tool()
{
    // Built beside this test program.
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile).getSiblingFile("wump_editor_snapshots");
}

struct Run
{
    juce::String output;
    juce::uint32 exitCode = 0;
    bool finished = false;
};

Run run(const juce::StringArray& arguments)
{
    Run result;
    juce::ChildProcess child;
    juce::StringArray command{tool().getFullPathName()};
    command.addArray(arguments);
    if (!child.start(command))
        return result;
    result.output = child.readAllProcessOutput();
    result.finished = child.waitForProcessToFinish(120000);
    result.exitCode = child.getExitCode();
    return result;
}
} // namespace

TEST(SnapshotTool, HelpAndUnknownOptionsPrintTheUsageAndWriteNothing)
{
    if (!tool().existsAsFile())
        GTEST_SKIP() << "wump_editor_snapshots is not built beside the tests";

    struct Case
    {
        const char* argument;
        bool succeeds;
    };
    for (const auto& c : {Case{"-h", true}, Case{"--help", true}, Case{"--bogus", false}, Case{"-x", false}})
    {
        SCOPED_TRACE(c.argument);
        // The tool takes a relative folder from its working folder, which is where the test runs.
        const auto wouldBe = juce::File::getCurrentWorkingDirectory().getChildFile(c.argument);
        ASSERT_FALSE(wouldBe.exists()) << "left over from an earlier run: " << wouldBe.getFullPathName();

        const auto result = run({c.argument});
        ASSERT_TRUE(result.finished);
        EXPECT_TRUE(result.output.containsIgnoreCase("usage")) << result.output;
        EXPECT_FALSE(result.output.contains("wrote")) << result.output;
        EXPECT_EQ(result.exitCode == 0, c.succeeds) << result.exitCode;
        EXPECT_FALSE(wouldBe.exists());
        wouldBe.deleteRecursively();
    }
}
