#pragma once

#include "foundation/jobs/VJobDeferredListener.h"
#include "gui/core/timer/CAutoTimerCallback.h"

namespace VCtrl {

// Brings a job's reports from its worker thread onto the main thread: the deferred listener
// queues them under its lock as they happen, and every tick of the global timer delivers them,
// oldest first, to the target delegate.
class GuiJobListener : public VFoundation::VJobDeferredListener, public CAutoTimerCallback {
public:
    explicit GuiJobListener(VFoundation::IVJobDelegate* target) : VJobDeferredListener(target), CAutoTimerCallback(1) {}

    void OnTimer() override { DeliverEvents(); }
};

} // namespace VCtrl
