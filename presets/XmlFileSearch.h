#pragma once

#include <juce_core/juce_core.h>

// The files matching "*.xml" in a folder, in the order of the directory walk. Symbolic links are followed,
// but a folder already walked (by its real path) is never entered again, so link cycles end the walk
// instead of looping. With recursive false only the folder's own files are listed.
//
// The walk is bounded so that a folder (or a link in it to a large system tree) can never stall the caller:
// it goes at most maxFolderDepth folders deep and looks at no more than maxFolderEntries entries (files and
// folders, links included), in all folders together. Links that lead out of the folder are followed under the
// same caps. A user's preset folders hold some hundreds of entries, a few levels deep.
constexpr int maxFolderDepth = 32;
constexpr int maxFolderEntries = 4096;

juce::Array<juce::File> findXmlFiles(const juce::File& folder, bool recursive);
