#include "app/panels/ProgressTexts.h"

#include <cmath>
#include <cstdint>

using VFoundation::FormatString;
using VFoundation::VString;

namespace {

constexpr double kMebibyte = 1048576.0;
constexpr double kGibibyte = 1073741824.0;

constexpr int64_t kMsPerSecond = 1000;
constexpr int64_t kMsPerMinute = 60 * kMsPerSecond;
constexpr int64_t kMsPerHour = 60 * kMsPerMinute;
constexpr int64_t kMsPerDay = 24 * kMsPerHour;
// Far beyond any real estimate, and still well inside 64 bits once in milliseconds.
constexpr double kLongestEstimateSeconds = 1e12;

// One more when the part below exceeds its half.
int64_t RoundedUp(int64_t whole, int64_t below, int64_t half) { return below > half ? whole + 1 : whole; }

} // namespace

VString FormatProgressSize(double bytesDone, double totalBytes)
{
    const double totalMiB = totalBytes / kMebibyte;
    if (totalMiB > 1024.0)
        return VString(FormatString("%0.1f/%0.1f GB", bytesDone / kGibibyte, totalMiB / 1024.0));
    if (totalMiB > 0.0)
        return VString(FormatString("%0.1f/%0.1f MB", bytesDone / kMebibyte, totalMiB));
    return VString(FormatString("%0.1f/? MB", bytesDone / kMebibyte));
}

VString FormatTimeRemaining(double seconds)
{
    if (!(seconds > 0.0))
        return VString("Calculating...");
    seconds = std::fmin(seconds, kLongestEstimateSeconds);

    const auto ms = static_cast<int64_t>(1000.0 * seconds);
    const auto wholeSeconds = static_cast<int64_t>(seconds);
    const int64_t days = ms / kMsPerDay;
    const int64_t hourOfDay = (ms / kMsPerHour) % 24;
    const int64_t minuteOfHour = (ms / kMsPerMinute) % 60;
    const int64_t secondOfMinute = wholeSeconds % 60;

    using Count = long long;
    if (days >= 2)
        return VString(FormatString("About %lld days", Count(days)));
    if (days == 1)
        return VString(
            FormatString("About %lld days and %lld hours", Count(days), Count(RoundedUp(hourOfDay, minuteOfHour, 30))));
    if (hourOfDay > 0)
        return VString(FormatString("About %lld hours", Count(RoundedUp(hourOfDay, minuteOfHour, 30))));
    if (minuteOfHour > 0)
        return VString(FormatString("About %lld minutes", Count(RoundedUp(minuteOfHour, secondOfMinute, 30))));
    return VString(FormatString("About %lld seconds", Count(wholeSeconds)));
}
