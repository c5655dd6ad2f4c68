/*
 * Sends the FUZZ chain's fixed tables to their slots: each writer passes its table to one
 * template, which calls slot.set once per row in table order.
 */
#include "chains/FuzzSoundDesign.h"

namespace
{
// Works for any range of (parameter, value) pairs whose parameter type the slot's set accepts.
template <typename Slot, typename Table> void writeTable(const Slot& slot, const Table& table) noexcept
{
    for (const auto& [parameter, value] : table)
        slot.set(parameter, value);
}
} // namespace

void writeNoiseVocoderDefaults(const NoiseVocoderSlot& slot) noexcept
{
    writeTable(slot, fuzzSoundDesign::vocoderValues);
}

void writeReduxDefaults(const ReduxSlot& slot) noexcept
{
    writeTable(slot, fuzzSoundDesign::reduxValues);
}

void writeFuzzSaturatorDefaults(const SaturatorSlot& slot) noexcept
{
    writeTable(slot, fuzzSoundDesign::saturatorValues);
}

void writeDynamicTubeDefaults(const DynamicTubeSlot& slot) noexcept
{
    writeTable(slot, fuzzSoundDesign::tubeValues);
}
