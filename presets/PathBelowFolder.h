#pragma once

#include <string_view>

// Whether `path` is one a walk could list below a folder: relative, names joined by "/", none of them empty, "." or
// "..", and no NUL. What outside files (the library's index, the image of a walk's list) say lies below a preset
// folder is taken only where it does: nothing they hold names a file elsewhere.
bool isPathBelowFolder(std::string_view path);
