// Dragging out of the window: an export mapper turns the dragged object into files; files that
// exist leave at once, files still to be written leave after the export job, run on its own
// thread, has reported back through the timer. Cancelling and resetting join the thread.

#include "tests/gui/gtk/DragTestSupport.h"

using namespace DragTest;

namespace {

// The window with a global export mapper for the source's VString items and a file drag
// starter that notes the files it is given.
struct ExportWindow : DragWindow {
    TestExportMapper exporter;
    std::vector<std::string> dragged;
    // What the file drag starter answers: true makes the mapper report success to the source,
    // false failure.
    bool startAnswer = true;

    ExportWindow()
    {
        exporter.files = {"/tmp/item one.wav", "/tmp/item two.wav"};
        Mapper().AddGlobalExportMapper(&exporter, VString::GetStaticClass());
        // The lambda holds this object's address, so an ExportWindow must not be copied or moved.
        // It appends to the list, so a test that drags twice has to clear it in between.
        Mapper().SetFileDragStarter([this](const CDragMapper::StringArray& files) {
            for (size_t i = 0; i < files.GetCount(); ++i)
                dragged.push_back(files.GetAt(i)->c_str());
            return startAnswer;
        });
    }

    // Drags the source's item over A, then out of the window; the mapper's answer.
    bool DragOut()
    {
        DragOverA();
        // Drops the entries made on the way to A, so a test sees only what leaving the window
        // causes. The answer is false once the drag has gone over to files or to an export job,
        // and true while it stays inside.
        Take();
        return Mapper().OnMouseMove({250, 30}, 0, false);
    }
};

// Must match the files set in ExportWindow's constructor, in the same order.
const std::vector<std::string> kFiles = {"/tmp/item one.wav", "/tmp/item two.wav"};

} // namespace

TEST(DragExport, FilesThatExistLeaveAtOnce)
{
    // The starter is called in both rounds and gets the same files. Its answer only decides which
    // result the source hears; the mapper lets go of the object either way.
    for (bool started : {true, false}) {
        SCOPED_TRACE(started ? "the drag starts" : "the drag cannot start");
        ExportWindow w;
        w.startAnswer = started;
        EXPECT_FALSE(w.DragOut()) << "the move goes on to the root's own routing";
        EXPECT_EQ(w.dragged, kFiles);
        EXPECT_EQ(w.Take(), Journal({"A.leave item", started ? "source.succeeded item" : "source.failed item"}));
        EXPECT_FALSE(w.Mapper().HoldsDragObject());
        w.root->OnMouseLButtonUp({250, 30}, 0);
        EXPECT_EQ(w.Take(), Journal()) << "the release drops nothing";
    }
}

TEST(DragExport, ARefusingMapperKeepsTheDragInside)
{
    ExportWindow w;
    w.exporter.answer = false;
    EXPECT_TRUE(w.DragOut());
    w.exporter.answer = true;
    w.exporter.files.clear();
    // The exporter now agrees but supplies no files, which counts as a refusal too: the move is
    // still the drag's and the object stays held.
    EXPECT_TRUE(w.Mapper().OnMouseMove({260, 30}, 0, false)) << "no file names";
    // A refusal is not remembered; each of the two moves outside asks the exporter again.
    EXPECT_EQ(w.exporter.calls, 2);
    EXPECT_TRUE(w.dragged.empty());
    EXPECT_TRUE(w.Mapper().HoldsDragObject());
    EXPECT_EQ(w.Take(), Journal({"A.leave item"}));
}

TEST(DragExport, TheMostSpecificMapperIsChosen)
{
    ExportWindow w;
    TestExportMapper forSource;
    forSource.files = {"/tmp/own.wav"};
    w.Mapper().AddCtrlExportMapper(w.s.Get(), &forSource, VString::GetStaticClass());
    w.DragOut();
    EXPECT_EQ(w.dragged, std::vector<std::string>({"/tmp/own.wav"}));
    // Both mappers handle the same class, and the one registered for the control wins. The global
    // one is not even asked.
    EXPECT_EQ(w.exporter.calls, 0);

    w.Mapper().RemoveExportMapper(&forSource);
    w.dragged.clear();
    w.DragOut();
    EXPECT_EQ(w.dragged, kFiles);
}

