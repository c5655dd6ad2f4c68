// One processor driven from three threads at once, as in a DAW: the audio thread processes (and receives
// "shift_sync" automation), the message thread does what the editor and the host's user actions do, and a host
// thread saves the state in the background. Run under ThreadSanitizer by scripts/test.sh.
#include "plugin/ProcessorFixture.h"
#include "presets/PresetManager.h"
#include "presets/Scheme.h"
#include "tests/presets/PresetTestSupport.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace WUMP_UNIT_ID
{

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int preparedBlock = 512;

bool allFinite(const juce::AudioBuffer<float>& buffer, int numSamples)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const float* x = buffer.getReadPointer(ch);
        for (int i = 0; i < numSamples; ++i)
            if (!std::isfinite(x[i]))
                return false;
    }
    return true;
}

// The audio thread as a plug-in wrapper runs it: under the processor's callback lock, skipping blocks while
// processing is suspended, alternating short and full host blocks, with "shift_sync" automation now and then.
class AudioThread
{
public:
    explicit AudioThread(GainAudioProcessor& processorToRun) : p(processorToRun), thread([this] { run(); }) {}

    ~AudioThread() { stop(); }

    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

    long blocks() const noexcept { return processed.load(); }
    bool sawNonFiniteOutput() const noexcept { return nonFinite.load(); }
    void automateShiftSync(bool on) noexcept { shiftSyncAutomation = on; }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer(2, preparedBlock);
        juce::MidiBuffer midi;
        juce::Random random(11);
        auto* shiftSync = p.apvts.getParameter("shift_sync");
        for (long i = 0; !stopping.load(); ++i)
        {
            const int n = i % 2 == 0 ? 64 : preparedBlock;
            for (int ch = 0; ch < 2; ++ch)
                for (int s = 0; s < n; ++s)
                    buffer.setSample(ch, s, 0.5f * (random.nextFloat() - 0.5f));

            // A host delivers automation on its audio thread, just before the block.
            if (shiftSyncAutomation.load() && i % 61 == 0)
                shiftSync->setValueNotifyingHost(shiftSync->getValue() > 0.5f ? 0.0f : 1.0f);

            {
                const juce::ScopedLock lock(p.getCallbackLock());
                if (p.isSuspended())
                    buffer.clear();
                else
                {
                    juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), 2, 0, n);
                    p.processBlock(block, midi);
                }
            }
            if (!allFinite(buffer, n))
                nonFinite = true;
            ++processed;
        }
    }

    GainAudioProcessor& p;
    std::atomic<bool> stopping{false};
    std::atomic<bool> nonFinite{false};
    std::atomic<bool> shiftSyncAutomation{true};
    std::atomic<long> processed{0};
    std::thread thread;
};

// A host saving the project in the background, as autosaves do.
class HostSaveThread
{
public:
    explicit HostSaveThread(GainAudioProcessor& processorToSave)
        : p(processorToSave), thread(
                                  [this]
                                  {
                                      while (!stopping.load())
                                      {
                                          juce::MemoryBlock block;
                                          p.getStateInformation(block);
                                          if (block.getSize() > 8)
                                              ++saves;
                                          std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                      }
                                  })
    {
    }

    ~HostSaveThread() { stop(); }

    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

    long count() const noexcept { return saves.load(); }

private:
    GainAudioProcessor& p;
    std::atomic<bool> stopping{false};
    std::atomic<long> saves{0};
    std::thread thread;
};

juce::MemoryBlock saveState(GainAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}
} // namespace

using ProcessorConcurrency = ProcessorFixture;

