#include "app/panels/ProgressTexts.h"

#include "app/Language.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>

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

using Count = long long;

// A text with a count: its English key for a count of 1 and for every other count.
struct CountedText {
    const char* one;
    const char* other;
};
constexpr CountedText kSeconds = {"About %d second", "About %d seconds"};
constexpr CountedText kMinutes = {"About %d minute", "About %d minutes"};
constexpr CountedText kHours = {"About %d hour", "About %d hours"};
constexpr CountedText kDays = {"About %d day", "About %d days"};
constexpr CountedText kOneDayAndHours = {"About %d day and %d hour", "About %d day and %d hours"};

constexpr const char* kPlaceholder = "%d";

size_t PlaceholderCount(const std::string& text)
{
    size_t count = 0;
    for (size_t at = text.find(kPlaceholder); at != std::string::npos; at = text.find(kPlaceholder, at + 2))
        ++count;
    return count;
}

// The language file's text for the key, the English key itself when the file lacks it or its
// text does not hold the key's placeholders. A language file comes from outside: its text is
// filled here, never used as a format.
VString Filled(const char* key, std::initializer_list<Count> counts)
{
    std::string text = Translate(key).Str();
    if (text.empty() || PlaceholderCount(text) != counts.size())
        text = key;
    std::string filled;
    size_t from = 0;
    for (const Count count : counts) {
        const size_t at = text.find(kPlaceholder, from);
        filled += text.substr(from, at - from) + std::to_string(count);
        from = at + 2;
    }
    return VString(filled + text.substr(from));
}

// The form follows the last count: "1 day and 1 hour", "1 day and 2 hours".
VString Counted(const CountedText& text, std::initializer_list<Count> counts)
{
    return Filled(*(counts.end() - 1) == 1 ? text.one : text.other, counts);
}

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

    if (days >= 2)
        return Counted(kDays, {days});
    if (days == 1)
        return Counted(kOneDayAndHours, {days, RoundedUp(hourOfDay, minuteOfHour, 30)});
    if (hourOfDay > 0)
        return Counted(kHours, {RoundedUp(hourOfDay, minuteOfHour, 30)});
    if (minuteOfHour > 0)
        return Counted(kMinutes, {RoundedUp(minuteOfHour, secondOfMinute, 30)});
    return Counted(kSeconds, {wholeSeconds});
}
