#pragma once

// The fuzz tone band filter's settings as the processor hands them to the FUZZ chain before every chunk.
struct FuzzToneSettings
{
    bool on = false;        // "fuzz_tone_on" is above 0.5
    float freqHz = 4000.0f; // "fuzz_tone_freq", Hz
    float width = 1.0f;     // "fuzz_tone_width"
    bool active = false;    // set by the chain: the filter ran in the previous chunk
};
