// Keys belong to the host. The editor sits in a real window on an X server, inside a frame that stands for the
// host's own, and clicks and keys come through the server's test extension, so JUCE's own focus and key dispatch
// run as they do under a user's hands. The window holds the server's input focus, as a window manager gives it on
// the first click. After a click on any control, a Return, Space or Tab changes nothing in the plug-in, leaves no
// control holding the keyboard focus and goes on to the host. A typed-value field takes the keys while it is open
// and gives them back when it closes.
//
// The preset name's arrow points up only while the preset menu is really open: a click that opens no menu (there
// are no presets) leaves it down, and it turns back down however the menu closes.
//
// The animations' time comes from the test's clock, which stands still unless a test moves it.
#include "RealWindowTest.h"
#include "controls/SavePresetDialog.h"
#include "controls/WumpKnob.h"
#include "editor/EditorLayout.h"
#include "editor/GainAudioProcessorEditor.h"
#include "plugin/GainAudioProcessor.h"
#include "presets/PresetManager.h"
#include "presets/WumpPrefs.h"
#include "support/ManualAnimationClock.h"
#include "support/MessageWaits.h"
#include "support/TemporaryAppData.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

// Last: Xlib defines names such as None and Status as macros.
#include "ServerInput.h"

namespace keyfocus
{
// The host's side of the plug-in window: the editor sits inside it, and whatever key the plug-in leaves unused
// comes up to it, as it would reach the host's own shortcuts. It follows the editor's size, as a host's frame does.
class HostFrame : public juce::Component
{
public:
    explicit HostFrame(juce::Component& pluginEditor) : editor(pluginEditor)
    {
        addAndMakeVisible(editor);
        fit();
    }

    void childBoundsChanged(juce::Component*) override { fit(); }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::darkgrey); }

    // The host answers the key elsewhere: it is recorded and left unused, so nothing more happens to it here.
    bool keyPressed(const juce::KeyPress& key) override
    {
        keys.add(key.getKeyCode());
        return false;
    }
    // Every key's release comes up here whoever took the press: it tells that the key has been dealt with.
    bool keyStateChanged(bool isKeyDown) override
    {
        if (!isKeyDown)
            ++releases;
        return false;
    }
    void mouseMove(const juce::MouseEvent& e) override { lastMove = e.getPosition(); }

    // A point of the frame outside the editor, in screen coordinates.
    juce::Point<int> marginOnScreen(int offset) const { return localPointToGlobal(juce::Point<int>(4 + offset, 4)); }

    static constexpr int margin = 24;
    juce::Array<int> keys;
    int releases = 0;
    juce::Point<int> lastMove;

private:
    void fit()
    {
        editor.setTopLeftPosition(margin, margin);
        setSize(editor.getWidth() + 2 * margin, editor.getHeight() + 2 * margin);
    }

    juce::Component& editor;
};

// How many times a component has seen the mouse go up on it, once its own handling of that release is over.
class ReleaseCount : private juce::MouseListener
{
public:
    explicit ReleaseCount(juce::Component& c) : component(&c) { c.addMouseListener(this, false); }
    ~ReleaseCount() override
    {
        if (auto* c = component.getComponent())
            c->removeMouseListener(this);
    }
    ReleaseCount(const ReleaseCount&) = delete;
    ReleaseCount& operator=(const ReleaseCount&) = delete;

    int count = 0;

private:
    void mouseUp(const juce::MouseEvent&) override { ++count; }

    juce::Component::SafePointer<juce::Component> component;
};

int modalCount()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents();
}

juce::String describe(const juce::Component* c)
{
    if (c == nullptr)
        return "nothing";
    return juce::String(typeid(*c).name()) + " \"" + c->getName() + "\"";
}

