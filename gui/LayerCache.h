#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>
#include <vector>

// Small pictures that are repainted far more often than they change (lit keys, the title, the readout), kept
// at device resolution between paints. The caller names a picture by a hash of everything it depends on
// (see LayerCache::Hash); the cache adds how the context maps it onto device pixels (scale, shear,
// sub-pixel phase, resampling quality). A paint with a known key only blits the copy; a new key renders the
// picture once into a new copy. The least recently used copies go when the cache outgrows its budget.
// Shared by every editor of the process (the look-and-feel holds it); message thread only.
class LayerCache
{
public:
    // FNV-1a over the inputs of a picture.
    struct Hash
    {
        std::uint64_t value = 1469598103934665603ull;

        Hash& add(const void* data, size_t size);
        Hash& add(float v) { return add(&v, sizeof(v)); }
        Hash& add(int v) { return add(&v, sizeof(v)); }
        Hash& add(bool v) { return add(v ? 1 : 0); }
        Hash& add(juce::Colour c) { return add((int)c.getARGB()); }
        Hash& add(juce::Rectangle<float> r) { return add(r.getX()).add(r.getY()).add(r.getWidth()).add(r.getHeight()); }
        Hash& add(const juce::String& s) { return add(s.toRawUTF8(), s.getNumBytesAsUTF8()); }
    };

    // Draws what `render` paints in the caller's coordinates within `userArea` (nothing outside it is kept),
    // moved by `shift` rounded to whole device pixels: a picture that only shakes keeps its copy.
    void draw(juce::Graphics& g, std::uint64_t contentKey, juce::Rectangle<float> userArea,
              const std::function<void(juce::Graphics&)>& render, juce::Point<float> shift = {});

    void clear();
    size_t getNumEntries() const noexcept { return entries.size(); }
    int getRenders() const noexcept { return renders; }

    static constexpr size_t byteBudget = 32u << 20;
    static constexpr size_t entryBudget = 256;

private:
    struct Entry
    {
        std::uint64_t content = 0;
        juce::Rectangle<float> area;
        juce::AffineTransform placement;
        int quality = 0;
        juce::Image image; // ARGB, device pixels
        juce::Point<int> origin;
        std::uint64_t lastUse = 0;
    };

    void trim();

    std::vector<Entry> entries;
    std::uint64_t useCount = 0;
    size_t bytes = 0;
    int renders = 0;
};

// The process's shared layer cache: alive while an editor is open; without one, `render` runs directly.
void drawCachedLayer(juce::Graphics& g, std::uint64_t contentKey, juce::Rectangle<float> userArea,
                     const std::function<void(juce::Graphics&)>& render, juce::Point<float> shift = {});
