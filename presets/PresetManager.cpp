#include "presets/PresetManager.h"

#include "plugin/StateParameterIds.h"
#include "presets/AppDataFolders.h"
#include "presets/NumberText.h"
#include "presets/ReplaceFileSafely.h"
#include "presets/SafeXml.h"
#include "presets/WumpPrefs.h"
#include "presets/XmlFileSearch.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <future>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace
{
const juce::Identifier idProperty("id");
const juce::Identifier valueProperty("value");
const juce::Identifier paramType("PARAM");

const juce::String legacyDefaultPresetName("My Default");

juce::File presetFolderBelow(const juce::File& base)
{
    if (!AppDataFolders::isAvailable(base))
        return {};

    return base.getChildFile("Audio").getChildFile("Presets").getChildFile("CopperMoss").getChildFile("WUMP");
}

// A preset value counts only when it is a finite number; text that merely starts with digits does not.
std::optional<float> parseFiniteValue(const juce::var& value)
{
    double number = 0.0;

    if (value.isDouble() || value.isInt() || value.isInt64() || value.isBool())
    {
        number = static_cast<double>(value);
    }
    else if (value.isString())
    {
        const auto text = value.toString().trim();
        if (text.isEmpty() || !text.containsOnly("0123456789+-.eE") || !text.containsAnyOf("0123456789"))
            return std::nullopt;
        number = parseDoubleText(text);
    }
    else
    {
        return std::nullopt;
    }

    // Beyond float's range the conversion itself would be undefined, not merely infinite.
    if (!std::isfinite(number) || std::abs(number) > std::numeric_limits<float>::max())
        return std::nullopt;

    return static_cast<float>(number);
}

// The attributes of a preset file that the list keeps.
const std::vector<std::string> presetAttributes{"id", "value"};
constexpr size_t presetIdAttribute = 0, presetValueAttribute = 1;

juce::String presetText(const std::string& text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

// What parseFiniteValue makes of the text, read without the steps through juce::var where the text is plain ASCII
// (as every value the program writes is): a scan reads some seventy values from every preset.
std::optional<float> parseFiniteText(const std::string& text)
{
    const auto isAscii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    if (!std::all_of(text.begin(), text.end(), isAscii))
        return parseFiniteValue(juce::var(presetText(text)));

    auto begin = text.begin(), end = text.end();
    while (begin != end && isAsciiSpace(*begin))
        ++begin;
    while (end != begin && isAsciiSpace(*(end - 1)))
        --end;

    const auto isNumberCharacter = [](char c) { return (c >= '0' && c <= '9') || std::strchr("+-.eE", c) != nullptr; };
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    if (begin == end || !std::all_of(begin, end, isNumberCharacter) || std::none_of(begin, end, isDigit))
        return std::nullopt;

    // The plain decimals the program writes ("-12.5") read the same through from_chars, without a juce::String;
    // anything else goes the long way.
    const auto isPlainDecimal = [&]
    {
        auto p = begin + (*begin == '-' ? 1 : 0);
        const auto digitsFrom = [&](auto q) { return std::find_if_not(q, end, isDigit); };
        auto afterDigits = digitsFrom(p);
        if (afterDigits == p)
            return false;
        if (afterDigits != end && *afterDigits == '.')
        {
            const auto afterFraction = digitsFrom(afterDigits + 1);
            return afterFraction != afterDigits + 1 && afterFraction == end;
        }
        return afterDigits == end;
    };

    double number = 0.0;
    if (!isPlainDecimal() || std::from_chars(&*begin, &*begin + (end - begin), number).ec != std::errc())
        number = parseDoubleText(juce::String(&*begin, static_cast<size_t>(end - begin)));

    if (!std::isfinite(number) || std::abs(number) > std::numeric_limits<float>::max())
        return std::nullopt;
    return static_cast<float>(number);
}

// The tree types of a whole folder scan: a type is a juce::Identifier, kept in JUCE's process-wide string pool,
// where each new name costs time in proportion to the pool's size. Files that each bring new names would make a
// scan quadratic in the number of files, so the scan takes at most maxTypeNames distinct names from them; past
// that, a root becomes "Parameters" and a parameter's element "PARAM", as the program writes them (a load reads
// neither).
class TreeTypeNames
{
public:
    juce::Identifier get(const std::string& name, const juce::Identifier& fallback)
    {
        if (name == fallback.getCharPointer().getAddress())
            return fallback;
        if (used.count(name) == 0)
        {
            if (static_cast<int>(used.size()) >= maxTypeNames)
                return fallback;
            used.insert(name);
        }
        return juce::Identifier(presetText(name));
    }

    static constexpr int maxTypeNames = 1024;

private:
    std::unordered_set<std::string> used;
};

const juce::Identifier rootType("Parameters");

// A preset file as the list keeps it: the root's type and, for each parameter of the tree, the first child that
// names it with its type, "id" and "value"; nothing else of the file. That is all a load or a preset-value query
// reads, so an outsize file costs no more memory than a real one.
//
// Every value becomes a number, or goes when it is none: the parameter tree and anything else that later converts
// a value would otherwise read the file's text with JUCE's own number reader, which is not safe on outside text. A
// dropped value reads exactly as a value that is not a finite number did. The tree is built from the document's
// outline directly, never through juce::ValueTree::fromXml, which decodes some attributes as binary.
//
// `findParameter` gives the id of the parameter an id's UTF-8 text names (one string per parameter), or null; `typeOf`
// gives the type of a tag (with the type the program writes in its place), or nothing, which gives up and leaves the
// tree invalid.
template <typename FindParameter, typename TypeOf>
juce::ValueTree buildKeptTree(const XmlOutline& outline, FindParameter&& findParameter, TypeOf&& typeOf)
{
    const auto treeType = typeOf(outline.root.tag, rootType);
    if (!treeType.has_value())
        return {};

    juce::ValueTree tree(*treeType);
    std::vector<const juce::String*> kept;
    kept.reserve(outline.children.size());

    for (const auto& child : outline.children)
    {
        const auto& idText = child.attributes[presetIdAttribute];
        if (!idText.has_value())
            continue;

        const auto* id = findParameter(*idText);
        if (id == nullptr || std::find(kept.begin(), kept.end(), id) != kept.end())
            continue;
        kept.push_back(id);

        const auto entryType = typeOf(child.tag, paramType);
        if (!entryType.has_value())
            return {};

        // The id text is shared rather than copied.
        juce::ValueTree entry(*entryType);
        entry.setProperty(idProperty, *id, nullptr);
        if (const auto& valueText = child.attributes[presetValueAttribute])
            if (const auto value = parseFiniteText(*valueText))
                entry.setProperty(valueProperty, static_cast<double>(*value), nullptr);
        tree.appendChild(entry, nullptr);
    }

    return tree;
}

juce::ValueTree keptPresetTree(const XmlOutline& outline, juce::AudioProcessorValueTreeState& parameters,
                               TreeTypeNames& typeNames)
{
    return buildKeptTree(
        outline,
        // Looked up by the UTF-8 text as expat gave it, without making a juce::String of it.
        [&](const std::string& idText)
        {
            const auto* parameter = parameters.getParameter(juce::StringRef(idText.c_str()));
            return parameter != nullptr ? &parameter->paramID : nullptr;
        },
        [&](const std::string& name, const juce::Identifier& fallback)
        { return std::optional<juce::Identifier>(typeNames.get(name, fallback)); });
}

// The parameters of the tree by their ids' UTF-8 text: what AudioProcessorValueTreeState::getParameter finds for
// an id, made once per scan so that reader threads can look ids up without the parameter tree, and by hashing
// rather than by string comparisons down a tree.
class ParameterIndex
{
public:
    explicit ParameterIndex(juce::AudioProcessorValueTreeState& parameters)
    {
        for (auto* parameter : parameters.processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
                if (auto* found = parameters.getParameter(ranged->paramID))
                    if (byId.emplace(found->paramID.toStdString(), ids.size()).second)
                        ids.push_back(found->paramID);
    }

    // The ids as strings of their own, for one reader thread: every entry holds its id, and strings shared by
    // threads that each make thousands of entries would have them all counting references on the same memory.
    std::vector<juce::String> copyIds() const
    {
        std::vector<juce::String> copies;
        copies.reserve(ids.size());
        for (const auto& id : ids)
            copies.emplace_back(juce::CharPointer_UTF8(id.toRawUTF8()));
        return copies;
    }

    // The index into the ids of the parameter that the text names, or -1.
    int find(const std::string& idText) const
    {
        const auto found = byId.find(idText);
        return found != byId.end() ? static_cast<int>(found->second) : -1;
    }

private:
    std::unordered_map<std::string, size_t> byId;
    std::vector<juce::String> ids;
};

// The tree of a preset whose root and kept parameters carry the types the program writes, built without the
// scan's TreeTypeNames (and so without making any juce::Identifier: the two types exist already), so a reader
// thread can build it; invalid for any other file, whose tree the scan then builds in file order. `ids` are the
// index's ids as copyIds gives them.
juce::ValueTree keptTreeOfPlainTypes(const XmlOutline& outline, const ParameterIndex& index,
                                     const std::vector<juce::String>& ids)
{
    return buildKeptTree(
        outline,
        [&](const std::string& idText)
        {
            const auto found = index.find(idText);
            return found >= 0 ? &ids[static_cast<size_t>(found)] : nullptr;
        },
        [](const std::string& name, const juce::Identifier& fallback) {
            return name == fallback.getCharPointer().getAddress() ? std::optional<juce::Identifier>(fallback)
                                                                  : std::nullopt;
        });
}

// What the list keeps of a preset file, or nothing when it is no preset: unreadable, or far larger than any real
// one.
std::optional<XmlOutline> readPresetOutline(const juce::File& file)
{
    return readXmlOutlineSafely(file, PresetManager::maxPresetFileBytes, presetAttributes);
}

// A file of a batch as the reader threads leave it: the tree when they could build it, else the outline (empty
// when the file is no preset).
struct ReadPreset
{
    std::optional<XmlOutline> outline;
    juce::ValueTree tree;

    bool isPreset() const { return tree.isValid() || outline.has_value(); }
};

// Files are read a batch at a time, so that few outlines are held at once.
constexpr int outlineBatchSize = 256;

// The files[first, last), into `read`, read on several threads: reading, parsing and building the trees are most
// of a scan's time, and they touch nothing shared (no JUCE names, no state: the parameters are found through the
// index, and a tree is built there only from types that exist already). Where no thread can be started, the
// calling thread reads them all.
void readPresets(const juce::Array<juce::File>& files, int first, int last, const ParameterIndex& index,
                 std::vector<ReadPreset>& read)
{
    read.clear();
    read.resize(static_cast<size_t>(last - first));
    std::atomic<int> next{first};
    const auto readFiles = [&]
    {
        const auto ids = index.copyIds();
        for (int i = next++; i < last; i = next++)
        {
            auto& result = read[static_cast<size_t>(i - first)];
            result.outline = readPresetOutline(files.getReference(i));
            if (result.outline.has_value())
            {
                result.tree = keptTreeOfPlainTypes(*result.outline, index, ids);
                if (result.tree.isValid())
                    result.outline.reset();
            }
        }
    };

    std::vector<std::future<void>> helpers;
    const auto helperCount =
        last - first < 32 ? 0 : std::clamp(static_cast<int>(std::thread::hardware_concurrency()) - 1, 0, 3);
    try
    {
        for (int h = 0; h < helperCount; ++h)
            helpers.push_back(std::async(std::launch::async, readFiles));
    }
    catch (const std::system_error&)
    {
    }

    readFiles();
    for (auto& helper : helpers)
        helper.wait();
}

// A name compared ignoring case, as juce::String::equalsIgnoreCase compares.
juce::String foldedName(const juce::String& name)
{
    return name.toUpperCase();
}

template <typename Visitor> void forEachTreeParameter(juce::AudioProcessorValueTreeState& tree, Visitor&& visit)
{
    for (auto* parameter : tree.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            if (tree.getParameter(ranged->paramID) == ranged)
                visit(ranged->paramID);
}

// Calls a hook through a copy, so a hook that replaces or clears its own slot does not destroy itself mid-call.
void callHook(const std::function<void()>& hook)
{
    if (auto copy = hook)
        copy();
}
} // namespace

PresetManager::PresetManager(juce::AudioProcessorValueTreeState& parameterTree) : apvts(parameterTree)
{
    refreshPresetList();
    apvts.state.addListener(this);
}

PresetManager::~PresetManager()
{
    apvts.state.removeListener(this);
}

//==============================================================================
void PresetManager::refreshPresetList()
{
    const auto remembered = getCurrentPresetName();

    presets.clear();
    listComplete = true;
    scanPresetFolder(getFactoryPresetFolder(), true);
    scanPresetFolder(getUserPresetFolder(), false);
    std::sort(presets.begin(), presets.end(), comparePresetEntries);

    currentIndex = -1;
    if (remembered.isNotEmpty())
    {
        for (size_t i = 0; i < presets.size(); ++i)
        {
            if (presets[i].name == remembered)
            {
                currentIndex = static_cast<int>(i);
                break;
            }
        }
    }
}

juce::StringArray PresetManager::getPresetNames() const
{
    juce::StringArray names;
    for (const auto& entry : presets)
        names.add(entry.name);
    return names;
}

juce::String PresetManager::getCurrentPresetName() const
{
    return juce::isPositiveAndBelow(currentIndex, static_cast<int>(presets.size()))
               ? presets[static_cast<size_t>(currentIndex)].name
               : juce::String();
}

//==============================================================================
void PresetManager::loadPreset(int index)
{
    if (!juce::isPositiveAndBelow(index, static_cast<int>(presets.size())))
        return;

    callHook(onBeforePresetLoad);

    // The hook may have refreshed the list.
    if (!juce::isPositiveAndBelow(index, static_cast<int>(presets.size())))
        return;

    currentIndex = index;
    loading = true;

    // replaceState takes the tree's own lock; the parameter writes it causes reach our listener while
    // `loading` is set and are ignored.
    apvts.replaceState(makeLoadableCopy(presets[static_cast<size_t>(index)].state));

    callHook(onAfterPresetLoad);

    loading = false;
    modified = false;
    callHook(onPresetChanged);
}

bool PresetManager::loadPresetByName(const juce::String& name)
{
    if (name.isEmpty())
        return false;

    for (size_t i = 0; i < presets.size(); ++i)
    {
        if (presets[i].name == name)
        {
            loadPreset(static_cast<int>(i));
            return true;
        }
    }

    return false;
}

void PresetManager::loadPreviousPreset()
{
    const auto count = static_cast<int>(presets.size());
    if (count == 0)
        return;

    loadPreset(currentIndex < 0 ? 0 : (currentIndex + count - 1) % count);
}

void PresetManager::loadNextPreset()
{
    const auto count = static_cast<int>(presets.size());
    if (count == 0)
        return;

    loadPreset(currentIndex < 0 ? 0 : (currentIndex + 1) % count);
}

bool PresetManager::savePreset(const juce::String& name)
{
    const auto clean = sanitizePresetName(name);
    if (clean.isEmpty())
        return false;

    auto tree = apvts.copyState();
    fillMissingValues(tree);

    if (!writePresetFile(clean, tree))
        return false;

    refreshPresetList();

    for (size_t i = 0; i < presets.size(); ++i)
    {
        if (presets[i].name == clean)
        {
            loadPreset(static_cast<int>(i));
            break;
        }
    }

    modified = false;
    callHook(onPresetChanged);
    return true;
}

std::optional<float> PresetManager::getPresetValue(const juce::String& paramID) const
{
    if (!juce::isPositiveAndBelow(currentIndex, static_cast<int>(presets.size())))
        return std::nullopt;

    for (const auto& child : presets[static_cast<size_t>(currentIndex)].state)
    {
        if (child.getProperty(idProperty).toString() == paramID)
        {
            if (!child.hasProperty(valueProperty))
                return std::nullopt;
            return parseFiniteValue(child.getProperty(valueProperty));
        }
    }

    return std::nullopt;
}

//==============================================================================
// The tree handed to the parameter tree: a deep copy in which every parameter of the tree has a child with a
// finite value. A value that is missing or not a finite number becomes the parameter's current value, so the
// parameter keeps it (the parameter tree would otherwise take NaN, or fall back to the default).
juce::ValueTree PresetManager::makeLoadableCopy(const juce::ValueTree& stored) const
{
    auto copy = stored.createCopy();
    fillMissingValues(copy);
    return copy;
}

void PresetManager::fillMissingValues(juce::ValueTree& tree) const
{
    std::set<juce::String> mentioned;

    for (auto child : tree)
    {
        const auto id = child.getProperty(idProperty).toString();
        mentioned.insert(id);

        if (parseFiniteValue(child.getProperty(valueProperty)).has_value())
            continue;

        if (auto* current = apvts.getRawParameterValue(id))
            child.setProperty(valueProperty, current->load(), nullptr);
        else
            child.removeProperty(valueProperty, nullptr);
    }

    forEachTreeParameter(apvts,
                         [&](const juce::String& id)
                         {
                             if (mentioned.count(id) != 0)
                                 return;

                             juce::ValueTree child(paramType);
                             child.setProperty(idProperty, id, nullptr);
                             child.setProperty(valueProperty, apvts.getRawParameterValue(id)->load(), nullptr);
                             tree.appendChild(child, nullptr);
                         });
}

void PresetManager::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    if (loading || modified)
        return;

    if (property != valueProperty)
        return;

    const auto id = tree.getProperty(idProperty).toString();

    // The WUMP macro is played, not set: moving it never marks the preset as changed.
    if (id == "wump")
        return;

    if (isNonUserChange && isNonUserChange(id, static_cast<float>(tree.getProperty(valueProperty))))
        return;

    if (isPresetParameter(id))
    {
        modified = true;
        callHook(onPresetChanged);
    }
}

//==============================================================================
PresetManager::NameClash PresetManager::getNameClash(const juce::String& name)
{
    const auto clean = sanitizePresetName(name);
    if (clean.isEmpty())
        return NameClash::none;

    if (presetFileExists(clean, getUserPresetFolder()))
        return NameClash::userPreset;

    if (presetFileExists(clean, getFactoryPresetFolder()))
        return NameClash::factoryPreset;

    return NameClash::none;
}

bool PresetManager::isPresetParameter(const juce::String& id)
{
    return getStateParameterIds().contains(id);
}

juce::String PresetManager::sanitizePresetName(const juce::String& name)
{
    return name.retainCharacters("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 _-()[]").trim();
}

//==============================================================================
juce::String PresetManager::migrateLegacyDefaultState()
{
    juce::SharedResourcePointer<WumpPrefs> prefs;
    auto& properties = *prefs->properties;

    // Nothing writes the key any more: a holder that did not find it has nothing to do.
    if (properties.getValue(WumpPrefs::legacyDefaultStateKey).isEmpty())
        return {};

    // Once, whatever the number of instances starting together in this process or others: under the file's lock,
    // on the file as it is now, and saved before the next instance looks, which then finds the key gone.
    juce::String made;
    properties.updateExclusively(
        [&]
        {
            const auto text = properties.getValue(WumpPrefs::legacyDefaultStateKey);
            if (text.isEmpty())
                return;

            // Text that holds no parameter tree can never become a preset: drop it. What becomes the preset is
            // what the list would keep of it.
            juce::ValueTree tree;
            if (auto root = parseXmlTextSafely(text))
            {
                TreeTypeNames typeNames;
                tree = keptPresetTree(makeXmlOutline(*root, presetAttributes), apvts, typeNames);
            }

            if (!tree.isValid())
            {
                properties.removeValue(WumpPrefs::legacyDefaultStateKey);
                return;
            }

            // Never write over a preset the user already has under that name: asked of the files themselves, the
            // way a save finds the file it would write.
            const auto folder = getUserPresetFolder();
            auto name = legacyDefaultPresetName;
            for (int suffix = 2; presetFileExists(name, folder); ++suffix)
                name = legacyDefaultPresetName + " " + juce::String(suffix);

            // The key goes only once its preset is safely on disk; a failed write is retried at the next start.
            if (!writePresetFile(name, tree))
                return;

            properties.removeValue(WumpPrefs::legacyDefaultStateKey);
            setDefaultPresetName(*prefs, name);
            made = name;
        });

    if (made.isNotEmpty())
        refreshPresetList();
    return made;
}

//==============================================================================
juce::File PresetManager::getUserPresetFolder()
{
    const auto folder = presetFolderBelow(AppDataFolders::getUserAppDataFolder());

    if (folder != juce::File() && !folder.isDirectory())
        folder.createDirectory();

    return folder;
}

juce::File PresetManager::getFactoryPresetFolder()
{
    return presetFolderBelow(AppDataFolders::getCommonAppDataFolder());
}

bool PresetManager::presetFileExists(const juce::String& name, const juce::File& folder)
{
    if (name.isEmpty() || !folder.isDirectory())
        return false;

    // Asked of the file system, never of the list, which a walk's bound may have cut short: the file a save under
    // this name would write (directly in the folder, exactly so named), or any file the save would write into
    // instead (of that name ignoring case, found as the save finds it).
    return folder.getChildFile(name + ".xml").exists() || !findXmlFilesNamed(folder, name).isEmpty();
}

bool PresetManager::writePresetFile(const juce::String& name, const juce::ValueTree& state)
{
    const auto clean = sanitizePresetName(name);
    if (clean.isEmpty())
        return false;

    const auto folder = getUserPresetFolder();
    if (!folder.isDirectory())
        return false;

    const auto xml = state.createXml();
    if (xml == nullptr)
        return false;

    // The name is outside input: a new preset only ever lands directly in the user folder. (A sanitized name
    // holds no separator or dot, so this holds already; the check keeps it so should the rules ever change.)
    const auto newFile = folder.getChildFile(clean + ".xml");
    if (newFile.getParentDirectory() != folder)
        return false;

    // A replace goes into the file that the list shows for this name (matched ignoring case, in whichever
    // subfolder it lies), so the old preset never stays listed beside the new one on a case-sensitive disk.
    // The files are found as the name-clash query finds them, so a save never writes into a file that the query
    // did not report.
    juce::File listedMatch, anyMatch;
    for (const auto& file : findXmlFilesNamed(folder, clean))
    {
        anyMatch = file;
        if (readPresetOutline(file).has_value())
            listedMatch = file;
    }

    const auto target = listedMatch != juce::File() ? listedMatch : anyMatch != juce::File() ? anyMatch : newFile;

    // Written beside the target and moved into place, so a failed write (full disk, lost folder) leaves the
    // preset that was there before untouched.
    return replaceFileSafely(target,
                             [&xml](juce::OutputStream& out)
                             {
                                 xml->writeTo(out);
                                 return true;
                             });
}

void PresetManager::scanPresetFolder(const juce::File& folder, bool isFactory)
{
    const auto search = searchXmlFiles(folder, true);
    listComplete = listComplete && search.complete;

    // A user file shadows every earlier entry of the same name ignoring case, factory or user. The entries of a
    // name are found through an index rather than by searching the list for every file, and the shadowed ones
    // are dropped at the end, so the rest keep their order.
    std::unordered_map<juce::String, std::vector<size_t>> entriesByName;
    std::vector<bool> shadowed(presets.size(), false);
    if (!isFactory)
        for (size_t i = 0; i < presets.size(); ++i)
            entriesByName[foldedName(presets[i].name)].push_back(i);

    TreeTypeNames typeNames;
    const ParameterIndex index(apvts);
    std::vector<ReadPreset> batch;
    for (int i = 0; i < search.files.size(); ++i)
    {
        const auto batchIndex = static_cast<size_t>(i % outlineBatchSize);
        if (batchIndex == 0)
            readPresets(search.files, i, std::min(i + outlineBatchSize, search.files.size()), index, batch);

        const auto& file = search.files.getReference(i);
        auto& read = batch[batchIndex];
        if (!read.isPreset())
            continue;

        const auto name = file.getFileNameWithoutExtension();
        if (name.isEmpty())
            continue;

        // Trees of other types are built here, in file order, which decides the names TreeTypeNames takes.
        auto tree = read.tree.isValid() ? std::move(read.tree) : keptPresetTree(*read.outline, apvts, typeNames);

        if (!isFactory)
        {
            auto& sameName = entriesByName[foldedName(name)];
            for (const auto index : sameName)
                shadowed[index] = true;
            sameName.assign(1, presets.size());
        }

        presets.push_back({name, std::move(tree), isFactory});
        shadowed.push_back(false);
    }

    size_t kept = 0;
    for (size_t i = 0; i < presets.size(); ++i)
        if (!shadowed[i])
            presets[kept++] = std::move(presets[i]);
    presets.erase(presets.begin() + static_cast<std::ptrdiff_t>(kept), presets.end());
}

bool PresetManager::comparePresetEntries(const PresetEntry& first, const PresetEntry& second)
{
    const bool firstIsInit = first.name.equalsIgnoreCase("INIT");
    const bool secondIsInit = second.name.equalsIgnoreCase("INIT");
    if (firstIsInit != secondIsInit)
        return firstIsInit;

    if (first.isFactory != second.isFactory)
        return first.isFactory;

    return first.name.compareIgnoreCase(second.name) < 0;
}
