#include "presets/PreferencesFile.h"

#include "presets/SafeXml.h"

namespace
{
const char* const fileTag = "PROPERTIES";
const char* const valueTag = "VALUE";
const char* const nameAttribute = "name";
const char* const valueAttribute = "val";

// JUCE's single-line writer hands a null line end to its stream for an element that follows text and holds
// elements of its own (a crash, not merely odd output). Text beside elements means nothing in a stored value, so
// it is dropped before writing; the depth is bounded by the parser.
void dropTextBesideElements(juce::XmlElement& element)
{
    bool hasElements = false, hasText = false;
    for (auto* child : element.getChildIterator())
        (child->isTextElement() ? hasText : hasElements) = true;

    if (hasElements && hasText)
        element.deleteAllTextElements();

    for (auto* child : element.getChildIterator())
        dropTextBesideElements(*child);
}
} // namespace

PreferencesFile::PreferencesFile(const juce::File& f, bool save, int delay)
    : juce::PropertySet(false), file(f), canSave(save), millisecondsBeforeSaving(delay)
{
    reload();
}

PreferencesFile::~PreferencesFile()
{
    saveIfNeeded();
}

bool PreferencesFile::reload()
{
    loadedOk = !file.exists() || loadAsXml();
    return loadedOk;
}

bool PreferencesFile::loadAsXml()
{
    const auto doc = readXmlFileSafely(file);
    if (doc == nullptr || !doc->hasTagName(fileTag))
        return false;

    const juce::ScopedLock sl(getLock());
    for (auto* e : doc->getChildWithTagNameIterator(valueTag))
    {
        const auto name = e->getStringAttribute(nameAttribute);
        if (name.isEmpty())
            continue;

        // Set directly, not through setValue: reading is no change and must not arm a save.
        auto* child = e->getFirstChildElement();
        if (child != nullptr)
            dropTextBesideElements(*child);
        getAllProperties().set(name, child != nullptr
                                         ? child->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                         : e->getStringAttribute(valueAttribute));
    }

    return true;
}

bool PreferencesFile::saveIfNeeded()
{
    const juce::ScopedLock sl(getLock());
    return !needsWriting || save();
}

bool PreferencesFile::needsToBeSaved() const
{
    const juce::ScopedLock sl(getLock());
    return needsWriting;
}

void PreferencesFile::setNeedsToBeSaved(bool needs)
{
    const juce::ScopedLock sl(getLock());
    needsWriting = needs;
}

bool PreferencesFile::save()
{
    const juce::ScopedLock sl(getLock());
    stopTimer();

    if (!canSave || file == juce::File() || file.isDirectory() || !file.getParentDirectory().createDirectory())
        return false;

    return saveAsXml();
}

bool PreferencesFile::saveAsXml()
{
    juce::XmlElement doc(fileTag);
    const auto& props = getAllProperties();

    for (int i = 0; i < props.size(); ++i)
    {
        auto* e = doc.createNewChildElement(valueTag);
        e->setAttribute(nameAttribute, props.getAllKeys()[i]);

        // A value that is an XML document is stored as the element itself, as JUCE's properties file does.
        if (auto child = parseXmlTextSafely(props.getAllValues()[i]))
            e->addChildElement(child.release());
        else
            e->setAttribute(valueAttribute, props.getAllValues()[i]);
    }

    if (!doc.writeTo(file, {}))
        return false;

    needsWriting = false;
    return true;
}

void PreferencesFile::propertyChanged()
{
    sendChangeMessage();
    needsWriting = true;

    if (millisecondsBeforeSaving > 0)
        startTimer(millisecondsBeforeSaving);
    else if (millisecondsBeforeSaving == 0)
        saveIfNeeded();
}

void PreferencesFile::timerCallback()
{
    saveIfNeeded();
}
