#pragma once

// GTK calls the back end's handlers from C. An exception must never unwind through GTK's and
// GLib's frames: GLib keeps a record of every signal emission in progress, and one left behind
// by an unwound emission breaks later emissions (a widget's destruction, for one). Each handler
// that calls framework or application code therefore runs that code here: an exception that
// leaves it is reported on standard error and the handler answers its fallback.

#include "foundation/core/VException.h"
#include "foundation/logging/VLog.h"

#include <exception>
#include <utility>

namespace VCtrl {

template <class Result, class Work>
Result GuardCallback(const char* where, Result fallback, Work&& work) noexcept
{
    try {
        return std::forward<Work>(work)();
    } catch (const std::exception& error) {
        VFoundation::LogPrintf("%s: %s\n", where, error.what());
    } catch (const VFoundation::VException& error) {
        VFoundation::LogPrintf("%s: %s\n", where, error.GetMessage().c_str());
    } catch (...) {
        VFoundation::LogPrintf("%s: an unknown exception\n", where);
    }
    return fallback;
}

template <class Work>
void GuardCallback(const char* where, Work&& work) noexcept
{
    GuardCallback(where, 0, [&work] {
        std::forward<Work>(work)();
        return 0;
    });
}

} // namespace VCtrl
