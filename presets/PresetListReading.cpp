#include "presets/PresetListReading.h"

#include "presets/PresetScan.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <system_error>

namespace
{
std::atomic<bool> threadFailureForTesting{false};
} // namespace

// What the reading thread and the message thread share: the callback (cleared when the owner goes), the result on
// its way, and whether it has arrived.
struct PresetListReading::Shared
{
    std::mutex lock;
    Delivery deliver;
    std::optional<Result> result;
    std::atomic<bool> done{false};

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

    if (threadFailureForTesting.load())
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    thread = std::thread(
        [shared = shared, &cache = *cache, table = std::move(table), order = std::move(order), factoryFolder,
         userFolder]
        {
            Result read;
            PresetScan scan(cache, *table);
            read.complete = scan.addFolder(read.presets, factoryFolder, true);
            read.complete = scan.addFolder(read.presets, userFolder, false) && read.complete;
            order(read.presets);

            {
                const std::lock_guard<std::mutex> guard(shared->lock);
                shared->result = std::move(read);
            }
            if (!juce::MessageManager::callAsync([shared] { shared->handOver(); }))
                shared->done = true; // no message thread to take it
        });
}

PresetListReading::~PresetListReading()
{
    {
        const std::lock_guard<std::mutex> guard(shared->lock);
        shared->deliver = nullptr;
        shared->result.reset();
    }
    if (thread.joinable())
        thread.join();
}

bool PresetListReading::isDone() const
{
    return shared->done.load();
}

PresetListReading::ScopedThreadFailureForTesting::ScopedThreadFailureForTesting()
    : previous(threadFailureForTesting.exchange(true))
{
}

PresetListReading::ScopedThreadFailureForTesting::~ScopedThreadFailureForTesting()
{
    threadFailureForTesting = previous;
}