// The editor with its preset bar on temporary folders, in a host frame on the fixture's server, the panel open.
class EditorWindow : public RealWindowTest
{
public:
    void open(bool withPresets)
    {
        skipWithoutScreen();
        if (IsSkipped())
            return;
        input = std::make_unique<ServerInput>(display());
        if (!input->available())
            WUMP_SKIP_WITHOUT_SCREEN("the X server " << display() << " has no test extension for input");

        clock = std::make_unique<ManualAnimationClock>();
        folders = std::make_unique<TemporaryAppData>();
        {
            juce::SharedResourcePointer<WumpPrefs> prefs;
            ASSERT_NE(prefs->properties, nullptr);
            prefs->properties->setValue(WumpPrefs::advancedOpenKey, true);
        }
        if (withPresets)
        {
            const auto folder = folders->userPresets();
            ASSERT_TRUE(folder.createDirectory());
            const std::pair<const char*, const char*> presets[] = {{"Alpha", "10"}, {"Beta", "60"}, {"Gamma", "110"}};
            for (const auto& [name, wump] : presets)
                ASSERT_TRUE(folder.getChildFile(juce::String(name) + ".xml")
                                .replaceWithText(juce::String("<Parameters><PARAM id=\"wump\" value=\"") + wump +
                                                 "\"/></Parameters>"));
        }

        processor = std::make_unique<GainAudioProcessor>();
        editor = std::make_unique<GainAudioProcessorEditor>(*processor);
        editor->setEditorScale(1.0f);
        ASSERT_NE(editor->getPresetBrowser(), nullptr);
        frame = std::make_unique<HostFrame>(*editor);
        show(*frame, {40, 40});
        ASSERT_TRUE(messages::runUntil(
            [this]
            {
                return frame->getPeer() != nullptr && input->isViewable(window()) &&
                       !editor->getDialInput().dialHitArea.isEmpty();
            }))
            << "the window never appeared";

        // As a window manager does when the user first clicks into the window.
        input->focus(window());
        ASSERT_NO_FATAL_FAILURE(sync());
        ASSERT_TRUE(frame->getPeer()->isFocused());
        messages::flushPosted(3);
    }

    void TearDown() override
    {
        input.reset(); // lets go of a button a failed test still held, while the window is there to hear it
        messages::flushPosted(3);
        frame.reset();
        editor.reset();
        processor.reset();
        folders.reset();
        clock.reset();
        messages::flushPosted(3);
    }

    ::Window window() const { return (::Window)frame->getPeer()->getNativeHandle(); }

    // Everything the server sent before now has been dealt with: a move over the frame's margin, which comes after
    // it, has arrived. Each move goes to the other of two points, so there is always one to make.
    void sync()
    {
        const auto target = frame->marginOnScreen(syncs++ % 2);
        input->moveTo(target);
        ASSERT_TRUE(messages::runUntil([&] { return frame->localPointToGlobal(frame->lastMove) == target; }))
            << "the server's events never arrived";
    }

    // A click with the server's pointer, once the component has handled its release.
    void click(juce::Component& c, juce::Point<float> local, unsigned int button = 1)
    {
        ReleaseCount released(c);
        input->click(c.localPointToGlobal(local).roundToInt(), button);
        ASSERT_TRUE(messages::runUntil([&] { return released.count > 0; })) << "the click never arrived";
        messages::flushPosted(3);
    }
    void clickCentre(juce::Component& c) { click(c, c.getLocalBounds().toFloat().getCentre()); }

    // A key typed on the server's keyboard, once its release has come up to the host.
    void type(KeySym key)
    {
        const auto before = frame->releases;
        input->key(key);
        ASSERT_TRUE(messages::runUntil([&] { return frame->releases > before; })) << "the key never arrived";
        messages::flushPosted(3);
    }

    PresetBrowser& bar() const { return *editor->getPresetBrowser(); }
    PresetPill& pill() const { return bar().getPill(); }

    SavePresetDialog* saveDialog() const
    {
        for (auto* child : editor->getChildren())
            if (auto* dialog = dynamic_cast<SavePresetDialog*>(child))
                return dialog;
        return nullptr;
    }

