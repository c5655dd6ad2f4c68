/*
 * Holds the fixed defaults for the outer multiband dynamics, the outer EQ and the FUZZ EQ as lists
 * of parameter ID and value, and writes them into a parameter tree. Each list is built on first
 * use into a function-local static and returned by reference. The apply functions walk a list in
 * order and write each entry through setParameterValue, so an ID the tree lacks is left alone.
 */
#include "plugin/OuterModuleDefaults.h"

#include "dsp/parameters/ParameterWrite.h"

namespace OuterModuleDefaults
{
namespace
{
// One band's dynamics settings, in the same order as the names array in makeMbdEntries; the two
// must stay aligned.
struct Band
{
    float enable, solo, inputDb, outputDb, belowThr, belowRatio, aboveThr, aboveRatio, attack, release;
};

// The fields follow the suffixes makeEqEntries appends: on, type, freq, gain, q.
struct EqBand
{
    float on, type, freq, gain, q;
};

// Eight section-wide entries come first, then ten per band, which makes 38 entries in all.
std::vector<Entry> makeMbdEntries()
{
    std::vector<Entry> entries = {
        {"outer_mbd.output", 0.0f},        {"outer_mbd.time", 100.0f},   {"outer_mbd.amount", 50.0f},
        {"outer_mbd.detection", 1.0f},     {"outer_mbd.softKnee", 1.0f}, {"outer_mbd.crossLow", 98.34f},
        {"outer_mbd.crossHigh", 1661.19f}, {"outer_mbd.scEnable", 0.0f},
    };

    const std::pair<const char*, Band> bands[] = {
        {"low_", {1, 0, 6, 0, -80, 1, -21, 3.56f, 119.99f, 363.86f}},
        {"mid_", {1, 0, 6, 0, -80, 1, -22, 2.02f, 80, 282.36f}},
        {"high_", {1, 0, 6, 0, -80, 1, -25, 2.53f, 60, 219.12f}},
    };
    // The names pair with the values array by position, so a new Band field needs its name at the
    // same place here.
    const char* names[] = {"enable",     "solo",     "inputDb",    "outputDb", "belowThr",
                           "belowRatio", "aboveThr", "aboveRatio", "attack",   "release"};
    for (const auto& [prefix, b] : bands)
    {
        const float values[] = {b.enable,     b.solo,     b.inputDb,    b.outputDb, b.belowThr,
                                b.belowRatio, b.aboveThr, b.aboveRatio, b.attack,   b.release};
        for (size_t i = 0; i < std::size(names); ++i)
        {
            // Example: prefix "mid_" with "attack" gives the ID "outer_mbd.mid_attack" with the
            // value 80.
            entries.push_back({juce::String("outer_mbd.") + prefix + names[i], values[i]});
        }
    }
    return entries;
}

// Three section entries come first, then five per band, which makes 43 entries. Each ID is the
// prefix plus a name, such as "outer_eq.band3_freq".
std::vector<Entry> makeEqEntries(const char* prefix, float adaptiveQ, const EqBand (&bands)[8])
{
    std::vector<Entry> entries;
    auto add = [&](const juce::String& name, float value) { entries.push_back({prefix + name, value}); };
    add("mode", 0.0f);
    add("outGain", 0.0f);
    add("adaptiveQ", adaptiveQ);
    for (int i = 0; i < 8; ++i)
    {
        // IDs number the bands from 1, so index 0 becomes "band1_".
        const auto band = "band" + juce::String(i + 1) + "_";
        add(band + "on", bands[i].on);
        add(band + "type", bands[i].type);
        add(band + "freq", bands[i].freq);
        add(band + "gain", bands[i].gain);
        add(band + "q", bands[i].q);
    }
    return entries;
}

// Band types: 2 Low Shelf, 3 Peak, 5 High Shelf.
constexpr EqBand outerEqBands[8] = {
    {1, 2, 99.99f, 4.09f, 1.87f},
    {1, 3, 202.06f, -2.85f, 1.46f},
    {1, 3, 3516.96f, -2.11f, 0.93f},
    {1, 5, 18478.26f, -0.33f, 0.71f},
    {1, 2, 100, 0, 0.71f},
    {1, 3, 600, 0, 0.9f},
    {1, 3, 180, 0, 1},
    {1, 5, 6000, 0, 0.71f},
};

// The last four FUZZ EQ bands are written as off (on = 0).
constexpr EqBand buzzEqBands[8] = {
    {1, 2, 500, 0, 0.71f},  {1, 3, 2500, 0, 1},     {1, 3, 4000, 0, 1},     {1, 5, 5000, 0, 0.71f},
    {0, 3, 1000, 0, 0.71f}, {0, 3, 2000, 0, 0.71f}, {0, 3, 4000, 0, 0.71f}, {0, 3, 8000, 0, 0.71f},
};

void apply(juce::AudioProcessorValueTreeState& tree, const std::vector<Entry>& entries)
{
    for (const auto& e : entries)
        setParameterValue(tree, e.id, e.value);
}
} // namespace

const std::vector<Entry>& outerMbdEntries()
{
    // C++ initialises a function-local static once, even when first calls come from several
    // threads.
    static const auto entries = makeMbdEntries();
    return entries;
}

const std::vector<Entry>& outerEqEntries()
{
    static const auto entries = makeEqEntries("outer_eq.", 1.0f, outerEqBands);
    return entries;
}

const std::vector<Entry>& buzzEqEntries()
{
    static const auto entries = makeEqEntries("buzz_eq.", 0.0f, buzzEqBands);
    return entries;
}

void applyOuterMbd(juce::AudioProcessorValueTreeState& chainParams)
{
    apply(chainParams, outerMbdEntries());
}

void applyOuterEq(juce::AudioProcessorValueTreeState& chainParams)
{
    apply(chainParams, outerEqEntries());
}

void applyBuzzEq(juce::AudioProcessorValueTreeState& chainParams)
{
    apply(chainParams, buzzEqEntries());
}
} // namespace OuterModuleDefaults
