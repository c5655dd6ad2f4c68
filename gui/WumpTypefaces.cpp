/*
 * Builds the four shared typefaces from the font data compiled into the binary when the singleton
 * is first requested. JUCE deletes the singleton at shutdown, and the destructor then releases
 * each face.
 */
#include "gui/WumpTypefaces.h"

#include "BinaryData.h"

namespace
{
// Gives null for absent or empty data without asking the platform. Otherwise the platform builds
// the face from the bytes, and that face may itself be null.
juce::Typeface::Ptr makeTypeface(const char* data, int size)
{
    if (data == nullptr || size <= 0)
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor(data, (size_t)size);
}
} // namespace

JUCE_IMPLEMENT_SINGLETON(WumpTypefaces)

WumpTypefaces::WumpTypefaces()
{
    display = makeTypeface(BinaryData::WUMPSlimmerRegular_ttf, BinaryData::WUMPSlimmerRegular_ttfSize);
    ui = makeTypeface(BinaryData::SpaceGroteskBold_ttf, BinaryData::SpaceGroteskBold_ttfSize);
    mono = makeTypeface(BinaryData::JetBrainsMonoBold_ttf, BinaryData::JetBrainsMonoBold_ttfSize);
    logo = makeTypeface(BinaryData::BagelFatOneCopperMoss_ttf, BinaryData::BagelFatOneCopperMoss_ttfSize);
}

WumpTypefaces::~WumpTypefaces()
{
    // The faces are released and the instance pointer is cleared, so a request after JUCE starts
    // again builds a fresh set.
    logo = nullptr;
    mono = nullptr;
    ui = nullptr;
    display = nullptr;
    clearSingletonInstance();
}
