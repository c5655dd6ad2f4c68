#include "controls/SettingsCog.h"
#include "support/ManualAnimationClock.h"

#include <gtest/gtest.h>

namespace WUMP_UNIT_ID
{

namespace
{
juce::Image render(juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, false);
    return image;
}
} // namespace

TEST(SettingsCog, AtRestItsBackgroundIsPanelAccentBrightenedByATenth)
{
    ManualAnimationClock clock;
    SettingsCog cog;
    cog.setBounds(480, 4, 21, 21);
    EXPECT_EQ(cog.getName(), "Settings");
    EXPECT_EQ(cog.getTooltip(), "Settings");

    Scheme scheme = getScheme(0);
    scheme.panelAccent = juce::Colour(0xff404040);
    cog.scheme = &scheme;
    const auto image = render(cog);
    // Inside the chamfer and clear of the gear: the plain background.
    EXPECT_EQ(image.getPixelAt(18, 2).getARGB(), juce::Colour(0xff515151).getARGB());
    EXPECT_EQ(juce::Colour(0xff404040).brighter(0.1f).getRed(), 81);

    // With the menu open: a bg-coloured gear on primary, hover or not.
    cog.menuShowing = true;
    const auto open = render(cog);
    EXPECT_EQ(open.getPixelAt(18, 2).getARGB(), scheme.primary.getARGB());
    // The top tooth, straight above the centre.
    EXPECT_EQ(open.getPixelAt(10, 3).getARGB(), scheme.bg.getARGB());
}
} // namespace WUMP_UNIT_ID
