#pragma once

#include "gui/controls/text/CtrlTextBox.h"
#include "gui/core/ICtrlListener.h"

namespace VCtrl {

// Moves editing along a list of text boxes: Tab in one edits the next (the first after the
// last), Shift+Tab the previous (the last before the first). Holds a reference to each box and
// leaves their listener lists when it goes.
class TextBoxTabHandler : public ICtrlListener {
public:
    TextBoxTabHandler() = default;
    ~TextBoxTabHandler() override;
    TextBoxTabHandler(const TextBoxTabHandler&) = delete;
    TextBoxTabHandler& operator=(const TextBoxTabHandler&) = delete;

    // Appends box and listens to its Tab events (eTabKey).
    void AddTextBox(const VObjectRef<CtrlTextBox>& box);
    void HandleControlEvent(const CtrlEvent& event) override;

private:
    std::vector<VObjectRef<CtrlTextBox>> m_boxes;
};

} // namespace VCtrl