    // All the plug-in shows of itself, a line per item, for telling what a key changed. The parameters' values
    // reach the tree, and through it the preset's changed mark, on the tree's own timer: they are taken there first.
    juce::StringArray state() const
    {
        messages::flushPosted(3);
        processor->apvts.copyState();
        messages::flushPosted(3);
        juce::StringArray lines;
        for (auto* p : processor->getParameters())
            lines.add(p->getName(64) + " = " + juce::String(p->getValue()));
        const auto& pm = *processor->presetManager;
        lines.add("advanced panel open = " + juce::String((int)editor->isAdvancedOpen()));
        lines.add("preset = " + juce::String(pm.getCurrentIndex()) + ", modified " +
                  juce::String((int)pm.isModified()));
        lines.add("preset menu open = " + juce::String((int)pill().isMenuOpen()));
        lines.add("settings menu open = " + juce::String((int)editor->getSettingsCog().menuShowing));
        lines.add("save dialog open = " + juce::String((int)(saveDialog() != nullptr)));
        lines.add("modal components = " + juce::String(modalCount()));
        return lines;
    }

    static juce::String differences(const juce::StringArray& before, const juce::StringArray& after)
    {
        juce::String text;
        for (int i = 0; i < juce::jmax(before.size(), after.size()); ++i)
            if (before[i] != after[i])
                text << "\n  " << before[i] << "  ->  " << after[i];
        return text;
    }

    std::unique_ptr<ServerInput> input;
    std::unique_ptr<ManualAnimationClock> clock;
    std::unique_ptr<TemporaryAppData> folders;
    std::unique_ptr<GainAudioProcessor> processor;
    std::unique_ptr<GainAudioProcessorEditor> editor;
    std::unique_ptr<HostFrame> frame;
    int syncs = 0;
};

// What the user did last before the keys: a click on one control, with whatever it takes to close what the
// click opened.
struct LastTouch
{
    const char* name;
    std::function<void(EditorWindow&)> act;
};

void PrintTo(const LastTouch& touch, std::ostream* os)
{
    *os << touch.name;
}

class KeyFocusWindow : public EditorWindow, public ::testing::WithParamInterface<LastTouch>
{
public:
    void SetUp() override { open(true); }
};

using W = EditorWindow;

std::function<void(W&)> clickOn(std::function<juce::Component&(W&)> control)
{
    return [control](W& w) { w.clickCentre(control(w)); };
}

std::function<void(W&)> clickAt(std::function<juce::Component&(W&)> control,
                                std::function<juce::Point<float>(W&)> where)
{
    return [control, where](W& w) { w.click(control(w), where(w)); };
}

// A click that opens a menu or a dialog, which Escape on the keyboard then closes.
std::function<void(W&)> openAndEscape(std::function<juce::Component&(W&)> control, std::function<bool(W&)> isOpen)
{
    return [control, isOpen](W& w)
    {
        w.clickCentre(control(w));
        ASSERT_TRUE(messages::runUntil([&] { return isOpen(w) && modalCount() > 0; })) << "the click opened nothing";
        w.input->key(XK_Escape);
        ASSERT_TRUE(messages::runUntil([&] { return !isOpen(w) && modalCount() == 0; })) << "Escape closed nothing";
        // The key's release went to what was modal, or came after it had gone.
        ASSERT_NO_FATAL_FAILURE(w.sync());
        messages::flushPosted(3);
    };
}

// A right click that opens a typed-value field. While open, the field has the keyboard and takes what is typed;
// a value is then entered with Return.
std::function<void(W&)> typeValue(std::function<juce::Component&(W&)> control,
                                  std::function<juce::Point<float>(W&)> where,
                                  std::function<juce::TextEditor*(W&)> field)
{
    return [control, where, field](W& w)
    {
        w.click(control(w), where(w), 3);
        ASSERT_TRUE(messages::runUntil([&] { return field(w) != nullptr && field(w)->hasKeyboardFocus(false); }))
            << "the field did not open with the keyboard focus";
        auto* open = field(w);
        open->setText("", false);
        ASSERT_NO_FATAL_FAILURE(w.type(XK_4));
        ASSERT_EQ(field(w), open);
        EXPECT_EQ(open->getText(), "4") << "a key typed into the open field did not reach it";
        ASSERT_NO_FATAL_FAILURE(w.type(XK_Return));
        ASSERT_TRUE(messages::runUntil([&] { return field(w) == nullptr; })) << "Return did not close the field";
        messages::flushPosted(3);
    };
}

juce::Component& fuzzKnob(W& w)
{
    return *w.editor->getKnob(EditorLayout::fuzzKnob);
}

