// Renders the preset bar and the save dialog headless into images and writes them as PNG files under the
// build folder (tests/pictures beside the test binary), in a dark and a light scheme, for a person to look at.

#include "tests/controls/PresetBarRig.h"

#include "gui/WumpLnF.h"
#include "support/ManualAnimationClock.h"
#include "tests/controls/MouseEvents.h"

#include <gtest/gtest.h>

using namespace preset_bar_test;

namespace
{
juce::File pictureFolder()
{
    auto folder =
        juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory().getChildFile("pictures");
    folder.createDirectory();
    return folder;
}

void writePng(const juce::Image& image, const juce::String& name)
{
    const auto file = pictureFolder().getChildFile(name);
    file.deleteFile();
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk());
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
}

// Paints a component and its children at a scale into a part of an image.
void drawInto(juce::Graphics& g, juce::Component& component, juce::Rectangle<int> area, float scale)
{
    juce::Graphics::ScopedSaveState state(g);
    g.reduceClipRegion(area);
    g.addTransform(juce::AffineTransform::scale(scale).translated(area.getPosition().toFloat()));
    component.paintEntireComponent(g, false);
}

// Paints one region of a component, enlarged, with its top-left corner at `target`.
void drawRegion(juce::Graphics& g, juce::Component& component, juce::Rectangle<int> region, juce::Point<int> target,
                float scale)
{
    juce::Graphics::ScopedSaveState state(g);
    g.reduceClipRegion(juce::Rectangle<int>(target.x, target.y, juce::roundToInt(region.getWidth() * scale),
                                            juce::roundToInt(region.getHeight() * scale)));
    g.addTransform(
        juce::AffineTransform::translation(-region.getPosition().toFloat()).scaled(scale).translated(target.toFloat()));
    component.paintEntireComponent(g, false);
}

// The pointer entering or leaving a component, as its peer would report it.
void moveMouse(juce::Component& component, bool entering)
{
    const auto event = mouse::at(component, {4.0f, 4.0f}, mouse::none);
    if (entering)
        component.mouseEnter(event);
    else
        component.mouseExit(event);
}

bool hasMoreThanOneColour(const juce::Image& image)
{
    const auto first = image.getPixelAt(0, 0);
    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3)
            if (image.getPixelAt(x, y) != first)
                return true;
    return false;
}

class PresetBarPictureTest : public ::testing::Test, protected PresetBarRig
{
protected:
    PresetBarPictureTest()
    {
        user("bass.xml");
        factory("Warm Tape.xml");
        open();
        editor->setLookAndFeel(&lookAndFeel);
    }

    ~PresetBarPictureTest() override
    {
        if (editor != nullptr)
            editor->setLookAndFeel(nullptr);
    }

    void useScheme(const Scheme& scheme)
    {
        lookAndFeel.scheme = &scheme;
        editor->scheme = &scheme;
        bar().setScheme(&scheme);
    }

    ManualAnimationClock clock;
    WumpLnF lookAndFeel;
};
} // namespace

TEST_F(PresetBarPictureTest, TheBarAtRestEditedHoveredAndWithItsMenuOpen)
{
    constexpr float scale = 3.0f;
    const auto rowHeight = static_cast<int>(21 * scale) + 12;
    const std::array<const char*, 2> schemes{"MOSS", "PRISM"};
    juce::Image image(juce::Image::ARGB, static_cast<int>(256 * scale) * 2 + 36, rowHeight * 4 + 12, true);
    juce::Graphics g(image);

    for (size_t column = 0; column < schemes.size(); ++column)
    {
        const auto& scheme = getScheme(findSchemeIndex(schemes[column]));
        useScheme(scheme);
        const auto x = 12 + static_cast<int>(column) * (static_cast<int>(256 * scale) + 12);
        g.setColour(scheme.bg);
        g.fillRect(x - 6, 0, static_cast<int>(256 * scale) + 12, image.getHeight());

        auto& pill = bar().getPill();
        manager->loadPresetByName("bass");
        pill.setMenuOpen(false);
        drawInto(g, bar(), {x, 6, 768, rowHeight}, scale);

        processor.moveParameter("mix", 40.0f + static_cast<float>(column));
        drawInto(g, bar(), {x, 6 + rowHeight, 768, rowHeight}, scale);

        manager->loadPresetByName("Warm Tape");
        for (auto* button : bar().getChildren())
            moveMouse(*button, true);
        clock.advance(200);
        drawInto(g, bar(), {x, 6 + rowHeight * 2, 768, rowHeight}, scale);
        for (auto* button : bar().getChildren())
            EXPECT_EQ(static_cast<HoverableButton*>(button)->getHoverProgress(), 1.0f) << button->getName();
        for (auto* button : bar().getChildren())
            moveMouse(*button, false);
        clock.advance(200);

        pill.setMenuOpen(true);
        clock.advance(240);
        drawInto(g, bar(), {x, 6 + rowHeight * 3, 768, rowHeight}, scale);
        pill.setMenuOpen(false);
        clock.advance(240);
    }

    EXPECT_TRUE(hasMoreThanOneColour(image));
    writePng(image, "preset-bar.png");
}

TEST_F(PresetBarPictureTest, TheDialogEnteringConfirmingAndAfterAFailure)
{
    const std::array<const char*, 2> schemes{"MOSS", "PRISM"};
    juce::Image image(juce::Image::ARGB, 700 * 2, 358 * 5, true);
    juce::Graphics g(image);

    // The panel and a little of the surround, twice the size.
    const juce::Rectangle<int> panelRegion(180, 51, 340, 256);
    constexpr float detailScale = 2.0f;
    juce::Image detail(juce::Image::ARGB, 680 * 2, 512 * 5, true);
    juce::Graphics detailGraphics(detail);
    const auto draw = [&](int column, int row)
    {
        drawInto(g, *editor, {column * 700, row * 358, 700, 358}, 1.0f);
        drawRegion(detailGraphics, *editor, panelRegion, {column * 680, row * 512}, detailScale);
    };

    for (size_t c = 0; c < schemes.size(); ++c)
    {
        useScheme(getScheme(findSchemeIndex(schemes[c])));
        const auto column = static_cast<int>(c);

        const auto openDialog = [&]
        {
            bar().openSaveDialog();
            return editor->findDialog();
        };
        const auto closeDialog = [&](SavePresetDialog* dialog)
        {
            dialog->exitModalState(0);
            runMessages();
        };

        auto* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->getNameEditor().setText("Big Drums (v2)");
        draw(column, 0);

        dialog->getNameEditor().setText("bass");
        dialog->commit();
        draw(column, 1);
        closeDialog(dialog);

        dialog = openDialog();
        dialog->getNameEditor().setText("Warm Tape");
        dialog->commit();
        draw(column, 2);
        closeDialog(dialog);

        dialog = openDialog();
        dialog->getNameEditor().setText("///");
        dialog->commit();
        draw(column, 3);
        closeDialog(dialog);

        // A save that cannot be written: the user folder is a plain file for a moment.
        const auto aside = folders.user().getChildFile("aside");
        ASSERT_TRUE(folders.userPresets().moveFileTo(aside));
        writeText(folders.userPresets(), "in the way");
        dialog = openDialog();
        dialog->getNameEditor().setText("Night Drive");
        dialog->commit();
        draw(column, 4);
        closeDialog(dialog);
        folders.userPresets().deleteFile();
        ASSERT_TRUE(aside.moveFileTo(folders.userPresets()));
    }

    EXPECT_TRUE(hasMoreThanOneColour(image));
    writePng(image, "save-dialog.png");
    writePng(detail, "save-dialog-detail.png");
}
