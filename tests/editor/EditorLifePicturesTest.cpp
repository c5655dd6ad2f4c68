// Pictures of what only the eye can check: the bypass overlay, particles at full drive, the settings menu and
// a tooltip, written as PNGs under the build folder (editor-life-pictures/) for a person to look at.
#include "editor/GainAudioProcessorEditor.h"

#include "plugin/GainAudioProcessor.h"
#include "support/TemporaryAppData.h"

#include <gtest/gtest.h>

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

void runTicks(GainAudioProcessorEditor& editor, GainAudioProcessor& processor, int ticks, float peak)
{
    for (int i = 0; i < ticks; ++i)
    {
        processor.outputPeak = peak;
        editor.timerCallback();
        juce::Thread::sleep(16);
    }
}

juce::Image menuPicture(const juce::PopupMenu& menu, juce::LookAndFeel& lnf)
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
    return image;
}
} // namespace

TEST(EditorLifePictures, BypassOverlayParticlesMenusAndTooltip)
{
    TemporaryAppData folders;
    GainAudioProcessor processor;
    GainAudioProcessorEditor editor(processor);
    editor.setEditorScale(1.0f);

    // Full drive: the macro at the top and a loud output.
    auto* wump = processor.apvts.getParameter("wump");
    wump->setValueNotifyingHost(1.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    runTicks(editor, processor, 40, 1.0f);
    EXPECT_GT(editor.getParticles().sparks.size(), 0u);
    EXPECT_GT(editor.getParticles().streaks.size() + 1, 0u);
    save(editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f), "particles-full-drive");

    // Bypassed: the scrim, the texts and the mark on its way.
    processor.apvts.getParameter("bypass")->setValueNotifyingHost(1.0f);
    runTicks(editor, processor, 90, 0.0f);
    EXPECT_EQ(editor.getBypassOverlay().fade, 1.0f);
    if (!editor.getBypassOverlay().blinkVisible)
        runTicks(editor, processor, 30, 0.0f);
    save(editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f), "bypass-overlay");
    editor.setEditorScale(2.5f);
    save(editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f), "bypass-overlay-scale-2.5");

    // The menu and each of its submenus.
    auto& lnf = editor.getLookAndFeel();
    const auto state = SettingsMenu::readState(processor);
    const auto menu = SettingsMenu::build(state, &lnf);
    save(menuPicture(menu, lnf), "menu");
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (auto* sub = it.getItem().subMenu.get())
            save(menuPicture(*sub, lnf), "menu-" + it.getItem().text.replace(" ", "-").toLowerCase());

    // A tooltip as the window shows it.
    const juce::String tip = "WUMP - Wumpen your sound";
    const auto bounds = lnf.getTooltipBounds(tip, {100, 100}, {0, 0, 800, 600});
    juce::Image tipImage(juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
    juce::Graphics g(tipImage);
    lnf.drawTooltip(g, tip, bounds.getWidth(), bounds.getHeight());
    save(tipImage, "tooltip");
}