TEST(DragExport, TheFileDragStartsAfterTheJobSucceeds)
{
    ExportWindow w;
    // The finish flag is still unset, so the job stays pending and the state during the export can
    // be checked without a race.
    VObjectRef<SteeredJob> job(new SteeredJob);
    w.exporter.job = job.Get();
    EXPECT_FALSE(w.DragOut());
    EXPECT_TRUE(w.Mapper().IsExporting());
    EXPECT_EQ(w.Take(), Journal({"A.leave item", "source.exportStarted"}));
    EXPECT_FALSE(w.Mapper().OnMouseMove({30, 30}, 0, true)) << "moves during the export are not the drag's";
    EXPECT_TRUE(w.dragged.empty());

    job->finish.store(true);
    // The job's end takes effect only through the timer, so the test has to tick until the mapper
    // has heard of it.
    ASSERT_TRUE(TickUntil([&] { return !w.Mapper().IsExporting(); }));
    EXPECT_EQ(job->GetStatus(), VFoundation::VJob::kSucceeded);
    EXPECT_EQ(w.dragged, kFiles);
    EXPECT_EQ(w.Take(), Journal({"source.succeeded item"}));
    EXPECT_FALSE(w.Mapper().HoldsDragObject());
}

TEST(DragExport, AFailedJobFailsTheDrag)
{
    ExportWindow w;
    VObjectRef<SteeredJob> job(new SteeredJob);
    // Both flags are set before the drag, so the job can fail without waiting. The source still
    // hears of the start of the export before its failure.
    job->outcome.store(false);
    job->finish.store(true);
    w.exporter.job = job.Get();
    w.DragOut();
    ASSERT_TRUE(TickUntil([&] { return !w.Mapper().IsExporting(); }));
    EXPECT_EQ(job->GetStatus(), VFoundation::VJob::kFailed);
    EXPECT_TRUE(w.dragged.empty());
    EXPECT_EQ(w.Take(), Journal({"A.leave item", "source.exportStarted", "source.failed item"}));
}

TEST(DragExport, ReleasingDuringTheExportCancelsTheJob)
{
    ExportWindow w;
    VObjectRef<SteeredJob> job(new SteeredJob);
    w.exporter.job = job.Get();
    w.DragOut();
    w.Take();
    // The finish flag is never set here: the job ends because the release cancels it, exactly
    // once, and the source is told of a failure.
    w.root->OnMouseLButtonUp({250, 30}, 0);
    EXPECT_TRUE(job->IsCancelled());
    EXPECT_EQ(job->cancelCalls.load(), 1);
    ASSERT_TRUE(TickUntil([&] { return !w.Mapper().IsExporting(); }));
    EXPECT_TRUE(w.dragged.empty());
    EXPECT_EQ(w.Take(), Journal({"source.failed item"}));
}

TEST(DragExport, AJobThatSucceedsAfterTheReleaseStartsNoDrag)
{
    ExportWindow w;
    VObjectRef<SteeredJob> job(new SteeredJob);
    w.exporter.job = job.Get();
    w.DragOut();
    w.Take();
    // The job ignores the cancel flag and succeeds all the same.
    job->ignoresCancel.store(true);
    // The order matters: the job is told to ignore the cancel flag before the release sets it, and
    // may finish only afterwards. Its success therefore comes after the release, and the source
    // still hears "failed".
    w.root->OnMouseLButtonUp({250, 30}, 0);
    job->finish.store(true);
    ASSERT_TRUE(TickUntil([&] { return !w.Mapper().IsExporting(); }));
    EXPECT_TRUE(w.dragged.empty());
    EXPECT_EQ(w.Take(), Journal({"source.failed item"}));
}

TEST(DragExport, ResetAndDestructionCancelAndJoinTheThread)
{
    {
        ExportWindow w;
        VObjectRef<SteeredJob> job(new SteeredJob);
        w.exporter.job = job.Get();
        w.DragOut();
        // Makes sure that the job is running, so that Reset has a live thread to end.
        ASSERT_TRUE(TickUntil([&] { return job->started.load(); }));
        w.Mapper().Reset();
        // There is no tick between Reset and these checks, so Reset itself must cancel the job and
        // wait for the thread.
        EXPECT_FALSE(w.Mapper().IsExporting());
        EXPECT_TRUE(job->IsCancelled());
        EXPECT_TRUE(job->IsFinished()) << "the thread has ended";
        // Its late report changes nothing.
        for (int i = 0; i < 3; ++i)
            CStaticTimer::GetInstance()->Tick();
        // Unlike a release, a reset tells the source nothing: there is no "source.failed" line.
        EXPECT_EQ(w.Take(), Journal({"A.leave item", "source.exportStarted"}));
    }
    // Held outside the block so that the job can be examined after the window is gone.
    VObjectRef<SteeredJob> job(new SteeredJob);
    {
        ExportWindow w;
        w.exporter.job = job.Get();
        w.DragOut();
        EXPECT_TRUE(w.Mapper().IsExporting());
    }
    // Nobody waited for the job to start this time, so the destructor may meet a thread that has
    // hardly begun.
    EXPECT_TRUE(job->IsCancelled());
    EXPECT_TRUE(job->IsFinished());
}
