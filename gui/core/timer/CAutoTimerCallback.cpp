/*
 * Keeps a callback on the global timer's list for its lifetime.
 */
#include "gui/core/timer/CAutoTimerCallback.h"

#include "gui/core/timer/CStaticTimer.h"

namespace VCtrl {

// Tick takes its count modulo the interval, so 0 must not be stored.
CAutoTimerCallback::CAutoTimerCallback(int32_t interval) : m_interval(interval > 0 ? interval : 1)
{
    CStaticTimer::GetInstance()->AddClient(this);
}

CAutoTimerCallback::~CAutoTimerCallback() { CStaticTimer::GetInstance()->RemoveClient(this); }

} // namespace VCtrl
