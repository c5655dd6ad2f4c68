// Pictures of what only the eye can judge in full: the bypass overlay, particles at full drive, the settings menu
// and a tooltip, written as PNGs under the build folder (editor-life-pictures/) for a person to look at. Each is
// also checked for what it must show: the particles drawn inside the dial screen and nowhere else, the scrim over
// the editor with the bypass texts in the scheme's primary colour, every menu row drawn, the tip's text drawn.
// Time is the test's own clock, so every run paints the same pictures.
#include "editor/GainAudioProcessorEditor.h"

#include "plugin/GainAudioProcessor.h"
#include "support/ManualAnimationClock.h"
#include "support/MessageWaits.h"
#include "support/TemporaryAppData.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace WUMP_UNIT_ID
{

namespace
{
juce::File pictureFolder()
{
    auto folder = juce::File::getSpecialLocation(juce::File::currentExecutableFile)
                      .getParentDirectory()
                      .getChildFile("editor-life-pictures");
    folder.createDirectory();
    return folder;
}

void save(const juce::Image& image, const juce::String& name)
{
    auto file = pictureFolder().getChildFile(name + ".png");
    file.deleteFile();
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk());
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
}

void runTicks(ManualAnimationClock& clock, GainAudioProcessorEditor& editor, GainAudioProcessor& processor, int ticks,
              float peak)
{
    for (int i = 0; i < ticks; ++i)
    {
        processor.outputPeak = peak;
        clock.advance(16);
        editor.timerCallback();
    }
}

juce::Image snapshotOf(GainAudioProcessorEditor& editor)
{
    return editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f);
}