juce::Point<float> dialPoint(W& w)
{
    return w.editor->getDialInput().dialHitArea.getCentre().toFloat() * w.editor->getScale();
}

const LastTouch lastTouches[] = {
    {"AUTO GAIN", clickOn([](W& w) -> juce::Component& { return w.editor->getAutoGainLamp(); })},
    {"SOFT CLIP", clickOn([](W& w) -> juce::Component& { return w.editor->getSoftClipLamp(); })},
    {"SYNC", clickOn([](W& w) -> juce::Component& { return w.editor->getSyncBadge(); })},
    {"ADVANCED", clickOn([](W& w) -> juce::Component& { return w.editor->getAdvancedToggle(); })},
    {"the preset name, its menu closed with Escape",
     openAndEscape([](W& w) -> juce::Component& { return w.pill(); }, [](W& w) { return w.pill().isMenuOpen(); })},
    {"previous preset", clickOn([](W& w) -> juce::Component& { return w.bar().getPrevButton(); })},
    {"next preset", clickOn([](W& w) -> juce::Component& { return w.bar().getNextButton(); })},
    {"shuffle preset", clickOn([](W& w) -> juce::Component& { return w.bar().getShuffleButton(); })},
    {"save preset, its dialog closed with Escape",
     openAndEscape([](W& w) -> juce::Component& { return w.bar().getSaveButton(); },
                   [](W& w) { return w.saveDialog() != nullptr; })},
    {"the settings cog, its menu closed with Escape",
     openAndEscape([](W& w) -> juce::Component& { return w.editor->getSettingsCog(); },
                   [](W& w) { return w.editor->getSettingsCog().menuShowing; })},
    {"the maker badge", clickOn([](W& w) -> juce::Component& { return w.editor->getBrandBadge(); })},
    {"the resize grip", clickOn([](W& w) -> juce::Component& { return w.editor->getResizeGrip(); })},
    {"the FUZZ knob",
     clickAt(fuzzKnob, [](W& w) { return w.editor->getKnob(EditorLayout::fuzzKnob)->getKnobCentre(); })},
    {"MIX", clickAt([](W& w) -> juce::Component& { return *w.editor->getMixSlider(); },
                    [](W& w) { return w.editor->getMixSlider()->getValueTextArea().getCentre(); })},
    {"the macro dial", clickAt([](W& w) -> juce::Component& { return *w.editor; }, dialPoint)},
    {"the EQ curve", clickOn([](W& w) -> juce::Component& { return w.editor->getAdvancedPanel()->curve; })},
    {"the fuzz-tone pad", clickAt([](W& w) -> juce::Component& { return *w.editor->getErosionPad(); },
                                  [](W& w) { return w.editor->getErosionPad()->handlePosition(); })},
    {"a value typed into the FUZZ knob",
     typeValue(
         fuzzKnob, [](W& w) { return w.editor->getKnob(EditorLayout::fuzzKnob)->getKnobCentre(); },
         [](W& w) { return w.editor->getKnob(EditorLayout::fuzzKnob)->getValueEditor(); })},
    {"a value typed into the macro dial", typeValue([](W& w) -> juce::Component& { return *w.editor; }, dialPoint,
                                                    [](W& w) { return w.editor->getDialInput().getValueEntry(); })},
};
} // namespace keyfocus

using namespace keyfocus;

