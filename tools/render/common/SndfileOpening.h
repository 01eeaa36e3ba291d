#pragma once

// libsndfile keeps the error of a failed open in one global slot, read with
// sf_strerror (nullptr). Files rendered on several threads open their inputs
// and outputs under this lock, so that each failure's message is its own.

#include <mutex>

namespace murlane::render
{

inline std::mutex& sndfileOpening()
{
    static std::mutex lock;
    return lock;
}

} // namespace murlane::render
