/*
 * Builds and destroys tooltip requests here, where Ctrl is a complete type; the header just
 * forward-declares it.
 */
#include "gui/core/popups/ToolTipProvider.h"

#include "gui/core/Ctrl.h"

namespace VCtrl {

CToolTipProviderRequest::CToolTipProviderRequest(Ctrl* control, const TPoint<int>& point, int modifiers, int eventType)
    : m_control(control),
      m_modifiers(modifiers),
      m_point(point),
      m_eventType(eventType)
{}

CToolTipProviderRequest::~CToolTipProviderRequest() = default;

} // namespace VCtrl
