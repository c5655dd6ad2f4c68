#pragma once

#include <cctype>
#include <string>

// A parameterised case's name for GoogleTest, which takes letters, digits and underscores only: every other
// character of the readable name becomes an underscore.
inline std::string caseName(std::string readable)
{
    for (auto& ch : readable)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return readable;
}
