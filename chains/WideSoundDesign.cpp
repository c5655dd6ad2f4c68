/*
 * Sends the ensemble and delay tables to their slots pair by pair, in table order, through each
 * slot's set.
 */
#include "chains/WideSoundDesign.h"

void writeEnsembleDefaults(const ChorusEnsembleSlot& slot) noexcept
{
    for (const auto& [parameter, value] : wideSoundDesign::ensembleValues)
        slot.set(parameter, value);
}

void writeDelayDefaults(const DelaySlot& slot) noexcept
{
    for (const auto& [parameter, value] : wideSoundDesign::delayValues)
        slot.set(parameter, value);
}
