#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

// Blurred path shadows (glows, drop shadows, text shadows) kept at device resolution between paints. A shadow
// is keyed by what its pixels depend on: the path's shape and place, the blur radius, the offset and how the
// context maps it onto device pixels (scale, shear, sub-pixel phase, resampling quality); never by its
// colour, which is applied when compositing. So a repaint with unchanged inputs only blits a mask, and a
// change of scheme, value or size simply makes new entries. The least recently used entries go when the
// cache outgrows its budget. Shared by every editor of the process (see drawCachedDropShadow); message
// thread only.
class DropShadowCache
{
public:
    // Draws the shadow as the JUCE 8 DropShadow::drawForPath would (see cmz::compat::drawDropShadowForPath).
    void draw(juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius, juce::Point<int> offset);

    void clear();
    size_t getNumEntries() const noexcept { return entries.size(); }
    size_t getBytes() const noexcept { return bytes; }
    int getRenders() const noexcept { return renders; }

    // What the cache may hold before it drops its least recently used entries.
    static constexpr size_t byteBudget = 32u << 20;
    static constexpr size_t entryBudget = 512;

private:
    struct Key
    {
        std::uint64_t pathHash = 0;
        juce::Rectangle<int> area;
        int radius = 0;
        juce::Point<int> offset;
        juce::AffineTransform placement;
        int quality = 0;

        bool operator==(const Key& other) const;
    };

    struct Entry
    {
        Key key;
        juce::Image image; // single channel, device pixels
        juce::Point<int> origin;
        std::uint64_t lastUse = 0;
    };

    Entry* find(const Key& key);
    Entry& add(Key key, juce::Image image, juce::Point<int> origin);
    void trim();

    std::vector<Entry> entries;
    std::uint64_t useCount = 0;
    size_t bytes = 0;
    int renders = 0;
};

// The process's shared shadow cache: it lives while an editor (its look-and-feel holds it) is open, so a
// paint outside any editor renders its shadows afresh.
void drawCachedDropShadow(juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius,
                          juce::Point<int> offset);
