/*
 * Restarts one timeout at each size change, so only the first change and the final quiet report; a
 * non-zero m_timeout marks a running series.
 */
#include "gui/gtk/LiveResize.h"

namespace VCtrl {

LiveResize::LiveResize(Report report, unsigned settleMs) : m_report(std::move(report)), m_settleMs(settleMs) {}

LiveResize::~LiveResize() { Cancel(); }

void LiveResize::SizeChanged()
{
    const bool starting = m_timeout == 0;
    if (!starting)
        g_source_remove(m_timeout);
    m_timeout = g_timeout_add(m_settleMs, &LiveResize::OnSettled, this);
    if (starting && m_report)
        m_report(true);
}

void LiveResize::Cancel()
{
    if (m_timeout != 0)
        g_source_remove(m_timeout);
    m_timeout = 0;
}

gboolean LiveResize::OnSettled(gpointer self)
{
    auto* resize = static_cast<LiveResize*>(self);
    // Cleared before the report, so a Cancel or SizeChanged made from it does not remove the
    // source now firing.
    resize->m_timeout = 0;
    if (resize->m_report)
        resize->m_report(false); // may end the resize's owner: nothing is touched after it
    return G_SOURCE_REMOVE;
}

} // namespace VCtrl
