#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// A sequence of values kept in chunks that the sequences made from one another share: a copy shares every chunk,
// and a change in one place (a value put in, taken out or replaced) copies the one chunk it touches and the table of
// chunks. So a sequence of 100,000 values changed in one place costs a few hundred values' copies, not 100,000;
// a value is found by its place through the table (a binary search over some hundred chunk ends).
//
// A chunk is never changed once made, so sequences that share it may live on different threads; one sequence is
// for one thread at a time while it is changed.
//
// A sequence may also be made lazily: each chunk's values are made by a maker when one of them is first looked at
// (on whichever thread looks first; the others wait for it). A list of tens of thousands of presets that a process
// takes from what another process wrote costs it only the chunks it ever looks at.
template <typename T> class SharedChunks
{
public:
    // Makes the values of places [first, first + size) of a sequence made lazily, appending them to `into`, which
    // must then hold exactly `size` values.
    using Maker = std::function<void(size_t first, size_t size, std::vector<T>& into)>;

    SharedChunks() = default;
    explicit SharedChunks(std::vector<T> values)
    {
        count = values.size();
        if (count <= chunkSize * 2)
        {
            if (count > 0)
                push(std::make_shared<const Chunk>(std::move(values)));
            return;
        }
        for (size_t first = 0; first < count; first += chunkSize)
        {
            const auto last = std::min(count, first + chunkSize);
            push(std::make_shared<const Chunk>(
                std::vector<T>(std::make_move_iterator(values.begin() + static_cast<std::ptrdiff_t>(first)),
                               std::make_move_iterator(values.begin() + static_cast<std::ptrdiff_t>(last)))));
        }
    }

    // `size` values, each chunk made by `make` at its first use.
    SharedChunks(size_t size, std::shared_ptr<const Maker> make)
    {
        count = size;
        for (size_t first = 0; first < count; first += chunkSize)
            push(std::make_shared<const Chunk>(make, first, std::min(count, first + chunkSize) - first));
    }

    size_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    // True where both hold the very same chunks (one is a copy of the other, neither changed since).
    bool sharesEveryChunkWith(const SharedChunks& other) const { return chunks == other.chunks; }

    const T& operator[](size_t index) const
    {
        const auto [chunk, offset] = locate(index);
        return chunks[chunk]->values()[offset];
    }
    const T& front() const { return (*this)[0]; }
    const T& back() const { return (*this)[count - 1]; }

    // Puts `value` in at `index` (at most size()): the values from there on move one place on.
    void insert(size_t index, T value)
    {
        if (chunks.empty())
        {
            std::vector<T> one;
            one.push_back(std::move(value));
            push(std::make_shared<const Chunk>(std::move(one)));
            count = 1;
            return;
        }
        auto [chunk, offset] = index >= count ? std::make_pair(chunks.size() - 1, chunks.back()->size()) : locate(index);
        const auto& old = chunks[chunk]->values();
        std::vector<T> copy;
        copy.reserve(old.size() + 1);
        copy.insert(copy.end(), old.begin(), old.begin() + static_cast<std::ptrdiff_t>(offset));
        copy.push_back(std::move(value));
        copy.insert(copy.end(), old.begin() + static_cast<std::ptrdiff_t>(offset), old.end());
        ++count;
        for (auto k = chunk; k < ends.size(); ++k)
            ++ends[k];
        if (copy.size() <= chunkSize * 2)
        {
            chunks[chunk] = std::make_shared<const Chunk>(std::move(copy));
            return;
        }
        // Grown to twice the size: split in two, so no chunk copied by a change is ever much larger than the rest.
        const auto half = copy.size() / 2;
        auto second = std::make_shared<const Chunk>(
            std::vector<T>(std::make_move_iterator(copy.begin() + static_cast<std::ptrdiff_t>(half)),
                           std::make_move_iterator(copy.end())));
        copy.resize(half);
        const auto end = ends[chunk];
        chunks[chunk] = std::make_shared<const Chunk>(std::move(copy));
        ends[chunk] = end - second->size();
        chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(chunk) + 1, std::move(second));
        ends.insert(ends.begin() + static_cast<std::ptrdiff_t>(chunk) + 1, end);
    }

    // Takes the value at `index` (below size()) out: the values after it move one place back.
    void erase(size_t index)
    {
        const auto [chunk, offset] = locate(index);
        --count;
        for (auto k = chunk; k < ends.size(); ++k)
            --ends[k];
        if (chunks[chunk]->size() == 1)
        {
            chunks.erase(chunks.begin() + static_cast<std::ptrdiff_t>(chunk));
            ends.erase(ends.begin() + static_cast<std::ptrdiff_t>(chunk));
            return;
        }
        const auto& old = chunks[chunk]->values();
        std::vector<T> copy;
        copy.reserve(old.size() - 1);
        for (size_t i = 0; i < old.size(); ++i)
            if (i != offset)
                copy.push_back(old[i]);
        chunks[chunk] = std::make_shared<const Chunk>(std::move(copy));
    }

    // Puts `value` in the place of the value at `index` (below size()).
    void replace(size_t index, T value)
    {
        const auto [chunk, offset] = locate(index);
        auto copy = chunks[chunk]->values();
        copy[offset] = std::move(value);
        chunks[chunk] = std::make_shared<const Chunk>(std::move(copy));
    }

    std::vector<T> toVector() const
    {
        std::vector<T> values;
        values.reserve(count);
        for (const auto& chunk : chunks)
            values.insert(values.end(), chunk->values().begin(), chunk->values().end());
        return values;
    }
    // For callers that take the values as one vector (made off the message thread: it copies them all).
    operator std::vector<T>() const { return toVector(); }

    // The number of values before the first for which `isAfter` holds, for values in an order where it holds for
    // every value from some place on (as std::partition_point with its test negated).
    template <typename IsAfter> size_t firstWhere(IsAfter&& isAfter) const
    {
        size_t low = 0, high = count;
        while (low < high)
        {
            const auto middle = low + (high - low) / 2;
            if (isAfter((*this)[middle]))
                high = middle;
            else
                low = middle + 1;
        }
        return low;
    }

    class const_iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        const_iterator(const SharedChunks* owner, size_t index) : owner(owner), index(index) { settle(); }

        reference operator*() const { return owner->chunks[chunk]->values()[index - start]; }
        pointer operator->() const { return &**this; }
        reference operator[](difference_type n) const { return *(*this + n); }
        const_iterator& operator++()
        {
            if (++index >= end)
                settle();
            return *this;
        }
        const_iterator operator++(int)
        {
            auto before = *this;
            ++*this;
            return before;
        }
        const_iterator& operator--() { return *this -= 1; }
        const_iterator operator--(int)
        {
            auto before = *this;
            --*this;
            return before;
        }
        const_iterator& operator+=(difference_type n)
        {
            index = static_cast<size_t>(static_cast<difference_type>(index) + n);
            settle();
            return *this;
        }
        const_iterator& operator-=(difference_type n) { return *this += -n; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b)
        {
            return static_cast<difference_type>(a.index) - static_cast<difference_type>(b.index);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index == b.index; }
        friend bool operator!=(const const_iterator& a, const const_iterator& b) { return a.index != b.index; }
        friend bool operator<(const const_iterator& a, const const_iterator& b) { return a.index < b.index; }
        friend bool operator>(const const_iterator& a, const const_iterator& b) { return a.index > b.index; }
        friend bool operator<=(const const_iterator& a, const const_iterator& b) { return a.index <= b.index; }
        friend bool operator>=(const const_iterator& a, const const_iterator& b) { return a.index >= b.index; }

    private:
        void settle()
        {
            if (owner == nullptr || index >= owner->count)
            {
                start = end = index;
                return;
            }
            const auto [at, offset] = owner->locate(index);
            chunk = at;
            start = index - offset;
            end = start + owner->chunks[chunk]->size();
        }

        const SharedChunks* owner = nullptr;
        size_t index = 0, chunk = 0, start = 0, end = 0;
    };
    using iterator = const_iterator;

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, count); }

