/*
 * Walks the path name by name between slashes, rejecting it at the first bad name.
 */
#include "presets/PathBelowFolder.h"

bool isPathBelowFolder(std::string_view path)
{
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos)
        return false;
    size_t start = 0;
    for (;;)
    {
        const auto end = path.find('/', start);
        const auto name = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Empty names come from doubled or trailing slashes, as in "a//b" or "a/".
        if (name.empty() || name == "." || name == "..")
            return false;
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}
