#pragma once

// The LV2 entry points are C functions that hosts call: an exception must not
// leave them (it would end the host). Each one calls the front through here.

#include <utility>

namespace murlane::lv2
{
/** Calls the function and gives its result, or `onException` when it throws. */
template <typename Result, typename Function>
Result guarded (Result onException, Function&& function) noexcept
{
    try
    {
        return std::forward<Function> (function)();
    }
    catch (...)
    {
        return onException;
    }
}

/** Calls the function; an exception it throws ends here. */
template <typename Function>
void guarded (Function&& function) noexcept
{
    try
    {
        std::forward<Function> (function)();
    }
    catch (...)
    {
    }
}
}
