#include "presets/WumpPrefs.h"

#include "presets/AppDataFolders.h"
#include "presets/NumberText.h"

#include <cmath>
#include <mutex>
#include <new>

#include <pthread.h>

// A host may fork while its threads take, change and let go of the preferences, and the child may touch them too.
// JUCE's shared pointer guards the process's one WumpPrefs with a spin lock, its key table with a lock of its own,
// and its string pool (which every XML read and write uses) with a third: a lock a thread of the parent holds at
// the fork is held for ever in the child, where that thread does not exist. So each is taken before the fork (in
// this order, the order every thread takes them in, and the pool's last, by which time no other handler waits for
// anything) and let go on both sides after it.
//
// JUCE keeps the spin lock and the pool's lock private. Their addresses are taken through explicit instantiations,
// where the language lets a program name a class's private members.
namespace
{
template <auto Holder> struct SharedPrefsHolder
{
    friend auto& sharedPrefsHolder() { return Holder(); }
};
template struct SharedPrefsHolder<&juce::SharedResourcePointer<WumpPrefs>::getSharedObjectHolder>;
auto& sharedPrefsHolder();

template <auto Lock> struct StringPoolLock
{
    friend juce::CriticalSection& stringPoolLock() { return juce::StringPool::getGlobalPool().*Lock; }
};
template struct StringPoolLock<&juce::StringPool::lock>;
juce::CriticalSection& stringPoolLock();

// The key table of the WumpPrefs alive at the fork, whose lock the fork holds.
juce::PropertySet* lockedAtTheFork = nullptr;

void prefsForkPrepare()
{
    auto& holder = sharedPrefsHolder();
    holder.lock.enter();
    lockedAtTheFork = holder.sharedInstance != nullptr ? holder.sharedInstance->properties.get() : nullptr;
    if (lockedAtTheFork != nullptr)
        lockedAtTheFork->getLock().enter();
}

// JUCE's locks inherit their holder's priority, so the system knows them by the thread that holds them, which in
// the child has another id: the child's copy, whole since the fork held it, is made anew in place, unlocked (the old
// one is never destroyed).
void makeAnew(const juce::CriticalSection& lock)
{
    new (const_cast<juce::CriticalSection*>(&lock)) juce::CriticalSection();
}

void prefsForkParent()
{
    if (lockedAtTheFork != nullptr)
        lockedAtTheFork->getLock().exit();
    lockedAtTheFork = nullptr;
    sharedPrefsHolder().lock.exit();
}

void prefsForkChild()
{
    if (lockedAtTheFork != nullptr)
        makeAnew(lockedAtTheFork->getLock());
    lockedAtTheFork = nullptr;
    sharedPrefsHolder().lock.exit();
}

void poolForkPrepare()
{
    stringPoolLock().enter();
}

void poolForkParent()
{
    stringPoolLock().exit();
}

void poolForkChild()
{
    makeAnew(stringPoolLock());
}

// Fork handlers taken first run last before the fork: the pool's are registered as the library loads, before any
// other handler of the program, so its lock is the last taken.
const bool poolForkHandled = []
{
    juce::StringPool::getGlobalPool();
    return ::pthread_atfork(&poolForkPrepare, &poolForkParent, &poolForkChild) == 0;
}();

bool isNonFiniteNumberText(const juce::String& text)
{
    auto number = text.trim();
    if (number.startsWithChar('+') || number.startsWithChar('-'))
        number = number.substring(1).trimStart();

    if (number.startsWithIgnoreCase("nan") || number.startsWithIgnoreCase("inf"))
        return true;

    return !std::isfinite(parseDoubleText(number));
}
} // namespace

juce::File WumpPrefs::getPreferencesFile()
{
    const auto base = AppDataFolders::getUserAppDataFolder();
    if (!AppDataFolders::isAvailable(base))
        return {};

    return base.getChildFile("CopperMoss").getChildFile("WUMP").getChildFile("ui.settings");
}

WumpPrefs::WumpPrefs()
{
    // The writer's fork handlers are registered before these, so these run first before a fork: the shared
    // pointer's lock and the key table's are taken before the writer's, as every holder takes them.
    PreferencesWriter::getInstance();
    static const bool forkHandled = ::pthread_atfork(&prefsForkPrepare, &prefsForkParent, &prefsForkChild) == 0;
    (void)forkHandled;
    (void)poolForkHandled;

    // Once the process's end has begun, the preferences live in memory only: what finding the file uses may be
    // gone by then.
    const PreferencesWriter::ScopedUse use;
    const auto file = use ? getPreferencesFile() : juce::File();

    // A folder that cannot be created leaves the file unsaved; the preferences still work in memory.
    if (file != juce::File())
        file.getParentDirectory().createDirectory();

    // Keys are case-sensitive; every change goes to the writer the moment it is made.
    properties = std::make_unique<PreferencesFile>(file, file != juce::File());
}

WumpPrefs::~WumpPrefs() = default;

bool WumpPrefs::containsNumber(const juce::String& key) const
{
    return properties->containsKey(key) && !isNonFiniteNumberText(properties->getValue(key));
}

int WumpPrefs::getInt(const juce::String& key, int defaultValue) const
{
    return containsNumber(key) ? parseIntText(properties->getValue(key)) : defaultValue;
}

bool WumpPrefs::getBool(const juce::String& key, bool defaultValue) const
{
    return containsNumber(key) ? parseIntText(properties->getValue(key)) != 0 : defaultValue;
}

double WumpPrefs::getDouble(const juce::String& key, double defaultValue) const
{
    return containsNumber(key) ? parseDoubleText(properties->getValue(key)) : defaultValue;
}

namespace
{
std::mutex lastStoreLock;
DefaultPresetStore lastStore;
} // namespace

DefaultPresetStore lastDefaultPresetStore()
{
    const std::lock_guard<std::mutex> guard(lastStoreLock);
    return lastStore;
}

PreferencesWriter::Outcome DefaultPresetStore::outcome() const
{
    if (ticket == 0)
        return PreferencesWriter::Outcome::stored;
    const PreferencesWriter::ScopedUse use;
    auto* writer = use ? PreferencesWriter::find() : nullptr;
    return writer != nullptr ? writer->outcomeOf(file, ticket) : PreferencesWriter::Outcome::notStored;
}

void storeDefaultPreset(WumpPrefs& prefs, const juce::String& name, const juce::File& file)
{
    // Both keys, in one hand-over, so that a file stored before never stays beside another name, not even in a
    // write that lands between the two.
    prefs.properties->changeTogether(
        [&]
        {
            prefs.properties->setValue(WumpPrefs::defaultPresetKey, name);
            if (file == juce::File())
                prefs.properties->removeValue(WumpPrefs::defaultPresetFileKey);
            else
                prefs.properties->setValue(WumpPrefs::defaultPresetFileKey, file.getFullPathName());
        });
    // Only a file that may be saved has a write to ask about.
    if (const auto ticket = prefs.properties->lastHandedTicket(); ticket != 0)
    {
        const std::lock_guard<std::mutex> guard(lastStoreLock);
        lastStore = {prefs.properties->getFile(), ticket};
    }
}
