#include "editor/PresetGlides.h"

#include "gui/AnimationClock.h"

#include <algorithm>
#include <cmath>

namespace
{
// Switching sync mode moves SHIFT between its two stored values; it must happen once, at the load's value.
const char* const neverGlided = "shift_sync";
} // namespace

PresetGlides::PresetGlides(juce::AudioProcessorValueTreeState& t) : tree(t) {}

PresetGlides::~PresetGlides()
{
    for (const auto& glide : glides)
        stopListening(glide);
}

void PresetGlides::snapshot(const juce::StringArray& ids)
{
    snapshotValues.clear();
    for (const auto& id : ids)
        if (auto* value = tree.getRawParameterValue(id))
            snapshotValues[id] = value->load();
}

void PresetGlides::start()
{
    if (snapshotValues.empty())
        return;

    const auto now = AnimationClock::millisecondCounter();
    for (const auto& [id, old] : snapshotValues)
    {
        auto* value = tree.getRawParameterValue(id);
        if (value == nullptr || id == neverGlided)
            continue;
        const float current = value->load();
        if (std::abs(current - old) < 1.0e-6f)
            continue;
        glides.erase(
            std::remove_if(glides.begin(), glides.end(), [&id = id](const Glide& g) { return g.parameterID == id; }),
            glides.end());
        settling.erase(id);
        auto* parameter = tree.getParameter(id);
        glides.push_back({id, old, current, now, durationMs, parameter->getValue()});
        // Listening stops with the glide; a restarted glide of the same parameter listens on.
        parameter->addListener(this);
    }
    snapshotValues.clear();
    // At the glides' own start time, so every parameter is back exactly at its old value before anything is painted or
    // processed, however long the load itself took.
    advanceTo(now);
}

float PresetGlides::valueAt(const Glide& glide, float p) noexcept
{
    if (p >= 1.0f)
        return glide.to;
    const float rest = 1.0f - p;
    return glide.from + (1.0f - rest * rest * rest) * (glide.to - glide.from);
}

void PresetGlides::write(Glide& glide, float plainValue)
{
    if (auto* p = tree.getParameter(glide.parameterID))
    {
        p->setValueNotifyingHost(juce::jlimit(0.0f, 1.0f, p->convertTo0to1(plainValue)));
        // Read back rather than computed: the parameter keeps its own legal steps.
        glide.written = p->getValue();
    }
}

bool PresetGlides::takenByAnotherHand(const Glide& glide) const
{
    if (glide.taken)
        return true;
    auto* p = tree.getParameter(glide.parameterID);
    return p != nullptr && std::abs(p->getValue() - glide.written) > 1.0e-6f;
}

void PresetGlides::stopListening(const Glide& glide)
{
    if (auto* p = tree.getParameter(glide.parameterID))
        p->removeListener(this);
}

void PresetGlides::parameterGestureChanged(int parameterIndex, bool gestureIsStarting)
{
    // The glides write outside any gesture: a gesture beginning is another hand's. Only marked here; the glide is
    // dropped at its next step, never from inside the parameter's own call.
    if (!gestureIsStarting)
        return;
    for (auto& glide : glides)
        if (auto* p = tree.getParameter(glide.parameterID); p != nullptr && p->getParameterIndex() == parameterIndex)
            glide.taken = true;
}

void PresetGlides::advance()
{
    if (!glides.empty())
        advanceTo(AnimationClock::millisecondCounter());
}

void PresetGlides::advanceTo(juce::uint32 now)
{
    for (size_t i = 0; i < glides.size();)
    {
        auto& glide = glides[i];
        // The hand keeps the parameter at its own value: no more writes, and no last write to expect.
        if (takenByAnotherHand(glide))
        {
            stopListening(glide);
            glides.erase(glides.begin() + (std::ptrdiff_t)i);
            continue;
        }
        // Unsigned difference: right across the counter's wrap.
        const auto elapsed = static_cast<juce::uint32>(now - glide.start);
        const float p = juce::jlimit(0.0f, 1.0f, (float)elapsed / (float)glide.durationMs);
        write(glide, valueAt(glide, p));
        if (p >= 1.0f)
        {
            settling[glide.parameterID] = {glide.to, now};
            stopListening(glide);
            glides.erase(glides.begin() + (std::ptrdiff_t)i);
        }
        else
        {
            ++i;
        }
    }
}

void PresetGlides::finish()
{
    const auto now = AnimationClock::millisecondCounter();
    for (auto& glide : glides)
    {
        stopListening(glide);
        // A parameter another hand has keeps the hand's value, however the preset meant to end.
        if (takenByAnotherHand(glide))
            continue;
        write(glide, glide.to);
        settling[glide.parameterID] = {glide.to, now};
    }
    glides.clear();
}

bool PresetGlides::isGlideWrite(const juce::String& parameterID, float plainValue)
{
    for (const auto& glide : glides)
        if (glide.parameterID == parameterID)
            return !takenByAnotherHand(glide);

    const auto it = settling.find(parameterID);
    if (it == settling.end())
        return false;
    const bool recent =
        static_cast<juce::uint32>(AnimationClock::millisecondCounter() - it->second.endedAt) <= settleMs;
    // The stored state holds the value after a round trip through the normalised range.
    const float target = it->second.target;
    const bool atTarget = std::abs(plainValue - target) <= 1.0e-5f * juce::jmax(1.0f, std::abs(target));
    if (!recent || atTarget)
        settling.erase(it);
    return recent && atTarget;
}
