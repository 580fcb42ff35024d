/*
 * Stores what the raiser passes in and, on request, hands the event straight to its one named
 * target, past the source's handlers and listener masks.
 */
#include "gui/core/CtrlEvent.h"

#include "gui/core/ICtrlListener.h"

namespace VCtrl {

CtrlEvent::CtrlEvent(Ctrl* source, eEventID type, const TPoint<int>& point, int modifiers, int intValue,
                     ICtrlListener* target)
    : m_type(type),
      m_intValue(intValue),
      m_modifiers(modifiers),
      m_point(point),
      m_source(source),
      m_target(target)
{}

void CtrlEvent::SendToListener() const
{
    if (m_target)
        m_target->HandleControlEvent(*this);
}

} // namespace VCtrl
