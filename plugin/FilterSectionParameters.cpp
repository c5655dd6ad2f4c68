/*
 * Caches the raw value pointers of one section's parameters under a prefix, then turns them into a
 * FilterSectionSettings once per block. Every field starts at its settings default and hands that
 * default to readOr as the fallback, so a missing ID leaves the default in place.
 */
#include "plugin/FilterSectionParameters.h"

#include "dsp/parameters/ParameterMakers.h"

void FilterSectionParameters::bind(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    // With prefix "dry" this looks up "dry_hp", and likewise for each suffix below.
    hp = cmz::bindRaw(tree, prefix, "_hp");
    lp = cmz::bindRaw(tree, prefix, "_lp");
    hpSlope = cmz::bindRaw(tree, prefix, "_hp_slope");
    lpSlope = cmz::bindRaw(tree, prefix, "_lp_slope");
    hpResonance = cmz::bindRaw(tree, prefix, "_hp_res");
    lpResonance = cmz::bindRaw(tree, prefix, "_lp_res");
    hpShelf = cmz::bindRaw(tree, prefix, "_hp_shelf");
    lpShelf = cmz::bindRaw(tree, prefix, "_lp_shelf");
    eqOn = cmz::bindRaw(tree, prefix, "_eq_on");
    eq1Freq = cmz::bindRaw(tree, prefix, "_eq1_freq");
    eq1Gain = cmz::bindRaw(tree, prefix, "_eq1_gain");
    eq1Q = cmz::bindRaw(tree, prefix, "_eq1_q");
    eq2Freq = cmz::bindRaw(tree, prefix, "_eq2_freq");
    eq2Gain = cmz::bindRaw(tree, prefix, "_eq2_gain");
    eq2Q = cmz::bindRaw(tree, prefix, "_eq2_q");
}

FilterSectionSettings FilterSectionParameters::read() const noexcept
{
    FilterSectionSettings s;
    s.hpHz = cmz::readOr(hp, s.hpHz);
    s.lpHz = cmz::readOr(lp, s.lpHz);
    // The slope parameter holds a float, so the default int slope is passed as a float fallback.
    // slopeFromValue maps the value it reads back to the int slope the settings store.
    s.hpSlope = HpLpFilterBank::slopeFromValue(cmz::readOr(hpSlope, float(s.hpSlope)));
    s.lpSlope = HpLpFilterBank::slopeFromValue(cmz::readOr(lpSlope, float(s.lpSlope)));
    s.hpResonance = cmz::readOr(hpResonance, s.hpResonance);
    s.lpResonance = cmz::readOr(lpResonance, s.lpResonance);
    s.hpShelfDb = cmz::readOr(hpShelf, s.hpShelfDb);
    s.lpShelfDb = cmz::readOr(lpShelf, s.lpShelfDb);
    s.bell1 = {cmz::readOr(eq1Freq, s.bell1.frequencyHz), cmz::readOr(eq1Gain, s.bell1.gainDb),
               cmz::readOr(eq1Q, s.bell1.q)};
    s.bell2 = {cmz::readOr(eq2Freq, s.bell2.frequencyHz), cmz::readOr(eq2Gain, s.bell2.gainDb),
               cmz::readOr(eq2Q, s.bell2.q)};
    // A missing switch reads as on, matching the settings default.
    s.enabled = cmz::readSwitchOr(eqOn, true);
    return s;
}
