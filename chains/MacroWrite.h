#pragma once

// One row of a macro mapping table: the parameter prefix + name receives valueAtFull times the macro
// position b (0 to 1).
struct MacroWrite
{
    const char* prefix;
    const char* name;
    float valueAtFull;
};
