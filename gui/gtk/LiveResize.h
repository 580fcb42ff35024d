#pragma once

// GTK has no notion of a live resize: a window being dragged to a new size just receives one
// new size after another. A series of size changes counts as one live resize, from its first
// change until the size has stayed the same for the settle time.

#include <glib.h>

#include <functional>

namespace VCtrl {

class LiveResize {
public:
    // Called with true when a series starts and false when it has settled.
    using Report = std::function<void(bool inLiveResize)>;

    static constexpr unsigned kSettleMs = 250;

    explicit LiveResize(Report report, unsigned settleMs = kSettleMs);
    // A series in progress ends without a report.
    ~LiveResize();
    LiveResize(const LiveResize&) = delete;
    LiveResize& operator=(const LiveResize&) = delete;

    // A new size: starts a series (reporting true) or extends the one in progress.
    void SizeChanged();
    // Ends a series in progress without a report.
    void Cancel();
    bool IsActive() const { return m_timeout != 0; }

private:
    static gboolean OnSettled(gpointer self);

    Report m_report;
    unsigned m_settleMs;
    guint m_timeout = 0; // the settle timeout on the default main context while a series runs
};

} // namespace VCtrl