bool near(juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

// Pixels of `a` and `b` (the same size) that differ, inside and outside an area.
struct Difference
{
    int inside = 0, outside = 0;
};
Difference differenceOf(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    Difference d;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                ++(area.contains(x, y) ? d.inside : d.outside);
    return d;
}

int pixelsNear(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    int count = 0;
    area = area.getIntersection(image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += near(image.getPixelAt(x, y), colour, tolerance) ? 1 : 0;
    return count;
}

// The share of the picture that is the editor beneath seen through the scrim (the scheme's bg at 88 %).
double scrimShare(GainAudioProcessorEditor& editor, const juce::Image& picture)
{
    auto& overlay = editor.getBypassOverlay();
    const float fade = overlay.fade;
    overlay.fade = 0.0f;
    const auto beneath = snapshotOf(editor);
    overlay.fade = fade;
    const auto scrim = editor.getCurrentScheme().bg.withAlpha(0.88f * fade);
    int covered = 0;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            covered += near(picture.getPixelAt(x, y), beneath.getPixelAt(x, y).overlaidWith(scrim), 3) ? 1 : 0;
    return (double)covered / ((double)picture.getWidth() * picture.getHeight());
}

juce::Rectangle<int> scaled(juce::Rectangle<float> logical, float scale)
{
    return logical.transformedBy(juce::AffineTransform::scale(scale)).getSmallestIntegerContainer();
}

// The menu drawn row by row as the popup draws it; `inkedRows` counts the rows with anything drawn on their
// background (the background's colour taken at the row's left edge).
juce::Image menuPicture(const juce::PopupMenu& menu, juce::LookAndFeel& lnf, int& rows, int& inkedRows)
{
    std::vector<juce::PopupMenu::Item> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        items.push_back(it.getItem());
    const int width = 220, rowHeight = 24;
    juce::Image image(juce::Image::ARGB, width, rowHeight * (int)items.size() + 8, true);
    juce::Graphics g(image);
    lnf.drawPopupMenuBackground(g, image.getWidth(), image.getHeight());
    int y = 4;
    for (const auto& item : items)
    {
        const juce::Rectangle<int> area(0, y, width, rowHeight);
        if (item.isSectionHeader)
            lnf.drawPopupMenuSectionHeader(g, area, item.text);
        else
            lnf.drawPopupMenuItem(g, area, false, item.isEnabled, item.itemID == 2 || item.text == "Themes",
                                  item.isTicked, item.subMenu != nullptr, item.text, {}, nullptr, nullptr);
        y += rowHeight;
    }
    rows = (int)items.size();
    inkedRows = 0;
    for (int row = 0; row < rows; ++row)
    {
        const juce::Rectangle<int> area(4, 4 + row * rowHeight, width - 8, rowHeight);
        const auto background = image.getPixelAt(1, area.getCentreY());
        inkedRows += pixelsNear(image, area, background, 24) < area.getWidth() * area.getHeight() ? 1 : 0;
    }
    return image;
}
} // namespace

TEST(EditorLifePictures, BypassOverlayParticlesMenusAndTooltip)
{
    TemporaryAppData folders;
    ManualAnimationClock clock;
    GainAudioProcessor processor;
    GainAudioProcessorEditor editor(processor);
    editor.stopTimer(); // the ticks below are the only ones
    editor.setEditorScale(1.0f);

    // Full drive: the macro at the top and a loud output.
    auto* wump = processor.apvts.getParameter("wump");
    wump->setValueNotifyingHost(1.0f);
    ASSERT_TRUE(messages::flushPosted());
    runTicks(clock, editor, processor, 40, 1.0f);
    auto& particles = editor.getParticles();
    EXPECT_GT(particles.sparks.size(), 0u);
    const auto fullDrive = snapshotOf(editor);
    save(fullDrive, "particles-full-drive");
    {
        // The particles are drawn, and only inside the dial screen: without them the rest is the same picture.
        const auto sparks = particles.sparks;
        const auto streaks = particles.streaks;
        particles.sparks.clear();
        particles.streaks.clear();
        const auto without = snapshotOf(editor);
        particles.sparks = sparks;
        particles.streaks = streaks;
        const auto d = differenceOf(fullDrive, without, {213, 31, 271, 328});
        EXPECT_GT(d.inside, 50);
        EXPECT_EQ(d.outside, 0);
    }

    // Bypassed: the scrim, the texts and the mark on its way.
    processor.apvts.getParameter("bypass")->setValueNotifyingHost(1.0f);
    runTicks(clock, editor, processor, 90, 0.0f);
    EXPECT_EQ(editor.getBypassOverlay().fade, 1.0f);
    if (!editor.getBypassOverlay().blinkVisible)
        runTicks(clock, editor, processor, 30, 0.0f);
    ASSERT_TRUE(editor.getBypassOverlay().blinkVisible);
    const auto primary = editor.getCurrentScheme().primary;
    for (const float scale : {1.0f, 2.5f})
    {
        SCOPED_TRACE(scale);
        editor.setEditorScale(scale);
        const auto picture = snapshotOf(editor);
        save(picture, scale == 1.0f ? "bypass-overlay" : "bypass-overlay-scale-2.5");
        // The scrim lies over nearly all of the editor (not over the badge, the texts and the mark).
        EXPECT_GT(scrimShare(editor, picture), 0.8);
        // Both texts are drawn, in the scheme's primary colour.
        const float logicalHeight = (float)editor.getHeight() / editor.getScale();
        const auto bigText = scaled(BypassOverlay::makeBypassTextPath(logicalHeight).getBounds(), scale);
        EXPECT_GT(pixelsNear(picture, bigText, primary, 8), 100);
        EXPECT_GT(pixelsNear(picture, scaled(editor.getSmallBypassTextArea(), scale), primary, 8), 5);
    }

    // The menu and each of its submenus: every row is drawn.
    auto& lnf = editor.getLookAndFeel();
    const auto state = SettingsMenu::readState(processor);
    const auto menu = SettingsMenu::build(state, &lnf);
    int rows = 0, inked = 0;
    save(menuPicture(menu, lnf, rows, inked), "menu");
    EXPECT_GT(rows, 3);
    EXPECT_EQ(inked, rows);
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (auto* sub = it.getItem().subMenu.get())
        {
            SCOPED_TRACE(it.getItem().text);
            save(menuPicture(*sub, lnf, rows, inked), "menu-" + it.getItem().text.replace(" ", "-").toLowerCase());
            EXPECT_GT(rows, 0);
            EXPECT_EQ(inked, rows);
        }

    // A tooltip as the window shows it: its text drawn on its background.
    const juce::String tip = "WUMP - Wumpen your sound";
    const auto bounds = lnf.getTooltipBounds(tip, {100, 100}, {0, 0, 800, 600});
    juce::Image tipImage(juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
    {
        juce::Graphics g(tipImage);
        lnf.drawTooltip(g, tip, bounds.getWidth(), bounds.getHeight());
    }
    save(tipImage, "tooltip");
    const auto inner = tipImage.getBounds().reduced(4);
    const auto tipBackground = tipImage.getPixelAt(inner.getX(), inner.getY());
    EXPECT_GT(inner.getWidth() * inner.getHeight() - pixelsNear(tipImage, inner, tipBackground, 24), 40);
}
} // namespace WUMP_UNIT_ID
