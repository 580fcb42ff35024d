#pragma once

// A small window tree for drags without a display: controls that write their drag calls into
// one journal, a drag source, a cursor target that notes the cursors shown, an export mapper
// and an export job the test steers.
//
// root 200 × 200
//   S  source  (120, 10, 60, 40)
//   P  accepts (10, 10, 100, 100)
//     A accepts, drop cursor 5 (10, 10, 40, 40)   → root (20, 20)–(60, 60)
//     B refuses                (50, 10, 40, 40)   → root (60, 20)–(100, 60)

#include "foundation/core/VObjectArrayTmpl.h"
#include "foundation/jobs/VJob.h"
#include "foundation/text/VString.h"
#include "gui/core/Ctrl.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/backend/DragSource.h"
#include "gui/core/timer/CStaticTimer.h"
#include "gui/gtk/CDragMapper.h"
#include "gui/gtk/CursorTarget.h"
#include "gui/gtk/VMouseCursor.h"
#include "gui/gtk/WindowBackEnd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace DragTest {

using namespace VCtrl;
using VFoundation::SString;
using VFoundation::VCopyableObject;
using VFoundation::VObject;
using VFoundation::VObjectArrayTmpl;
using VFoundation::VObjectRef;
using VFoundation::VString;
using Journal = std::vector<std::string>;