// Return would click a button that kept the focus (AUTO GAIN toggled again, the panel closed, another preset
// loaded); Tab would move the focus on to the next control; both would stop there instead of reaching the host.
TEST_P(KeyFocusWindow, KeysAfterAClickChangeNothingAndGoOnToTheHost)
{
    EXPECT_FALSE(editor->hasKeyboardFocus(true))
        << "the window took the focus and gave it to " << describe(juce::Component::getCurrentlyFocusedComponent());

    ASSERT_NO_FATAL_FAILURE(GetParam().act(*this));
    EXPECT_FALSE(editor->hasKeyboardFocus(true))
        << "the click left the focus on " << describe(juce::Component::getCurrentlyFocusedComponent());

    const auto before = state();
    const struct
    {
        const char* name;
        KeySym symbol;
        int keyCode;
    } keys[] = {{"Return", XK_Return, juce::KeyPress::returnKey},
                {"Space", XK_space, juce::KeyPress::spaceKey},
                {"Tab", XK_Tab, juce::KeyPress::tabKey}};
    for (const auto& key : keys)
    {
        SCOPED_TRACE(key.name);
        const auto heard = frame->keys.size();
        ASSERT_NO_FATAL_FAILURE(type(key.symbol));
        EXPECT_EQ(differences(before, state()), "") << "the key changed the plug-in";
        EXPECT_FALSE(editor->hasKeyboardFocus(true))
            << "the focus is on " << describe(juce::Component::getCurrentlyFocusedComponent());
        EXPECT_TRUE(frame->keys.size() > heard && frame->keys.getLast() == key.keyCode)
            << "the key did not reach the host";
    }
}

INSTANTIATE_TEST_SUITE_P(Controls, KeyFocusWindow, ::testing::ValuesIn(lastTouches),
                         [](const auto& info)
                         {
                             std::string name;
                             for (const char* c = info.param.name; *c != '\0'; ++c)
                                 if (juce::CharacterFunctions::isLetterOrDigit(*c))
                                     name += *c;
                                 else if (*c == ',')
                                     break;
                             return name;
                         });

namespace keyfocus
{
// How the preset menu was left, or that none opened.
struct MenuEnding
{
    const char* name;
    bool withPresets;
    std::function<void(EditorWindow&)> close; // empty: no menu opens
};

void PrintTo(const MenuEnding& ending, std::ostream* os)
{
    *os << ending.name;
}

class PresetMenuArrowWindow : public EditorWindow, public ::testing::WithParamInterface<MenuEnding>
{
public:
    void SetUp() override { open(GetParam().withPresets); }

    // The arrow's turn once the pill has been painted, which advances it to the clock's time: 0 points down.
    float arrowAfterPaint()
    {
        auto& p = pill();
        juce::Image image(juce::Image::ARGB, juce::jmax(1, p.getWidth()), juce::jmax(1, p.getHeight()), true);
        juce::Graphics g(image);
        p.paintEntireComponent(g, false);
        return p.getOpenAmount();
    }
};

const MenuEnding menuEndings[] = {
    {"no presets installed", false, {}},
    {"Escape", true, [](W& w) { w.input->key(XK_Escape); }},
    {"a click outside the menu", true, [](W& w) { w.input->click(w.frame->marginOnScreen(0)); }},
    {"a preset chosen with the keys", true,
     [](W& w)
     {
         w.input->key(XK_Down);
         w.input->key(XK_Return);
     }},
};
} // namespace keyfocus

TEST_P(PresetMenuArrowWindow, TheArrowIsUpOnlyWhileTheMenuIsOpen)
{
    const auto& ending = GetParam();
    ASSERT_NO_FATAL_FAILURE(clickCentre(pill()));

    if (!ending.close)
    {
        EXPECT_EQ(modalCount(), 0) << "a menu opened with no presets to list";
    }
    else
    {
        ASSERT_TRUE(messages::runUntil([&] { return modalCount() > 0; })) << "the click opened no menu";
        EXPECT_TRUE(pill().isMenuOpen());
        clock->advance(110);
        EXPECT_GT(arrowAfterPaint(), 0.0f) << "the arrow did not turn while the menu opened";
        ending.close(*this);
        ASSERT_TRUE(messages::runUntil([&] { return modalCount() == 0; })) << "the menu did not close";
    }

    // The menu's result arrives from the message queue.
    messages::flushPosted(3);
    EXPECT_FALSE(pill().isMenuOpen());
    clock->advance(220);
    EXPECT_EQ(arrowAfterPaint(), 0.0f) << "the arrow does not point down";
}

INSTANTIATE_TEST_SUITE_P(Endings, PresetMenuArrowWindow, ::testing::ValuesIn(menuEndings),
                         [](const auto& info)
                         {
                             std::string name;
                             for (const char* c = info.param.name; *c != '\0'; ++c)
                                 if (juce::CharacterFunctions::isLetterOrDigit(*c))
                                     name += *c;
                             return name;
                         });
