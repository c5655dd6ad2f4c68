// Renders the preset bar and the save dialog headless into images and writes them as PNG files under the
// build folder (tests/pictures beside the test binary), in a dark and a light scheme, for a person to look at;
// and measures on the renders where each state shows.

#include "tests/controls/PresetBarRig.h"

#include "controls/PresetBrowser.h"
#include "presets/PresetMenuLayout.h"
#include "gui/PaintHelpers.h"
#include "gui/WumpLnF.h"
#include "support/ForeignFolderLock.h"
#include "support/ManualAnimationClock.h"
#include "support/MessageWaits.h"
#include "support/PictureMeasure.h"
#include "tests/controls/MouseEvents.h"

#include <gtest/gtest.h>

#include <vector>

namespace WUMP_UNIT_ID
{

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

// Each state of the bar must show where it should and nowhere else: an edit and the open menu change the pill
// only, a hover changes every button, and once the hover and the menu are gone the bar is the picture it was.
TEST_F(PresetBarPictureTest, TheBarAtRestEditedHoveredAndWithItsMenuOpen)
{
    constexpr float scale = 3.0f;
    const auto rowHeight = static_cast<int>(21 * scale) + 12;
    const std::array<const char*, 2> schemes{"MOSS", "PRISM"};
    juce::Image image(juce::Image::ARGB, static_cast<int>(256 * scale) * 2 + 36, rowHeight * 4 + 12, true);
    juce::Graphics g(image);

    // The bar alone on its scheme's ground, and where a child of it lies on that picture.
    const auto renderBar = [&](const Scheme& scheme)
    {
        juce::Image bar(juce::Image::ARGB, static_cast<int>(256 * scale), static_cast<int>(21 * scale), true);
        bar.clear(bar.getBounds(), scheme.bg);
        juce::Graphics bg(bar);
        drawInto(bg, this->bar(), bar.getBounds(), scale);
        return bar;
    };
    const auto areaOf = [&](juce::Component& child)
    { return (child.getBoundsInParent().toFloat() * scale).getSmallestIntegerContainer(); };

    for (size_t column = 0; column < schemes.size(); ++column)
    {
        SCOPED_TRACE(schemes[column]);
        const auto& scheme = getScheme(findSchemeIndex(schemes[column]));
        useScheme(scheme);
        const auto x = 12 + static_cast<int>(column) * (static_cast<int>(256 * scale) + 12);
        g.setColour(scheme.bg);
        g.fillRect(x - 6, 0, static_cast<int>(256 * scale) + 12, image.getHeight());

        auto& pill = bar().getPill();
        manager->loadPresetByName("bass");
        pill.setMenuOpen(false);
        drawInto(g, bar(), {x, 6, 768, rowHeight}, scale);
        const auto atRest = renderBar(scheme);

        processor.moveParameter("mix", 40.0f + static_cast<float>(column));
        drawInto(g, bar(), {x, 6 + rowHeight, 768, rowHeight}, scale);
        const auto edited = picturemeasure::differenceBounds(atRest, renderBar(scheme));
        EXPECT_FALSE(edited.isEmpty());
        EXPECT_TRUE(areaOf(pill).contains(edited)) << edited.toString();

        manager->loadPresetByName("Warm Tape");
        const auto loaded = renderBar(scheme);
        for (auto* button : bar().getChildren())
            moveMouse(*button, true);
        clock.advance(200);
        drawInto(g, bar(), {x, 6 + rowHeight * 2, 768, rowHeight}, scale);
        const auto hovered = renderBar(scheme);
        for (auto* button : bar().getChildren())
        {
            EXPECT_EQ(static_cast<HoverableButton*>(button)->getHoverProgress(), 1.0f) << button->getName();
            EXPECT_GT(picturemeasure::countDifferences(loaded, hovered, areaOf(*button)), 0) << button->getName();
        }
        for (auto* button : bar().getChildren())
            moveMouse(*button, false);
        clock.advance(200);
        EXPECT_TRUE(picturemeasure::differenceBounds(loaded, renderBar(scheme)).isEmpty());

        pill.setMenuOpen(true);
        clock.advance(240);
        drawInto(g, bar(), {x, 6 + rowHeight * 3, 768, rowHeight}, scale);
        const auto menuOpen = picturemeasure::differenceBounds(loaded, renderBar(scheme));
        EXPECT_FALSE(menuOpen.isEmpty());
        EXPECT_TRUE(areaOf(pill).contains(menuOpen)) << menuOpen.toString();
        pill.setMenuOpen(false);
        clock.advance(240);
        EXPECT_TRUE(picturemeasure::differenceBounds(loaded, renderBar(scheme)).isEmpty());
    }

    writePng(image, "preset-bar.png");
}

// Every outcome of a save shows in the dialog's panel, each differently; around the panel nothing changes but
// the bar's current preset.
TEST_F(PresetBarPictureTest, TheDialogEnteringConfirmingAndAfterAFailure)
{
    const std::array<const char*, 2> schemes{"MOSS", "PRISM"};
    const std::array<const char*, 2> defaultNames{"Slow Burn", "Bright Side"};
    constexpr int rows = 6;
    juce::Image image(juce::Image::ARGB, 700 * 2, 358 * rows, true);
    juce::Graphics g(image);

    // The panel and a little of the surround, twice the size.
    const juce::Rectangle<int> panelRegion(180, 51, 340, 256);
    constexpr float detailScale = 2.0f;
    juce::Image detail(juce::Image::ARGB, 680 * 2, 512 * rows, true);
    juce::Graphics detailGraphics(detail);
    const auto draw = [&](int column, int row)
    {
        drawInto(g, *editor, {column * 700, row * 358, 700, 358}, 1.0f);
        drawRegion(detailGraphics, *editor, panelRegion, {column * 680, row * 512}, detailScale);
    };

    for (size_t c = 0; c < schemes.size(); ++c)
    {
        SCOPED_TRACE(schemes[c]);
        useScheme(getScheme(findSchemeIndex(schemes[c])));
        const auto column = static_cast<int>(c);

        const auto openDialog = [&]
        {
            bar().openSaveDialog();
            return editor->findDialog();
        };
        // The modal state ends through a posted call, whose callback deletes the dialog.
        const auto closeDialog = [&](SavePresetDialog* dialog)
        {
            dialog->exitModalState(0);
            EXPECT_TRUE(messages::runUntil([&] { return editor->findDialog() == nullptr; }));
        };
        std::vector<juce::Image> shown;
        const auto show = [&](int row)
        {
            draw(column, row);
            shown.push_back(image.getClippedImage({column * 700, row * 358, 700, 358}).createCopy());
        };

        auto* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->getNameEditor().setText("Big Drums (v2)");
        show(0);

        dialog->getNameEditor().setText("bass");
        dialog->commit();
        show(1);
        closeDialog(dialog);

        dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->getNameEditor().setText("Warm Tape");
        dialog->commit();
        show(2);
        closeDialog(dialog);

        dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->getNameEditor().setText("///");
        dialog->commit();
        show(3);
        closeDialog(dialog);

        // A save that cannot be written: the user folder is a plain file for a moment.
        const auto aside = folders.user().getChildFile("aside");
        ASSERT_TRUE(folders.userPresets().moveFileTo(aside));
        writeText(folders.userPresets(), "in the way");
        dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->getNameEditor().setText("Night Drive");
        dialog->commit();
        show(4);
        closeDialog(dialog);
        folders.userPresets().deleteFile();
        ASSERT_TRUE(aside.moveFileTo(folders.userPresets()));

        // SET AS DEFAULT while another program holds the settings file: the dialog stays and says when it is stored.
        const auto settingsFolder = WumpPrefs::getPreferencesFile().getParentDirectory();
        ASSERT_TRUE(settingsFolder.createDirectory());
        {
            ForeignFolderLock otherProgram(settingsFolder, ForeignFolderLock::Where::thisProcess);
            ASSERT_TRUE(otherProgram.isHeld());
            dialog = openDialog();
            ASSERT_NE(dialog, nullptr);
            // A name of its own in each scheme: the name saved in the first is taken in the second.
            dialog->getNameEditor().setText(defaultNames[c]);
            dialog->setDefaultClicked();
            ASSERT_EQ(editor->findDialog(), dialog);
            ASSERT_TRUE(dialog->getFailureText().contains("as soon as")) << dialog->getFailureText();
            show(5);
        }
        EXPECT_TRUE(messages::runUntil(
            [&] { return WumpPrefs::getPreferencesFile().loadFileAsString().contains(defaultNames[c]); }));
        closeDialog(dialog);

        // Behind the dialog only the bar may change, as a save or a refused one changes the current preset.
        const auto barArea = bar().getBounds().expanded(6);
        const auto outsidePanelAndBar = [&](const juce::Image& picture)
        {
            auto copy = picture.createCopy();
            copy.clear(panelRegion);
            copy.clear(barArea);
            return copy;
        };
        for (size_t a = 0; a < shown.size(); ++a)
            for (size_t b = a + 1; b < shown.size(); ++b)
            {
                const auto changed = picturemeasure::countDifferences(shown[a], shown[b], panelRegion);
                EXPECT_GT(changed, 0) << "rows " << a << " and " << b;
                const auto around =
                    picturemeasure::differenceBounds(outsidePanelAndBar(shown[a]), outsidePanelAndBar(shown[b]));
                EXPECT_TRUE(around.isEmpty()) << "rows " << a << " and " << b << ": " << around.toString();
            }
    }

    writePng(image, "save-dialog.png");
    writePng(detail, "save-dialog-detail.png");
}

// The rows of a grouped preset menu as the menu draws them: ranges and folders that open submenus (their arrow at
// the right, the one on the way to the current preset ticked), a highlighted row and presets, in a dark and a
// light scheme.
TEST(PresetMenuPicture, SubmenuRowsShowTheirArrowAndTheWayToTheCurrentPreset)
{
    struct Row
    {
        juce::String text;
        bool hasSubMenu, ticked, highlighted;
    };
    const std::vector<Row> rows{{"A" + PresetMenuLayout::rangeDash + "C", true, false, false},
                                {"D" + PresetMenuLayout::rangeDash + "K", true, true, false},
                                {"Bass", true, false, true},
                                {"Kick 808", false, true, false},
                                {"Snare Room", false, false, false},
                                {"Snare Tight", false, false, true}};
    const int rowWidth = 200, rowHeight = 26, scale = 2;
    const int schemeCount = static_cast<int>(getSchemes().size());
    int light = 0;
    while (light < schemeCount && !isLightScheme(getScheme(light)))
        ++light;
    ASSERT_LT(light, schemeCount) << "no light scheme to draw with";

    const int columnWidth = (rowWidth + 8) * scale;
    juce::Image image(juce::Image::ARGB, columnWidth * 2, (static_cast<int>(rows.size()) * rowHeight + 8) * scale,
                      true);
    juce::Graphics g(image);
    WumpLnF lnf;
    int column = 0;
    for (const int index : {0, light})
    {
        lnf.scheme = &getScheme(index);
        juce::Graphics::ScopedSaveState state(g);
        g.addTransform(juce::AffineTransform::scale(float(scale)).translated(float(column * columnWidth), 0.0f));
        lnf.drawPopupMenuBackground(g, rowWidth + 8, static_cast<int>(rows.size()) * rowHeight + 8);
        for (size_t i = 0; i < rows.size(); ++i)
        {
            const auto& row = rows[i];
            lnf.drawPopupMenuItem(g, {4, 4 + static_cast<int>(i) * rowHeight, rowWidth, rowHeight}, false, true,
                                  row.highlighted, row.ticked, row.hasSubMenu, row.text, {}, nullptr, nullptr);
        }
        ++column;
    }

    // A ticked submenu row differs from the same row unticked left of its arrow: the way to the current preset shows.
    for (const int index : {0, light})
    {
        lnf.scheme = &getScheme(index);
        const auto drawRow = [&](bool ticked)
        {
            juce::Image row(juce::Image::ARGB, rowWidth, rowHeight, true);
            juce::Graphics rowGraphics(row);
            lnf.drawPopupMenuItem(rowGraphics, {0, 0, rowWidth, rowHeight}, false, true, false, ticked, true,
                                  "D" + PresetMenuLayout::rangeDash + "K", {}, nullptr, nullptr);
            return row;
        };
        EXPECT_GT(picturemeasure::countDifferences(drawRow(true), drawRow(false), {0, 0, rowWidth - 20, rowHeight}), 0)
            << "scheme " << index;
    }
    writePng(image, "preset-menu.png");
}

// The top of a preset menu whose list is cut short, as the menu lays it out: the heading that says so, its
// separator and the first ranges and presets, in a dark and a light scheme. The heading must read as the items do.
TEST(PresetMenuPicture, TheHeadingOfAListCutShortReadsAsTheItemsDo)
{
    WumpLnF lnf;
    const juce::PopupMenu::Options options;
    const juce::StringArray items{"A" + PresetMenuLayout::rangeDash + "C", "D" + PresetMenuLayout::rangeDash + "K",
                                  "Kick 808", "Snare Room"};

    // Sized as the menu sizes its rows: a header grows by a half and a quarter of what the look-and-feel asks.
    int headingWidth = 0, headingHeight = 0;
    lnf.getIdealPopupMenuItemSizeWithOptions(PresetBrowser::listCutShortText, false, -1, headingWidth, headingHeight,
                                             options);
    headingWidth += headingWidth / 4;
    headingHeight += headingHeight / 2;
    int separatorWidth = 0, separatorHeight = 0;
    lnf.getIdealPopupMenuItemSizeWithOptions({}, true, options.getStandardItemHeight(), separatorWidth,
                                             separatorHeight, options);
    int rowWidth = std::max({headingWidth, separatorWidth, 256}), rowHeight = 0;
    for (const auto& text : items)
    {
        int w = 0;
        lnf.getIdealPopupMenuItemSizeWithOptions(text, false, options.getStandardItemHeight(), w, rowHeight, options);
        rowWidth = std::max(rowWidth, w);
    }
    const int border = lnf.getPopupMenuBorderSizeWithOptions(options);
    const int menuWidth = rowWidth + 2 * border;
    const int menuHeight = headingHeight + separatorHeight + items.size() * rowHeight + 2 * border;

    const int schemeCount = getNumSchemes();
    int light = 0;
    while (light < schemeCount && !isLightScheme(getScheme(light)))
        ++light;
    ASSERT_LT(light, schemeCount) << "no light scheme to draw with";

    constexpr int scale = 2;
    const int columnWidth = (menuWidth + 16) * scale;
    juce::Image image(juce::Image::ARGB, columnWidth * 2, (menuHeight + 16) * scale, true);
    juce::Graphics g(image);
    int column = 0;
    for (const int index : {0, light})
    {
        const auto& scheme = getScheme(index);
        lnf.scheme = &scheme;
        const juce::Rectangle<int> columnArea(column * columnWidth, 0, columnWidth, image.getHeight());
        g.setColour(scheme.bg);
        g.fillRect(columnArea);

        juce::Graphics::ScopedSaveState state(g);
        g.addTransform(juce::AffineTransform::translation(8.0f, 8.0f).scaled(float(scale)).translated(
            float(column * columnWidth), 0.0f));
        lnf.drawPopupMenuBackground(g, menuWidth, menuHeight);
        int y = border;
        lnf.drawPopupMenuSectionHeader(g, {border, y, rowWidth, headingHeight}, PresetBrowser::listCutShortText);
        y += headingHeight;
        lnf.drawPopupMenuItem(g, {border, y, rowWidth, separatorHeight}, true, false, false, false, false, {}, {},
                              nullptr, nullptr);
        y += separatorHeight;
        for (int i = 0; i < items.size(); ++i, y += rowHeight)
            lnf.drawPopupMenuItem(g, {border, y, rowWidth, rowHeight}, false, true, i == 2, i == 1, i < 2, items[i],
                                  {}, nullptr, nullptr);

        // The heading's row holds ink wherever a line of its text stands, and nothing past its row.
        juce::Image alone(juce::Image::ARGB, menuWidth, menuHeight, true), bare(juce::Image::ARGB, menuWidth,
                                                                                 menuHeight, true);
        {
            juce::Graphics ag(alone);
            lnf.drawPopupMenuSectionHeader(ag, {border, border, rowWidth, headingHeight},
                                           PresetBrowser::listCutShortText);
        }
        const auto ink = picturemeasure::differenceBounds(bare, alone);
        EXPECT_FALSE(ink.isEmpty()) << scheme.name;
        EXPECT_TRUE(juce::Rectangle<int>(border, border, rowWidth, headingHeight).contains(ink))
            << scheme.name << ": " << ink.toString();
        ++column;
    }
    writePng(image, "preset-menu-heading.png");
}

namespace
{
// A bar over a library whose presets share names, under the editor's look-and-feel.
class SameNamesMenuPicture : public ::testing::Test, protected PresetBarRig
{
protected:
    SameNamesMenuPicture()
    {
        factory("Keys/Pad.xml");
        factory("Ambient/Pad.xml");
        factory("Zed.xml");
        user("Drums/Kick.xml");
        user("Old/Kick.xml");
        open();
        editor->setLookAndFeel(&lookAndFeel);
    }

