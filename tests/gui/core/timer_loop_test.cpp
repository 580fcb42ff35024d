// The global timer on its real GLib timeout: a main loop runs until a GuiJobListener has
// brought a worker thread's job reports onto the main thread.

#include <gtest/gtest.h>

#include <glib.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/jobs/VJob.h"
#include "foundation/jobs/VJobServer.h"
#include "gui/core/timer/CStaticTimer.h"
#include "gui/core/timer/GuiJobListener.h"

using namespace VCtrl;
using namespace VFoundation;

namespace {

class WorkJob : public VJob {
public:
    explicit WorkJob(IVJobDelegate* delegate) : VJob(delegate) {}
    bool DoJob() override
    {
        worker = std::this_thread::get_id();
        return true;
    }
    float GetProgress() override { return 1.0f; }
    std::thread::id worker; // written on the worker, read after its reports arrived
};

// Records the reports it hears, with whether each came on the main thread. Touched on the main
// thread only: the listener delivers there.
class MainThreadRecorder : public IVJobDelegate {
public:
    void JobQueued(VJobServer*, VJob*) override { Note("queued"); }
    void JobStarted(VJobServer*, VJob*) override { Note("started"); }
    void JobSucceeded(VJobServer*, VJob*) override { Note("succeeded"); }
    void JobFailed(VJobServer*, VJob*) override { Note("failed"); }
    void JobFinished(VJobServer*, VJob*) override
    {
        Note("finished");
        finished = true;
    }

    std::vector<std::string> reports;
    bool allOnMainThread = true;
    bool finished = false;

private:
    void Note(const char* what)
    {
        reports.push_back(what);
        allOnMainThread = allOnMainThread && std::this_thread::get_id() == m_main;
    }
    std::thread::id m_main = std::this_thread::get_id();
};

struct Loop {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    ~Loop() { g_main_loop_unref(loop); }
};

TEST(CtrlTimerLoop, TheRealTimerDeliversWorkerJobReportsOnTheMainThread)
{
    CStaticTimer::GetInstance(); // installs the GLib timeout on the default main context
    MainThreadRecorder recorder;
    GuiJobListener listener(&recorder);
    VObjectRef<VJobServer> server(new VJobServer("TimerLoopServer", 8, 1));
    ASSERT_TRUE(server->Start());
    VObjectRef<VJob> job(new WorkJob(&listener));
    ASSERT_TRUE(server->AddJob(job, true));

    Loop loop;
    struct Watch {
        MainThreadRecorder* recorder;
        GMainLoop* loop;
        bool timedOut = false;
    } watch{&recorder, loop.loop};
    // Checks after each pass of the loop; the listener only delivers from the timer's ticks.
    const guint poll = g_timeout_add(
        10,
        [](gpointer data) -> gboolean {
            auto* w = static_cast<Watch*>(data);
            if (w->recorder->finished)
                g_main_loop_quit(w->loop);
            return G_SOURCE_CONTINUE;
        },
        &watch);
    const guint guard = g_timeout_add_seconds(
        20,
        [](gpointer data) -> gboolean {
            auto* w = static_cast<Watch*>(data);
            w->timedOut = true;
            g_main_loop_quit(w->loop);
            return G_SOURCE_REMOVE;
        },
        &watch);
    g_main_loop_run(loop.loop);
    g_source_remove(poll);
    if (!watch.timedOut)
        g_source_remove(guard);

    ASSERT_FALSE(watch.timedOut) << "no report arrived";
    EXPECT_EQ(recorder.reports, std::vector<std::string>({"queued", "started", "succeeded", "finished"}));
    EXPECT_TRUE(recorder.allOnMainThread);
    EXPECT_NE(static_cast<WorkJob&>(*job).worker, std::this_thread::get_id()) << "the work ran on the worker";
    EXPECT_GT(CStaticTimer::GetInstance()->GetTickCount(), 0);
    server->StopThreads();
}

} // namespace
