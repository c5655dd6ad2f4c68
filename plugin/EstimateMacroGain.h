#pragma once

// How much louder, in dB, the macros WUMP, FUZZ, WIDE and DISP make the signal: a fixed polynomial of the
// four macro values (parameter units 0..127; values outside count as the nearest end, NaN as 0).
// The dry level adds it so that the dry path keeps pace with the wet one; AUTO GAIN takes it back out.
// Pure; any thread.
float estimateMacroGain(float wump, float buzz, float wide, float disp) noexcept;

// The same polynomial before the final clamp to -5..21 dB.
float macroGainPolynomial(float wump, float buzz, float wide, float disp) noexcept;
