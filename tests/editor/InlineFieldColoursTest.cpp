/*
 * Builds each inline text field the editor and its controls open and checks the colours each one
 * ends with: a knob's value editor in three situations, a text slider's entry, the frequency
 * entry, the preset name field and the dial percentage entry. Each case's open function puts a
 * small owner on the heap. It returns a shared_ptr that keeps the owner alive but points at the
 * field. For each field the loop walks eight colour ids: a listed id must be specified with
 * exactly the listed ARGB value, and an unlisted one must not be specified at all.
 */
#include "controls/ControlRig.h"
#include "controls/FrequencyEntry.h"
#include "controls/MouseEvents.h"
#include "controls/SavePresetDialog.h"
#include "controls/TextSlider.h"
#include "controls/WumpKnob.h"
#include "editor/MacroDialInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace WUMP_UNIT_ID
{

// Every typed-in field of the editor and its controls ends with the colours its own kind gives it, and sets no
// other colour: the fields differ on purpose (highlight strengths, transparent or filled backgrounds, outlines).
namespace
{
using Expected = std::vector<std::pair<int, juce::Colour>>;

// Every colour distinct, so a field that takes the wrong scheme colour for a role shows it.
const Scheme& testScheme()
{
    // Built once on the first call and shared by every case and owner. The constructor takes the
    // colours by position, so the trailing comments name each one's role, and reordering them
    // moves colours between roles.
    static const Scheme scheme{"FIELDS",
                               juce::Colour(0xff101112),  // bg
                               juce::Colour(0xff202122),  // bgAccent
                               juce::Colour(0xff303132),  // panel
                               juce::Colour(0xff404142),  // panelAccent
                               juce::Colour(0xffc05010),  // primary
                               juce::Colour(0xff10c050),  // secondary
                               juce::Colour(0xffe0e1e2),  // text
                               juce::Colour(0xff808182),  // dim
                               juce::Colour(0xff505152),  // stripe
                               juce::Colour(0xff606162),  // fxAccent
                               juce::Colour(0xff707172),  // knobHiTop
                               juce::Colour(0xff909192),  // knobHiMid
                               juce::Colour(0xffa0a1a2)}; // knobHiDeep
    return scheme;
}

// Expected for roles that must be see-through. The loop compares getARGB, so a field that sets
// some other fully transparent colour still fails against this one.
const juce::Colour clear = juce::Colours::transparentBlack;

// The alpha byte replaces the primary colour's own. For example, primaryAt(0x4c) must match the
// field's alpha exactly, not approximately.
juce::Colour primaryAt(int alpha)
{
    return testScheme().primary.withAlpha(static_cast<juce::uint8>(alpha));
}

struct KnobOwner
{
    explicit KnobOwner(float labelHeight) : knob(rig.tree(), "buzz", "FUZZ", "%")
    {
        knob.setBounds(0, 0, 80, 80);
        // The third argument is the label strip height. The cases pass 15 for a knob with a strip,
        // and 0 for one without, which puts the editor over the face with the bg background.
        knob.setLabelLayout(28.5f, 60.0f, labelHeight, 15.0f);
    }
    // Declared before knob because members are built in declaration order, and knob's initializer
    // reads rig.tree(); the same holds for SliderOwner.
    ControlRig rig;
    WumpKnob knob;
};

std::shared_ptr<juce::TextEditor> knobEditor(float labelHeight, const Scheme* openedWith, const Scheme* changedTo)
{
    auto owner = std::make_shared<KnobOwner>(labelHeight);
    owner->knob.setScheme(openedWith);
    // A right click at the knob centre is how this test opens the value editor, under the scheme
    // set just before it.
    owner->knob.mouseDown(mouse::at(owner->knob, owner->knob.getKnobCentre(), mouse::right));
    // Switching only when the two schemes differ lets the third case open under getScheme(0) and
    // change to the test scheme while open. Its expected colours then show that the change
    // recoloured the editor.
    if (changedTo != openedWith)
        owner->knob.setScheme(changedTo);
    // Aliasing constructor: it owns the whole KnobOwner but points at its editor. If no editor was
    // made it holds a null pointer, which the loop's ASSERT_NE reports under the case name.
    return {owner, owner->knob.getValueEditor()};
}

struct SliderOwner
{
    SliderOwner() : slider(rig.tree(), "mix", "MIX")
    {
        slider.scheme = &testScheme();
        slider.setBounds(0, 0, 120, 22);
    }
    ControlRig rig;
    TextSlider slider;
};

// A Component itself because entry.open takes a parent component. Its 300 by 120 bounds contain
// the entry area that the case opens.
struct FrequencyOwner : juce::Component
{
    FrequencyOwner() { setBounds(0, 0, 300, 120); }
    FrequencyEntry entry;
};

struct DialOwner
{
    // input is declared last, so owner and slider already exist when this initializer passes them.
    // The scheme callback returns a reference wrapper to the static scheme.
    DialOwner() : input({owner, slider, [] { return 1.0f; }, [] { return std::cref(testScheme()); }, {}, {}})
    {
        owner.setBounds(0, 0, 400, 300);
        slider.setRange(0.0, 127.0);
        input.readoutHitArea = {150, 200, 100, 40};
    }
    juce::Component owner;
    juce::Slider slider;
    MacroDialInput input;
};

// A knob's value editor: only its background differs, clear in the label strip and the scheme's bg over the face.
Expected knobColours(juce::Colour background)
{
    const auto& s = testScheme();
    // The two knob layouts share every role but the background. Focused outline and shadow are set
    // to clear rather than left unset, so the loop requires them to be specified.
    return {{juce::TextEditor::backgroundColourId, background},
            {juce::TextEditor::textColourId, s.primary},
            {juce::TextEditor::highlightColourId, primaryAt(0x4c)},
            {juce::TextEditor::highlightedTextColourId, s.text},
            {juce::TextEditor::outlineColourId, s.primary},
            {juce::TextEditor::focusedOutlineColourId, clear},
            {juce::TextEditor::shadowColourId, clear}};
}

// expected lists only the ids that must be specified, each with its colour; open returns the field
// tied to its owner's lifetime.
struct FieldCase
{
    const char* name;
    std::function<std::shared_ptr<juce::TextEditor>()> open;
    Expected expected;
};
} // namespace

TEST(InlineFieldColours, EachFieldEndsWithTheColoursOfItsKind)
{
    const auto& s = testScheme();
    const FieldCase cases[] = {
        {"knob value editor in the label strip", [] { return knobEditor(15.0f, &testScheme(), &testScheme()); },
         knobColours(clear)},
        {"knob value editor over the face (no label strip)",
         [] { return knobEditor(0.0f, &testScheme(), &testScheme()); }, knobColours(s.bg)},
        {"knob value editor recoloured by a scheme change while open",
         [] { return knobEditor(0.0f, &getScheme(0), &testScheme()); }, knobColours(s.bg)},
        {"text slider entry",
         []
         {
             auto owner = std::make_shared<SliderOwner>();
             owner->slider.openTextEditor();
             return std::shared_ptr<juce::TextEditor>(owner, owner->slider.getTextEditor());
         },
         {{juce::TextEditor::backgroundColourId, clear},
          {juce::TextEditor::textColourId, s.primary},
          {juce::TextEditor::highlightColourId, primaryAt(89)},
          {juce::TextEditor::highlightedTextColourId, s.primary},
          {juce::TextEditor::focusedOutlineColourId, clear},
          {juce::TextEditor::shadowColourId, clear}}},
        {"frequency entry",
         []
         {
             auto owner = std::make_shared<FrequencyOwner>();
             owner->entry.open(*owner, {100, 50, 62, 16}, "1 kHz", testScheme(), [](const juce::String&) {});
             return std::shared_ptr<juce::TextEditor>(owner, owner->entry.editor.get());
         },
         {{juce::TextEditor::backgroundColourId, s.bg},
          {juce::TextEditor::textColourId, s.primary},
          {juce::TextEditor::highlightColourId, primaryAt(0x4c)},
          {juce::TextEditor::highlightedTextColourId, s.text},
          {juce::TextEditor::outlineColourId, primaryAt(0x73)},
          {juce::TextEditor::focusedOutlineColourId, primaryAt(0xbf)},
          {juce::CaretComponent::caretColourId, s.primary}}},
        {"preset name field",
         []
         {
             auto dialog = std::make_shared<SavePresetDialog>(&testScheme());
             return std::shared_ptr<juce::TextEditor>(dialog, &dialog->getNameEditor());
         },
         {{juce::TextEditor::backgroundColourId, s.bg},
          {juce::TextEditor::textColourId, s.text},
          {juce::TextEditor::highlightColourId, primaryAt(0x59)},
          {juce::TextEditor::outlineColourId, s.dim},
          {juce::TextEditor::focusedOutlineColourId, s.primary},
          {juce::CaretComponent::caretColourId, s.primary}}},
        {"dial percentage entry",
         []
         {
             auto owner = std::make_shared<DialOwner>();
             owner->input.showValueEntry();
             return std::shared_ptr<juce::TextEditor>(owner, owner->input.getValueEntry());
         },
         {{juce::TextEditor::backgroundColourId, clear},
          {juce::TextEditor::textColourId, s.text},
          {juce::TextEditor::highlightColourId, primaryAt(0x59)},
          {juce::TextEditor::highlightedTextColourId, s.text},
          {juce::TextEditor::outlineColourId, clear},
          {juce::TextEditor::focusedOutlineColourId, clear},
          {juce::CaretComponent::caretColourId, s.primary}}},
    };

    // Every case is checked against this full set. An id listed in a case's expected list but
    // missing here would never be checked.
    const int allIds[] = {juce::TextEditor::backgroundColourId, juce::TextEditor::textColourId,
                          juce::TextEditor::highlightColourId,  juce::TextEditor::highlightedTextColourId,
                          juce::TextEditor::outlineColourId,    juce::TextEditor::focusedOutlineColourId,
                          juce::TextEditor::shadowColourId,     juce::CaretComponent::caretColourId};

    for (const auto& c : cases)
    {
        // field holds the owner until the end of this iteration, so each case's owner is gone
        // before the next case opens.
        const auto field = c.open();
        ASSERT_NE(field, nullptr) << c.name;
        for (const int id : allIds)
        {
            // find_if takes the first entry for the id, so a duplicate id later in expected would
            // be ignored.
            const auto named = std::find_if(c.expected.begin(), c.expected.end(),
                                            [id](const auto& entry) { return entry.first == id; });
            if (named == c.expected.end())
            {
                EXPECT_FALSE(field->isColourSpecified(id)) << c.name << ": id " << juce::String::toHexString(id);
                continue;
            }
            EXPECT_TRUE(field->isColourSpecified(id)) << c.name << ": id " << juce::String::toHexString(id);
            // getARGB compares all 32 bits, alpha included, so a highlight with the right hue but
            // another alpha fails.
            EXPECT_EQ(field->findColour(id).getARGB(), named->second.getARGB())
                << c.name << ": id " << juce::String::toHexString(id);
        }
    }
    mouse::runMessages();
}
} // namespace WUMP_UNIT_ID
