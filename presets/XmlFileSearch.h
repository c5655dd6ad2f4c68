#pragma once

#include <juce_core/juce_core.h>

// The files matching "*.xml" in a folder, in the order of the directory walk. Symbolic links are followed,
// but a folder already walked (by its real path) is never entered again, so link cycles end the walk
// instead of looping. With recursive false only the folder's own files are listed.
juce::Array<juce::File> findXmlFiles(const juce::File& folder, bool recursive);