private:
    static constexpr size_t chunkSize = 256;

    // Its values, made at once or (lazily) by a maker at the first look; never changed once made.
    class Chunk
    {
    public:
        explicit Chunk(std::vector<T> values) : made(std::move(values)), count(made.size()), isMade(true) {}
        Chunk(std::shared_ptr<const Maker> maker, size_t first, size_t size)
            : maker(std::move(maker)), first(first), count(size)
        {
        }

        size_t size() const noexcept { return count; }
        const std::vector<T>& values() const
        {
            if (!isMade.load(std::memory_order_acquire))
                makeNow();
            return made;
        }

    private:
        void makeNow() const
        {
            const std::lock_guard<std::mutex> guard(making);
            if (isMade.load(std::memory_order_relaxed))
                return;
            made.reserve(count);
            (*maker)(first, count, made);
            // A maker that gives another number of values is a fault of its own: the places must still hold.
            made.resize(count);
            isMade.store(true, std::memory_order_release);
        }

        mutable std::vector<T> made;
        std::shared_ptr<const Maker> maker;
        size_t first = 0, count = 0;
        mutable std::mutex making;
        mutable std::atomic<bool> isMade{false};
    };

    void push(std::shared_ptr<const Chunk> chunk)
    {
        ends.push_back((ends.empty() ? 0 : ends.back()) + chunk->size());
        chunks.push_back(std::move(chunk));
    }

    // The chunk holding the value at `index`, and its place in it.
    std::pair<size_t, size_t> locate(size_t index) const
    {
        const auto chunk = static_cast<size_t>(std::upper_bound(ends.begin(), ends.end(), index) - ends.begin());
        return {chunk, index - (chunk == 0 ? 0 : ends[chunk - 1])};
    }

    std::vector<std::shared_ptr<const Chunk>> chunks;
    // ends[k]: the number of values in chunks 0 to k.
    std::vector<size_t> ends;
    size_t count = 0;
};