    ~SameNamesMenuPicture() override
    {
        if (editor != nullptr)
            editor->setLookAndFeel(nullptr);
    }

    WumpLnF lookAndFeel;
};
} // namespace

// The flat menu of presets that share names, as the bar makes it and the look-and-feel draws its rows (in
// capitals), in a dark and a light scheme: no two rows read alike, and the row of one "Pad" is not the other's.
TEST_F(SameNamesMenuPicture, PresetsOfOneNameReadApart)
{
    manager->loadPresetFile(folders.factoryPresets().getChildFile("Keys/Pad.xml"));
    const auto menu = bar().createPresetMenu();
    std::vector<juce::PopupMenu::Item> rows;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        rows.push_back(it.getItem());
    ASSERT_EQ(rows.size(), 5u);

    const int rowWidth = 220, rowHeight = 26, scale = 2;
    const int schemeCount = static_cast<int>(getSchemes().size());
    int light = 0;
    while (light < schemeCount && !isLightScheme(getScheme(light)))
        ++light;
    ASSERT_LT(light, schemeCount) << "no light scheme to draw with";

    const auto drawRow = [&](juce::Graphics& g, const juce::PopupMenu::Item& item, juce::Rectangle<int> area)
    {
        lookAndFeel.drawPopupMenuItem(g, area, false, true, false, item.isTicked, false, item.text, {}, nullptr,
                                      nullptr);
    };

    const int columnWidth = (rowWidth + 8) * scale;
    juce::Image image(juce::Image::ARGB, columnWidth * 2, (static_cast<int>(rows.size()) * rowHeight + 8) * scale,
                      true);
    juce::Graphics g(image);
    int column = 0;
    for (const int index : {0, light})
    {
        lookAndFeel.scheme = &getScheme(index);
        juce::Graphics::ScopedSaveState state(g);
        g.addTransform(juce::AffineTransform::scale(float(scale)).translated(float(column * columnWidth), 0.0f));
        lookAndFeel.drawPopupMenuBackground(g, rowWidth + 8, static_cast<int>(rows.size()) * rowHeight + 8);
        for (size_t i = 0; i < rows.size(); ++i)
            drawRow(g, rows[i], {4, 4 + static_cast<int>(i) * rowHeight, rowWidth, rowHeight});
        ++column;
    }
    writePng(image, "preset-menu-same-names.png");

    // Each pair of rows, drawn alike but for their texts, differs where the text is.
    const auto rowPicture = [&](const juce::PopupMenu::Item& item)
    {
        juce::Image row(juce::Image::ARGB, rowWidth, rowHeight, true);
        juce::Graphics rowGraphics(row);
        auto unticked = item;
        unticked.isTicked = false;
        drawRow(rowGraphics, unticked, {0, 0, rowWidth, rowHeight});
        return row;
    };
    lookAndFeel.scheme = &getScheme(0);
    for (size_t a = 0; a < rows.size(); ++a)
        for (size_t b = a + 1; b < rows.size(); ++b)
            EXPECT_GT(picturemeasure::countDifferences(rowPicture(rows[a]), rowPicture(rows[b]),
                                                       {0, 0, rowWidth, rowHeight}),
                      0)
                << rows[a].text << " and " << rows[b].text;
}
} // namespace WUMP_UNIT_ID
