#pragma once

#include "gui/controls/text/CtrlTextBox.h"
#include "gui/core/ICtrlListener.h"

namespace VCtrl {

// Moves editing along a list of text boxes: Tab in one edits the next (the first after the
// last), Shift+Tab the previous (the last before the first). A box that is hidden (itself or a
// parent), disabled or outside a window is passed over: a field opened over it would float over
// nothing. Holds a reference to each box and leaves their listener lists when it goes.
class TextBoxTabHandler : public ICtrlListener {
public:
    TextBoxTabHandler() = default;
    ~TextBoxTabHandler() override;
    TextBoxTabHandler(const TextBoxTabHandler&) = delete;
    TextBoxTabHandler& operator=(const TextBoxTabHandler&) = delete;

    // Appends box and listens to its Tab events (eTabKey).
    void AddTextBox(const VObjectRef<CtrlTextBox>& box);
    void HandleControlEvent(const CtrlEvent& event) override;
    // Starts editing the first box that can edit (the last one when last); false when none can.
    bool StartAtEnd(bool last);
    bool IsEmpty() const { return m_boxes.empty(); }

private:
    static bool CanEdit(CtrlTextBox& box);
    // Starts editing the first box that can edit, going from index by step (+1 or -1) around the
    // list, index itself last; false when none can.
    bool StartFrom(int index, int step);

    std::vector<VObjectRef<CtrlTextBox>> m_boxes;
};

} // namespace VCtrl