TEST_F(ProcessorConcurrency, EditorHostAndAudioThreadsShareOneProcessor)
{
    writePreset(true, "Alpha", {{"wump", 40.0f}, {"buzz", 20.0f}, {"shift_sync", 0.0f}});
    writePreset(true, "Beta", {{"wump", 110.0f}, {"wd_wide", 60.0f}, {"shift_sync", 1.0f}, {"mix", 70.0f}});
    writePreset(false, "Gamma", {{"disp", 90.0f}, {"tight", 50.0f}, {"shift", 30.0f}});

    GainAudioProcessor p;
    ASSERT_TRUE(presets_test::listTakenIn(*p.presetManager));
    ASSERT_EQ(p.presetManager->getPresets().size(), 3u);
    p.setRateAndBufferSizeDetails(sampleRate, preparedBlock);
    p.prepareToPlay(sampleRate, preparedBlock);
    const auto savedEarly = saveState(p);

    AudioThread audio(p);
    HostSaveThread host(p);

    // The message thread: the editor's timer and controls, and the user's preset and state actions.
    juce::Random random(5);
    auto* mm = juce::MessageManager::getInstance();
    std::vector<float> frame(AnalysisFifo::frameSize);
    const char* moved[] = {"wump", "buzz", "wd_wide", "disp", "shift", "mix", "tight", "in_gain", "softClip", "ts_on"};
    long frames = 0;
    // Three seconds of it at least, and on until the audio and host threads have run enough rounds to have met
    // the message thread's work many times: a slow or loaded machine mixes for longer, never for fewer rounds.
    // The limit only ends a run whose threads stopped.
    const auto start = std::chrono::steady_clock::now();
    const auto atLeast = start + std::chrono::seconds(3);
    const auto limit = start + std::chrono::seconds(300);
    const auto mixedEnough = [&]
    { return std::chrono::steady_clock::now() >= atLeast && audio.blocks() > 100 && host.count() > 10; };
    for (int step = 0; !mixedEnough() && std::chrono::steady_clock::now() < limit; ++step)
    {
        // The analyser's tap changes every half second, slow enough for frames to fill even under a sanitizer.
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        p.analysisFifo.selectedTap = 1 + (int)(elapsed / 500 % 3);
        const float inPeak = p.takeInputPeak();
        const float outPeak = p.takeOutputPeak();
        ASSERT_TRUE(std::isfinite(inPeak) && inPeak >= 0.0f);
        ASSERT_TRUE(std::isfinite(outPeak) && outPeak >= 0.0f);

        if (p.analysisFifo.copyLatestFrame(frame.data()))
        {
            ++frames;
            for (float x : frame)
                ASSERT_TRUE(std::isfinite(x));
        }

        p.soloMode = random.nextInt(3);
        p.colourSchemeIndex = random.nextInt(getNumSchemes());
        p.vfxEnabled = random.nextBool();
        p.vfxFrameHz = random.nextInt(61);

        auto* parameter = p.apvts.getParameter(moved[random.nextInt((int)std::size(moved))]);
        parameter->setValueNotifyingHost(random.nextFloat());

        switch (step % 9)
        {
        case 0:
            p.presetManager->loadNextPreset();
            break;
        case 2:
            p.presetManager->loadPreviousPreset();
            break;
        case 4:
            p.setStateInformation(savedEarly.getData(), (int)savedEarly.getSize());
            break;
        case 6:
        {
            const auto block = saveState(p);
            p.setStateInformation(block.getData(), (int)block.getSize());
            break;
        }
        case 8:
            p.setOversamplingOrder(random.nextInt(3));
            break;
        default:
            break;
        }

        // Let the message loop run as a host's does: the parameter trees' timers and the processor's own.
        if (step % 4 == 0)
            mm->runDispatchLoopUntil(1);
    }

    // What the editor and the host set last must stand once everything has settled.
    host.stop();
    p.analysisFifo.selectedTap = AnalysisFifo::none; // the analyser closes
    audio.automateShiftSync(false);
    const long blocksWhenAutomationStopped = audio.blocks();
    while (audio.blocks() < blocksWhenAutomationStopped + 2) // an automation step under way has finished
        std::this_thread::yield();
    p.presetManager->loadPreset(1);
    set(p, "wump", 77.0f);
    set(p, "shift_sync", 0.0f);
    set(p, "mix", 55.0f);
    p.soloMode = 2;
    p.colourSchemeIndex = getNumSchemes() - 1;
    p.vfxEnabled = false;
    p.vfxFrameHz = 24;
    p.setOversamplingOrder(2);
    const int latencyAtOrder2 = p.getLatencySamples();
    const long blocksBefore = audio.blocks();
    while (audio.blocks() < blocksBefore + 50)
        std::this_thread::yield();
    audio.stop();
    p.handlePendingShiftSyncChange();

    EXPECT_FALSE(audio.sawNonFiniteOutput());
    EXPECT_GT(audio.blocks(), 100);
    EXPECT_GT(host.count(), 10);
    RecordProperty("analyserFrames", (int)frames); // none under a sanitizer's slow audio thread, many without

    EXPECT_EQ(p.presetManager->getCurrentIndex(), 1);
    EXPECT_EQ(value(p, "wump"), 77.0f);
    EXPECT_EQ(value(p, "mix"), 55.0f);
    EXPECT_EQ(value(p, "shift_sync"), 0.0f);
    EXPECT_FALSE(p.shiftSyncActive);
    EXPECT_FALSE(p.isShiftSyncChangePending());
    EXPECT_FALSE(p.isLoadingState);
    EXPECT_EQ(p.soloMode, 2);
    EXPECT_EQ(p.colourSchemeIndex, getNumSchemes() - 1);
    EXPECT_FALSE(p.vfxEnabled);
    EXPECT_EQ(p.vfxFrameHz, 24);
    EXPECT_EQ(p.oversamplingOrder, 2);
    EXPECT_EQ(p.getLatencySamples(), latencyAtOrder2);

    // A save after all that restores into a fresh instance as the same state.
    const auto finalState = saveState(p);
    GainAudioProcessor restored;
    restored.setStateInformation(finalState.getData(), (int)finalState.getSize());
    EXPECT_EQ(saveState(restored), finalState);
}
} // namespace WUMP_UNIT_ID
