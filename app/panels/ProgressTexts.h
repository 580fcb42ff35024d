#pragma once

#include "foundation/text/VString.h"

// The short texts of download progress that the footer and the rows of the downloads page show.
// Only the time remaining goes through the language lookup, for its singular and plural forms.

// "<done>/<total> MB", or GB once the total passes 1024 MiB (the unit follows the total alone);
// "<done>/? MB" while the total is unknown (0 or less). One decimal.
VFoundation::VString FormatProgressSize(double bytesDone, double totalBytes);

// "Calculating..." for no estimate (0 or less, or not a number), otherwise the largest whole unit:
// "About N days" (two or more), "About 1 day and H hours", "About N hours", "About N minutes"
// or "About N seconds", hours and minutes rounded up past the half. A count of 1 takes the
// singular ("About 1 minute", "About 1 day and 1 hour"). The texts are the current language's
// for the keys "About %d minute", "About %d minutes" and so on when it has them, the English
// keys otherwise. Counted in 64 bits, so estimates of weeks and months stay right.
VFoundation::VString FormatTimeRemaining(double seconds);
