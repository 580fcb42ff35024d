#pragma once

// Test doubles of the control tree: a root and a control that write every tree notification
// into one shared journal, so a test can compare the order of notifications with a table.

#include <functional>
#include <string>
#include <vector>

#include "gui/core/Ctrl.h"
#include "gui/core/CtrlRoot.h"

namespace CtrlTest {

using Journal = std::vector<std::string>;

inline std::string NameOf(VCtrl::Ctrl* control) { return control ? control->GetName().c_str() : "(null)"; }

// A plain control that records its three root notifications as "<name>.added",
// "<name>.removing" and "<name>.removed".
class ProbeCtrl : public VCtrl::Ctrl {
public:
    ProbeCtrl(const char* name, Journal* journal) : m_journal(journal) { SetName(name); }

    // Runs after each notification is noted, with its name ("added", "removing", "removed").
    std::function<void(const std::string&)> onNote;

    void OnAddedToRoot() override
    {
        Note("added");
        Ctrl::OnAddedToRoot();
    }
    void OnRemovingFromRoot() override
    {
        Note("removing");
        Ctrl::OnRemovingFromRoot();
    }
    void OnRemovedFromRoot() override
    {
        Note("removed");
        Ctrl::OnRemovedFromRoot();
    }

private:
    void Note(const char* what)
    {
        m_journal->push_back(NameOf(this) + "." + what);
        if (onNote)
            onNote(what);
    }
    Journal* m_journal;
};

// A root that records each control the tree reports as "<root>.lost <name>" and each rectangle
// that reaches it as "<root>.dirty x,y,w,h".
class RecordingRoot : public VCtrl::CtrlRoot {
public:
    RecordingRoot(const char* name, Journal* journal, bool recordDirt = false)
        : CtrlRoot(nullptr, VCtrl::TRect<int>(0, 0, 400, 300)),
          m_journal(journal),
          m_recordDirt(recordDirt)
    {
        SetName(name);
    }

    void OnChildRemoved(VCtrl::Ctrl* control) override
    {
        m_journal->push_back(NameOf(this) + ".lost " + NameOf(control));
        CtrlRoot::OnChildRemoved(control);
    }

    void InvalidateRect(int x, int y, int w, int h, VCtrl::Ctrl* source) override
    {
        if (m_recordDirt)
            m_journal->push_back(NameOf(this) + ".dirty " + std::to_string(x) + "," + std::to_string(y) + "," +
                                 std::to_string(w) + "," + std::to_string(h));
    }
    using Ctrl::InvalidateRect;

    using CtrlRoot::SetHoveredControl;

private:
    Journal* m_journal;
    bool m_recordDirt;
};

// Every control of the tree under top is in its parent's array exactly once and names that
// parent; answers the first broken link found, or "".
inline std::string CheckLinks(VCtrl::Ctrl* top)
{
    for (int i = 0; i < top->GetChildCount(); ++i) {
        VCtrl::Ctrl* child = top->GetChildAt(i);
        if (!child)
            continue;
        if (child->GetParent() != top)
            return NameOf(child) + " in " + NameOf(top) + "'s array names another parent";
        for (int j = i + 1; j < top->GetChildCount(); ++j) {
            if (top->GetChildAt(j) == child)
                return NameOf(child) + " twice in " + NameOf(top);
        }
        std::string below = CheckLinks(child);
        if (!below.empty())
            return below;
    }
    return "";
}

} // namespace CtrlTest
