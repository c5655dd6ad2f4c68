/*
 * Builds the list of parameter IDs that the plugin state covers: a fixed list, followed by a
 * "dry_" copy of every fixed ID that begins with "in_". The list is built once into a static and
 * shared by reference.
 */
#include "plugin/StateParameterIds.h"

juce::StringArray buildStateParameterIds()
{
    static const char* const fixedIds[] = {
        "wd_wide",
        "buzz",
        "disp",
        "disp_freq",
        "shift",
        "shift_freq",
        "wump",
        "dry_wet",
        "ts_amount",
        "ts_speed",
        "in_gain",
        "out_gain",
        "in_hp",
        "in_lp",
        "out_hp",
        "out_lp",
        "bypass",
        "softClip",
        "in_hp_slope",
        "in_lp_slope",
        "out_hp_slope",
        "out_lp_slope",
        "mix",
        "dry_gain",
        "shift_sync",
        "in_eq1_freq",
        "in_eq1_gain",
        "in_eq1_q",
        "in_eq2_freq",
        "in_eq2_gain",
        "in_eq2_q",
        "out_eq1_freq",
        "out_eq1_gain",
        "out_eq1_q",
        "out_eq2_freq",
        "out_eq2_gain",
        "out_eq2_q",
        "in_eq_on",
        "out_eq_on",
        "fuzz_tone_on",
        "fuzz_tone_freq",
        "fuzz_tone_width",
        "in_hp_res",
        "in_lp_res",
        "out_hp_res",
        "out_lp_res",
        "in_hp_shelf",
        "in_lp_shelf",
        "out_hp_shelf",
        "out_lp_shelf",
        "disp_on",
        "shift_on",
        "ts_on",
        "tight",
        "tight_on",
    };

    juce::StringArray ids;
    for (auto* id : fixedIds)
        ids.add(id);

    // The dry section mirrors the input section: each "in_" ID has a "dry_" twin.
    const int fixedCount = ids.size();
    for (int i = 0; i < fixedCount; ++i)
        if (ids[i].startsWith("in_"))
            ids.add("dry" + ids[i].substring(2));

    return ids;
}

const juce::StringArray& getStateParameterIds()
{
    // Built on the first call and reused after that.
    static const juce::StringArray ids = buildStateParameterIds();
    return ids;
}
