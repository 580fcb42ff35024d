#include "gui/core/timer/CStaticTimer.h"

#include <algorithm>
#include <limits>

#include <glib.h>

#include "gui/core/timer/CAutoTimerCallback.h"

namespace VCtrl {

namespace {

// A GLib timeout on the default main context, which the GTK main loop runs.
class GLibTimerSource : public ITimerSource {
public:
    ~GLibTimerSource() override { Stop(); }

    bool Start(unsigned periodMs, std::function<void()> fire) override
    {
        Stop();
        m_fire = std::move(fire);
        m_sourceId = g_timeout_add(periodMs, &GLibTimerSource::Fire, this);
        return m_sourceId != 0;
    }

    void Stop() override
    {
        if (m_sourceId != 0)
            g_source_remove(m_sourceId);
        m_sourceId = 0;
    }

private:
    static gboolean Fire(gpointer data)
    {
        auto* source = static_cast<GLibTimerSource*>(data);
        if (source->m_sourceId != 0 && source->m_fire) // a removed timer does nothing
            source->m_fire();
        return G_SOURCE_CONTINUE;
    }

    guint m_sourceId = 0;
    std::function<void()> m_fire;
};

CStaticTimer* g_instance = nullptr;

} // namespace

CStaticTimer::CStaticTimer(std::unique_ptr<ITimerSource> source) : m_source(std::move(source))
{
    // If the native timer cannot be installed, no tick ever runs; nothing is reported.
    if (m_source && !m_source->Start(kPeriodMs, [] { GetInstance()->Tick(); }))
        m_source.reset();
}

CStaticTimer::~CStaticTimer()
{
    if (m_source)
        m_source->Stop();
}

CStaticTimer* CStaticTimer::GetInstance()
{
    if (!g_instance)
        g_instance = new CStaticTimer(std::make_unique<GLibTimerSource>());
    return g_instance;
}

void CStaticTimer::Stop() { GetInstance()->m_stopped = true; }

void CStaticTimer::RemoveClient(CAutoTimerCallback* client)
{
    std::replace(m_clients.begin(), m_clients.end(), client, static_cast<CAutoTimerCallback*>(nullptr));
}

void CStaticTimer::SweepRemovedClients()
{
    m_clients.erase(std::remove(m_clients.begin(), m_clients.end(), nullptr), m_clients.end());
}

void CStaticTimer::Tick()
{
    if (m_stopped)
        return;
    ++m_passDepth;
    bool sawRemoved = false;
    // By index, re-reading the size: a callback made during the pass is appended and visited.
    for (size_t i = 0; i < m_clients.size(); ++i) {
        CAutoTimerCallback* client = m_clients[i];
        if (!client) {
            sawRemoved = true;
            continue;
        }
        if (client->m_paused || m_tickCount % client->m_interval != 0)
            continue;
        try {
            client->OnTimer();
        } catch (...) {
            // A failing client is called again at its next due tick.
        }
    }
    --m_passDepth;
    if (sawRemoved && m_passDepth == 0) // a nested pass leaves the positions to the outer one
        SweepRemovedClients();
    // Wraps to 0 instead of overflowing after about two years of ticks.
    m_tickCount = m_tickCount == std::numeric_limits<int32_t>::max() ? 0 : m_tickCount + 1;
}

} // namespace VCtrl
