#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <vector>

// Turns a preset load into 180 ms glides: a snapshot of the preset parameters just before the load, then a cubic
// ease-out from each changed parameter's old value to its new one, written to the parameters themselves (so the
// controls and the sound move together) as plain host-notifying changes. The sync switch is never glided: passing
// through its midpoint would swap the SHIFT values mid-glide, so it keeps the value the load wrote. The writes are not
// user edits; `isGlideWrite` tells the preset's change tracking so. A parameter another hand takes mid-glide (a gesture
// begins on it, or it no longer holds the value the glide last wrote) is left to that hand: its glide stops there and
// writes it no more, while the others glide on. Times come from the GUI clock's 32-bit millisecond counter
// (AnimationClock, which tests replace); elapsed times survive its wrap. Message thread only.
class PresetGlides : private juce::AudioProcessorParameter::Listener
{
public:
    struct Glide
    {
        juce::String parameterID;
        float from = 0.0f;
        float to = 0.0f;
        juce::uint32 start = 0;
        int durationMs = 180;
        // The parameter's normalised value after the glide's last write, read back.
        float written = 0.0f;
        // A gesture began on the parameter: another hand has it.
        bool taken = false;
    };

    static constexpr int durationMs = 180;
    // How long after its end a glide's last write may still reach the parameter tree's stored state.
    static constexpr juce::uint32 settleMs = 1000;

    explicit PresetGlides(juce::AudioProcessorValueTreeState& tree);
    ~PresetGlides() override;
    PresetGlides(const PresetGlides&) = delete;
    PresetGlides& operator=(const PresetGlides&) = delete;

    // Before a load: the plain values of the listed parameters that exist (each ID once).
    void snapshot(const juce::StringArray& ids);
    // After a load: a glide per changed parameter, then the start values written at once.
    void start();
    // Every editor tick: writes each glide's current value and drops the finished ones.
    void advance();
    // Ends every running glide at once at its end value (but those another hand has taken), written as its last tick
    // would write it (host-notifying, and known to `isGlideWrite` as a glide's write). The editor does this when it
    // closes, so the loaded preset is never left half-applied.
    void finish();

    // Whether a change of the parameter to this plain value came from a glide rather than the user.
    bool isGlideWrite(const juce::String& parameterID, float plainValue);

    const std::vector<Glide>& getGlides() const noexcept { return glides; }
    bool hasSnapshot() const noexcept { return !snapshotValues.empty(); }

    // The eased value of a glide at a progress of 0..1.
    static float valueAt(const Glide& glide, float progress) noexcept;

private:
    void write(Glide& glide, float plainValue);
    void advanceTo(juce::uint32 now);
    bool takenByAnotherHand(const Glide& glide) const;
    void stopListening(const Glide& glide);

    // Host automation may tell listeners on the audio thread: the value check at each tick covers it instead.
    void parameterValueChanged(int, float) override {}
    void parameterGestureChanged(int parameterIndex, bool gestureIsStarting) override;

    juce::AudioProcessorValueTreeState& tree;
    std::map<juce::String, float> snapshotValues;
    std::vector<Glide> glides;

    struct Settling
    {
        float target;
        juce::uint32 endedAt;
    };
    std::map<juce::String, Settling> settling;
};
