#include "presets/PresetListReading.h"

#include "presets/PresetScan.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace
{
std::atomic<bool> threadFailureForTesting{false};

// The threads of every reading of the process. An instance never waits for its reading: it lets go, and the
// reading's thread stays here, joined once it has ended (when a later reading starts) or when this object goes
// with the library's static objects, so that no reading runs the library's code after it is unloaded. It is made at
// the first reading, after what the readings use of JUCE's own process-wide objects (the instance's first, direct,
// reading made those), and so goes before them.
class ReadingThreads
{
public:
    ~ReadingThreads()
    {
        const std::lock_guard<std::mutex> guard(lock);
        for (auto& running : threads)
            running.thread.join();
    }

    // Throws std::system_error when the system gives no thread.
    void start(std::function<void()> work)
    {
        const std::lock_guard<std::mutex> guard(lock);
        // Those that have ended are at their last instructions: joined at once.
        for (auto i = threads.begin(); i != threads.end();)
        {
            if (i->ended->load())
            {
                i->thread.join();
                i = threads.erase(i);
            }
            else
                ++i;
        }

        if (threadFailureForTesting.load())
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        auto ended = std::make_shared<std::atomic<bool>>(false);
        std::thread thread(
            [work = std::move(work), ended]() mutable
            {
                work();
                work = nullptr; // what the reading held goes before it counts as ended
                *ended = true;
            });
        threads.push_back({std::move(thread), std::move(ended)});
    }

private:
    struct Running
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };

    std::mutex lock;
    std::vector<Running> threads;
};

ReadingThreads& readingThreads()
{
    static ReadingThreads threads;
    return threads;
}
} // namespace

// What the reading thread and the owner share: the callback (cleared when the owner goes), the result on its way,
// whether it has arrived, and whether anybody still wants it.
struct PresetListReading::Shared
{
    std::mutex lock;
    Delivery deliver;
    std::optional<Result> result;
    std::atomic<bool> done{false};
    // Set when the owner goes: the reading stops between files and hands over nothing.
    std::atomic<bool> stop{false};
    // Let go of with this object, by whichever thread lets go of it last.
    std::vector<PresetEntry> leftBehind;

    // On the message thread: hands the result over unless the owner went meanwhile. The lock is held throughout,
    // so an owner destroyed on another thread waits until the callback has returned.
    void handOver()
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (deliver != nullptr && result.has_value())
        {
            auto handed = std::move(*result);
            result.reset();
            deliver(std::move(handed));
        }
        deliver = nullptr;
        done = true;
    }
};

PresetListReading::PresetListReading(const juce::File& factoryFolder, const juce::File& userFolder,
                                     std::shared_ptr<const PresetParameterTable> table, Order order, Delivery deliver)
    : shared(std::make_shared<Shared>())
{
    shared->deliver = std::move(deliver);

    // The thread holds the cache itself: the last instance may go while it reads.
    readingThreads().start(
        [shared = shared, cache = juce::SharedResourcePointer<PresetLibraryCache>(), table = std::move(table),
         order = std::move(order), factoryFolder, userFolder]() mutable
        {
            Result read;
            PresetScan scan(*cache, *table);
            read.complete = scan.addFolder(read.presets, factoryFolder, true, {}, &shared->stop);
            read.complete = scan.addFolder(read.presets, userFolder, false, {}, &shared->stop) && read.complete;
            if (shared->stop.load())
                return;
            order(read.presets);

            // Posted under the lock the owner takes when it goes: once it has gone, nothing more is posted.
            const std::lock_guard<std::mutex> guard(shared->lock);
            if (shared->stop.load())
                return;
            shared->result = std::move(read);
            if (!juce::MessageManager::callAsync([shared] { shared->handOver(); }))
                shared->done = true; // no message thread to take it
        });
}

PresetListReading::~PresetListReading()
{
    const std::lock_guard<std::mutex> guard(shared->lock);
    shared->stop = true;
    shared->deliver = nullptr;
    shared->result.reset();
}

bool PresetListReading::isDone() const
{
    return shared->done.load();
}

void PresetListReading::letGoOfWhenDone(std::vector<PresetEntry>& list)
{
    const std::lock_guard<std::mutex> guard(shared->lock);
    shared->leftBehind.swap(list);
}

PresetListReading::ScopedThreadFailureForTesting::ScopedThreadFailureForTesting()
    : previous(threadFailureForTesting.exchange(true))
{
}

PresetListReading::ScopedThreadFailureForTesting::~ScopedThreadFailureForTesting()
{
    threadFailureForTesting = previous;
}
