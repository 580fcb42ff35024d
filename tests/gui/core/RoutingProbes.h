#pragma once

// Test doubles for the root's input routing: controls that write every handler call into one
// journal and answer as told, a cursor source and a pointer that record and answer what the
// window back end would, and a tooltip control that records what the root asks of it.

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "gui/core/Ctrl.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/StandardCursors.h"
#include "gui/core/backend/PointerState.h"
#include "gui/core/popups/RootPopups.h"

namespace RoutingTest {

using Journal = std::vector<std::string>;

inline std::string PointText(const VCtrl::TPoint<int>& point)
{
    return std::to_string(point.x) + "," + std::to_string(point.y);
}

inline std::string NameOf(const VCtrl::Ctrl* control) { return control ? control->GetName().c_str() : "(null)"; }

// A control that notes "<name>.<handler> x,y" for every mouse call (in its own coordinates),
// "<name>.<handler> <key>" for keys and "<name>.enter"/".leave", and answers true for the event
// types in `handles`.
class RoutedCtrl : public VCtrl::Ctrl {
public:
    using ID = VCtrl::CtrlEvent::eEventID;

    RoutedCtrl(const char* name, Journal* journal, const VCtrl::TRect<int>& rect, std::set<ID> handles = {})
        : m_journal(journal),
          m_handles(std::move(handles))
    {
        SetName(name);
        SetBounds(rect);
    }

    void Handle(ID type) { m_handles.insert(type); }

    bool OnMouseLButtonDown(const VCtrl::TPoint<int>& p, int f) override
    {
        return Mouse("LDown", ID::eMouseLButtonDown, p);
    }
    bool OnMouseLButtonUp(const VCtrl::TPoint<int>& p, int f) override { return Mouse("LUp", ID::eMouseLButtonUp, p); }
    bool OnMouseRButtonDown(const VCtrl::TPoint<int>& p, int f) override
    {
        return Mouse("RDown", ID::eMouseRButtonDown, p);
    }
    bool OnMouseRButtonUp(const VCtrl::TPoint<int>& p, int f) override { return Mouse("RUp", ID::eMouseRButtonUp, p); }
    bool OnMouseLButtonDblClick(const VCtrl::TPoint<int>& p, int f) override
    {
        return Mouse("LDouble", ID::eMouseLButtonDblClick, p);
    }
    bool OnMouseMove(const VCtrl::TPoint<int>& p, int f) override { return Mouse("Move", ID::eMouseMove, p); }
    bool OnMouseWheel(const VCtrl::TPoint<int>& p, int f, float delta) override
    {
        return Mouse("Wheel", ID::eMouseWheel, p);
    }
    bool OnMouseEnter() override { return Note("enter", ID::eMouseEnter); }
    bool OnMouseLeave() override { return Note("leave", ID::eMouseLeave); }
    bool OnKeyDown(int key, int f) override { return Note("KeyDown " + std::to_string(key), ID::eKeyDown); }
    bool OnKeyUp(int key, int f) override { return Note("KeyUp " + std::to_string(key), ID::eKeyUp); }
    bool OnCharacter(int c) override { return Note("Char " + std::to_string(c), ID::eCharacter); }
    bool OnModifiersChanged(int f) override { return Note("Modifiers " + std::to_string(f), ID::eModifiersChanged); }

    bool refusesToolTips = false;
    bool CanShowToolTip() override { return !refusesToolTips; }

private:
    bool Mouse(const char* what, ID type, const VCtrl::TPoint<int>& point)
    {
        return Note(std::string(what) + " " + PointText(point), type);
    }
    bool Note(const std::string& what, ID type)
    {
        m_journal->push_back(NameOf(this) + "." + what);
        return m_handles.count(type) > 0;
    }