inline std::string PointText(const TPoint<int>& p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

// "text" for a string, "[a,b]" for an array of strings, else the class name.
inline std::string Describe(VObject* object)
{
    if (!object)
        return "(none)";
    if (auto* text = dynamic_cast<VString*>(object))
        return text->c_str();
    if (auto* array = dynamic_cast<VObjectArrayTmpl<VCopyableObject>*>(object)) {
        std::string out = "[";
        for (size_t i = 0; i < array->GetCount(); ++i)
            out += (i ? "," : "") + Describe(array->GetAt(i));
        return out + "]";
    }
    return object->GetClassName();
}

// The theme name a standard cursor shows as.
inline std::string CursorName(unsigned id);

// Notes the name of every cursor shown.
class CursorJournal : public ICursorTarget {
public:
    CursorJournal() : m_before(&GetCursorTarget()) { SetCursorTarget(this); }
    ~CursorJournal() override { SetCursorTarget(m_before == &GdkWindowCursorTarget::Shared() ? nullptr : m_before); }
    bool IsShowing(NativeCursor& cursor) override { return m_shown.get() == &cursor; }
    void Show(const std::shared_ptr<NativeCursor>& cursor) override
    {
        m_shown = cursor;
        shown.push_back(cursor ? cursor->GetName() : "(none)");
    }
    std::string Last() const { return shown.empty() ? "" : shown.back(); }

    std::vector<std::string> shown;

private:
    ICursorTarget* m_before;
    std::shared_ptr<NativeCursor> m_shown;
};

inline std::string CursorName(unsigned id)
{
    CursorJournal probe;
    VMouseCursor::SetCurrent(VMouseCursor::GetStandardCursor(id));
    return probe.Last();
}

// A control that notes "<name>.<call> x,y <object>" for the drag calls, accepts internal and
// native drags as told and takes a drop when it accepts.
class DropCtrl : public Ctrl {
public:
    DropCtrl(const char* name, Journal* journal, const TRect<int>& rect, bool accepts, unsigned dropCursor = 2)
        : accepts(accepts),
          dropCursor(dropCursor),
          m_journal(journal)
    {
        SetName(name);
        SetBounds(rect);
    }

    bool CanAcceptDrag(ICtrlDragSource*, VObject*) override { return accepts; }
    VMouseCursor* GetDragCursor(ICtrlDragSource*, VObject*) override
    {
        return VMouseCursor::GetStandardCursor(dropCursor);
    }
    bool OnDragEnter(ICtrlDragSource*, VObject* items, const TPoint<int>& p, int) override
    {
        return Note("enter " + PointText(p) + " " + Describe(items), false);
    }
    bool OnDragLeave(ICtrlDragSource*, VObject* items) override { return Note("leave " + Describe(items), false); }
    bool OnDragOver(ICtrlDragSource*, VObject* items, const TPoint<int>& p, int) override
    {
        return Note("over " + PointText(p) + " " + Describe(items), false);
    }
    bool OnDragDrop(const TPoint<int>& p, int, VObject* items, ICtrlDragSource*) override
    {
        return Note("drop " + PointText(p) + " " + Describe(items), accepts);
    }

    bool accepts;
    unsigned dropCursor;

private:
    bool Note(const std::string& what, bool answer)
    {
        m_journal->push_back(std::string(GetName().c_str()) + "." + what);
        return answer;
    }
    Journal* m_journal;
};

// The dragging control: a press starts a drag of a VString "item" from it.
class SourceCtrl : public DropCtrl, public ICtrlDragSource {
public:
    SourceCtrl(Journal* journal, const TRect<int>& rect) : DropCtrl("S", journal, rect, false), m_journal(journal) {}

    bool OnMouseLButtonDown(const TPoint<int>&, int) override
    {
        VObjectRef<VObject> item(new VString("item"));
        return BeginDrag(this, item.Get());
    }
    void DragSucceeded(VObject* item) override { m_journal->push_back("source.succeeded " + Describe(item)); }
    void DragFailed(VObject* item) override { m_journal->push_back("source.failed " + Describe(item)); }
    void ExportStarted(VFoundation::VJob*) override { m_journal->push_back("source.exportStarted"); }
    Ctrl* GetSourceCtrl() override { return this; }
    VMouseCursor* GetDragCursor(VObject*) override { return VMouseCursor::GetStandardCursor(10); }
    using DropCtrl::GetDragCursor;

private:
    Journal* m_journal;
};

// The window: the back end registered, the tree above and its drag mapper.
struct DragWindow {
    Journal journal;
    CursorJournal cursors;
    VObjectRef<CtrlRoot> root;
    VObjectRef<SourceCtrl> s;
    VObjectRef<DropCtrl> p, a, b;

    DragWindow()
    {
        RegisterWindowBackEndClasses();
        root = VObjectRef<CtrlRoot>(new CtrlRoot(nullptr, TRect<int>(0, 0, 200, 200)));
        s = VObjectRef<SourceCtrl>(new SourceCtrl(&journal, TRect<int>(120, 10, 60, 40)));
        p = VObjectRef<DropCtrl>(new DropCtrl("P", &journal, TRect<int>(10, 10, 100, 100), true));
        a = VObjectRef<DropCtrl>(new DropCtrl("A", &journal, TRect<int>(10, 10, 40, 40), true, 5));
        b = VObjectRef<DropCtrl>(new DropCtrl("B", &journal, TRect<int>(50, 10, 40, 40), false));
        root->AddChild(s);
        root->AddChild(p);
        p->AddChild(a);
        p->AddChild(b);
    }

    CDragMapper& Mapper() { return *static_cast<CDragMapper*>(root->GetDragMapper()); }

    // Moves to the point and presses there: the source control starts its drag.
    void PressOnSource(const TPoint<int>& at = {140, 30})
    {
        root->OnMouseMove(at, 0);
        root->OnMouseLButtonDown(at, 0);
    }
    // A drag of the source's item that has left its press threshold, pointer over A.
    void DragOverA()
    {
        PressOnSource();
        root->OnMouseMove({30, 30}, 0);
    }
    Journal Take()
    {
        Journal out;
        out.swap(journal);
        return out;
    }
};

// Names the files it is given; with a job when told.
class TestExportMapper : public IFileExportMapper {
public:
    bool Export(ICtrlDragSource*, VObject* item, int&, VObjectArrayTmpl<VString>& fileNames,
                VObjectRef<VFoundation::VJob>& jobOut) override
    {
        ++calls;
        for (const std::string& file : files)
            fileNames.Append(VObjectRef<VObject>(new VString(file.c_str())));
        jobOut = job;
        return answer;
    }

    std::vector<std::string> files;
    VObjectRef<VFoundation::VJob> job;
    bool answer = true;
    int calls = 0;
};

// An export job that works until the test lets it finish (with the given outcome) or it is
// cancelled, which makes it fail.
class SteeredJob : public VFoundation::VJob {
public:
    bool DoJob() override
    {
        started.store(true);
        while (!finish.load() && !StopsForCancel())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return !StopsForCancel() && outcome.load();
    }
    float GetProgress() override { return 0; }
    void Cancel() override { cancelCalls.fetch_add(1); }

    std::atomic<bool> started{false};
    std::atomic<bool> finish{false};
    std::atomic<bool> outcome{true};
    std::atomic<int> cancelCalls{0};
    std::atomic<bool> ignoresCancel{false};

private:
    bool StopsForCancel() const { return IsCancelled() && !ignoresCancel.load(); }
};

// Ticks the framework's timer until the condition holds (the export thread reports through it);
// false after five seconds.
template <class Condition>
bool TickUntil(Condition condition)
{
    for (int i = 0; i < 5000; ++i) {
        CStaticTimer::GetInstance()->Tick();
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace DragTest
