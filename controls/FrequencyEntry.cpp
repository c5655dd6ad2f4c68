/*
 * Opens a styled text field over its owner for typing a frequency, and closes it by posting the
 * commit to the message queue. open() builds the field, its key and focus callbacks and an
 * outside-click committer. finish() detaches these and hands the text, the commit function and the
 * field itself to the posted call. The field therefore outlives the callback that closed it, and
 * the commit runs only if the owner still exists when the call runs.
 */
#include "controls/FrequencyEntry.h"

#include "gui/TextFieldColours.h"
#include "gui/WumpFonts.h"

FrequencyEntry::~FrequencyEntry()
{
    // Function, then watcher, then field: nothing is committed.
    commit = nullptr;
    committer.reset();
    editor.reset();
}

juce::Rectangle<int> FrequencyEntry::clampIntoOwner(juce::Rectangle<int> area, int ownerWidth, int ownerHeight)
{
    // A negative origin goes to 0; otherwise it is pulled back so the area ends inside the owner.
    // With an owner 100 wide, x 90 and width 20, x becomes 80. An area wider than the owner starts
    // at 0 and is cut to the owner's width.
    const int x = area.getX() < 0 ? 0 : juce::jmin(area.getX(), juce::jmax(ownerWidth - area.getWidth(), 0));
    const int y = area.getY() < 0 ? 0 : juce::jmin(area.getY(), juce::jmax(ownerHeight - area.getHeight(), 0));
    return {x, y, juce::jmin(ownerWidth, area.getWidth()), juce::jmin(ownerHeight, area.getHeight())};
}

void FrequencyEntry::open(juce::Component& owner, juce::Rectangle<int> area, const juce::String& text,
                          const Scheme& scheme, std::function<void(const juce::String&)> commitFunction)
{
    // std::unique_ptr::reset clears the stored pointer before deleting the old field. A focus-loss
    // callback fired while that field dies then finds editor no longer equal to its own field and
    // commits nothing.
    committer.reset();
    editor.reset();
    commit = std::move(commitFunction);

    const auto bounds = clampIntoOwner(area, owner.getWidth(), owner.getHeight());
    editor = std::make_unique<juce::TextEditor>();
    auto& field = *editor;
    owner.addAndMakeVisible(field);
    field.setBounds(bounds);
    field.setText(text, false);
    field.selectAll();
    field.setJustification(juce::Justification::centred);
    field.setIndents(2, 0);
    field.setBorder({});

    // The text fills the field less 4 px, never below 9: a 20 px field gets 16, a 10 px field gets
    // 9.
    const auto font = getUiFontBold(juce::jmax(static_cast<float>(bounds.getHeight()) - 4.0f, 9.0f));
    field.setFont(font);
    // setFont alone applies only to text typed later; the text set above needs applyFontToAllText.
    field.applyFontToAllText(font);

    TextFieldColours()
        .withBackground(scheme.bg)
        .withText(scheme.primary)
        .withHighlight(scheme.primary.withAlpha(static_cast<juce::uint8>(0x4c)))
        .withHighlightedText(scheme.text)
        .withOutline(scheme.primary.withAlpha(static_cast<juce::uint8>(0x73)))
        .withFocusedOutline(scheme.primary.withAlpha(static_cast<juce::uint8>(0xbf)))
        .withCaret(scheme.primary)
        .applyTo(field);
    // A length of 0 sets no limit. The allowed characters are the digits, both decimal separators,
    // the unit letters and space that parseFrequencyText reads.
    field.setInputRestrictions(0, "0123456789.,kKhHzZ ");

    // Each callback acts only while the owner lives and only on the field that
    // made it: a late focus loss of a finished field never reaches the next one.
    const juce::Component::SafePointer<juce::Component> ownerRef(&owner);
    const auto* self = &field;
    const auto finishIfCurrent = [this, ownerRef, self](bool shouldCommit)
    {
        if (ownerRef != nullptr && editor.get() == self)
            finish(ownerRef, shouldCommit);
    };
    field.onReturnKey = [finishIfCurrent] { finishIfCurrent(true); };
    field.onFocusLost = [finishIfCurrent] { finishIfCurrent(true); };
    field.onEscapeKey = [finishIfCurrent] { finishIfCurrent(false); };
    if (field.isShowing())
        field.grabKeyboardFocus();

    committer = std::make_unique<OutsideClickCommitter>(field, [finishIfCurrent] { finishIfCurrent(true); });
}

void FrequencyEntry::finish(juce::Component::SafePointer<juce::Component> owner, bool shouldCommit)
{
    // Return followed by the focus loss it causes would finish twice; the second call finds no
    // field and stops here.
    if (editor == nullptr)
        return;

    AsyncCommit payload;
    payload.owner = owner;
    // On cancel the payload carries no commit function, so the posted call only repaints the
    // owner.
    if (shouldCommit)
    {
        payload.text = editor->getText();
        payload.commit = commit;
    }

    committer.reset();
    // callAsync takes a std::function, which needs a copyable lambda. A shared_ptr lets the
    // released field ride in it, and the field is deleted when the posted call is destroyed.
    payload.editor = std::shared_ptr<juce::TextEditor>(editor.release());
    commit = nullptr;

    juce::MessageManager::callAsync(
        [payload = std::move(payload)]
        {
            if (payload.owner != nullptr && payload.commit)
                payload.commit(payload.text);
            if (payload.owner != nullptr)
                payload.owner->repaint();
        });
}