    Journal* m_journal;
    std::set<ID> m_handles;
};

// The window back end's cursors and pointer, as the core sees them: "cursor <id>" for every
// cursor shown; the pointer position and modifiers the test sets.
class FakeBackEnd : public VCtrl::IStandardCursorSource, public VCtrl::IPointerState {
public:
    explicit FakeBackEnd(Journal* journal) : m_journal(journal)
    {
        VCtrl::SetStandardCursorSource(this);
        VCtrl::SetPointerState(this);
    }
    ~FakeBackEnd() override
    {
        VCtrl::SetStandardCursorSource(nullptr);
        VCtrl::SetPointerState(nullptr);
    }

    VCtrl::VMouseCursor* GetStandardCursor(unsigned id) override
    {
        return reinterpret_cast<VCtrl::VMouseCursor*>(&m_cursors[id % 16]);
    }
    bool SetCurrent(VCtrl::VMouseCursor* cursor) override
    {
        const auto id = reinterpret_cast<const char*>(cursor) - reinterpret_cast<const char*>(m_cursors);
        m_journal->push_back("cursor " + std::to_string(id));
        return true;
    }
    int GetKeyModifiers() override { return modifiers; }
    VCtrl::TPoint<int> GetScreenPosition() override { return pointer; }

    int modifiers = 0;
    VCtrl::TPoint<int> pointer;

private:
    Journal* m_journal;
    char m_cursors[16] = {};
};

// A tooltip control that notes what the root asks: "tip.show <text> @x,y,w,h pos <n>",
// "tip.hide", "tip.scheduleHide", "tip.attach", "tip.detach".
class FakeToolTip : public VCtrl::Ctrl, public VCtrl::IToolTipControl {
public:
    explicit FakeToolTip(Journal* journal) : m_journal(journal) { SetName("tip"); }

    void AttachToRoot(VCtrl::CtrlRoot* root) override
    {
        if (!m_root)
            m_journal->push_back("tip.attach");
        m_root = root;
    }
    void Detach() override { m_journal->push_back("tip.detach"); }
    void Show(const VCtrl::TRect<int>& ownerRect, const VFoundation::VString& text, VCtrl::Ctrl* owner,
              bool immediately, unsigned position, const VCtrl::TRect<int>& hint) override
    {
        m_journal->push_back("tip.show " + std::string(text.c_str()) + " @" + PointText(ownerRect.GetOrigin()) + "," +
                             std::to_string(ownerRect.w) + "x" + std::to_string(ownerRect.h) + " pos " +
                             std::to_string(position) + " for " + NameOf(owner));
        m_owner = owner;
        m_shown = true;
    }
    void Hide() override
    {
        m_journal->push_back("tip.hide");
        m_owner = nullptr;
        m_shown = false;
    }
    void HideForControl(VCtrl::Ctrl* owner) override
    {
        if (owner && owner == m_owner)
            Hide();
    }
    void ScheduleHide() override { m_journal->push_back("tip.scheduleHide"); }
    void OnRootMouseMove(const VCtrl::TPoint<int>& point, int flags) override {}
    VCtrl::Ctrl* GetOwner() const override { return m_owner; }
    bool IsShown() const override { return m_shown; }

private:
    Journal* m_journal;
    VCtrl::CtrlRoot* m_root = nullptr;
    VCtrl::Ctrl* m_owner = nullptr;
    bool m_shown = false;
};

// Notes the root's own events (clicks on empty space): "root.<type> x,y".
inline void RecordRootEvents(VCtrl::Ctrl& root, Journal* journal)
{
    using ID = VCtrl::CtrlEvent::eEventID;
    const std::pair<ID, const char*> types[] = {
        {ID::eMouseLButtonDown, "LDown"}, {ID::eMouseLButtonUp, "LUp"},           {ID::eMouseRButtonDown, "RDown"},
        {ID::eMouseRButtonUp, "RUp"},     {ID::eMouseLButtonDblClick, "LDouble"}, {ID::eKeyDown, "KeyDown"},
    };
    for (const auto& [type, name] : types) {
        std::string label = name;
        root.SetEventHandler(type, [journal, label](const VCtrl::CtrlEvent& event) {
            journal->push_back("root." + label + " " + PointText(event.GetPoint()));
        });
    }
}

} // namespace RoutingTest
