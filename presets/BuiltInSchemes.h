#pragma once

#include "presets/Scheme.h"

// The six built-in schemes in registry order: "RELAY", "VOID", "HEAT", "GLACIER", "MOSS", "PRISM".
std::vector<Scheme> makeBuiltInSchemes();
