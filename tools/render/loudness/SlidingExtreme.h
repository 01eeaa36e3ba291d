#pragma once

// The extreme of a sliding window of values at consecutive positions: its
// maximum with std::greater, its minimum with std::less. A monotonic queue
// of the values that can still become the extreme (oldest first, each
// Compare-before the next), in a ring of window + 1 entries: the new value
// goes in before the oldest position leaves, so the queue holds window + 1
// for a moment. No allocation after construction. Values are not NaN.

#include <cstddef>
#include <vector>

namespace murlane::loudness
{

template <typename Value, typename Compare>
class SlidingExtreme
{
public:
    /** window >= 1: how many positions, the newest included. */
    explicit SlidingExtreme (int window) : window (window), entries ((std::size_t) window + 1) {}

    /** Adds the value at the next position (the first is 0) and returns the
        extreme of the window that ends with it. */
    Value push (Value value)
    {
        while (size > 0 && ! Compare() (entries[slot (size - 1)].value, value))
            --size;

        entries[slot (size)] = { position, value };
        ++size;

        while (entries[(std::size_t) head].position <= position - window)
        {
            head = head + 1 == (int) entries.size() ? 0 : head + 1;
            --size;
        }

        ++position;
        return entries[(std::size_t) head].value;
    }

    /** Forgets every value: the window then holds only what is pushed next
        (for a caller that left out values that could not be the extreme). */
    void clear() noexcept
    {
        head = 0;
        size = 0;
    }

private:
    struct Entry
    {
        long long position;
        Value value;
    };

    std::size_t slot (int index) const
    {
        const int s = head + index;
        return (std::size_t) (s < (int) entries.size() ? s : s - (int) entries.size());
    }

    const int window;
    std::vector<Entry> entries;
    int head = 0, size = 0;
    long long position = 0;
};

} // namespace murlane::loudness
