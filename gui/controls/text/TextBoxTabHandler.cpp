/*
 * Keeps an ordered list of text boxes and passes editing between them. A Tab event is matched to
 * its box by pointer, and the search for the next editable box then wraps around the list from
 * there.
 */
#include "gui/controls/text/TextBoxTabHandler.h"

#include "gui/core/KeyFlags.h"

namespace VCtrl {

TextBoxTabHandler::~TextBoxTabHandler()
{
    // The boxes are shared and may outlive the handler, so none may keep a pointer to it.
    for (const VObjectRef<CtrlTextBox>& box : m_boxes)
        box->RemoveListener(this);
}

void TextBoxTabHandler::AddTextBox(const VObjectRef<CtrlTextBox>& box)
{
    if (!box)
        return;
    m_boxes.push_back(box);
    box->AddListener(this, CtrlEvent::eTabKey);
}

void TextBoxTabHandler::HandleControlEvent(const CtrlEvent& event)
{
    if (event.GetType() != CtrlEvent::eTabKey)
        return;
    const int count = static_cast<int>(m_boxes.size());
    for (int i = 0; i < count; ++i) {
        if (m_boxes[static_cast<size_t>(i)].Get() == event.GetSource()) {
            const bool backwards = (event.GetModifiers() & kKeyFlagShift) != 0;
            StartFrom(i, backwards ? -1 : 1);
            return;
        }
    }
}

bool TextBoxTabHandler::StartAtEnd(bool last)
{
    // From just outside the list, so that the end itself is the first candidate.
    return last ? StartFrom(0, -1) : StartFrom(static_cast<int>(m_boxes.size()) - 1, 1);
}

bool TextBoxTabHandler::CanEdit(CtrlTextBox& box)
{
    return box.GetRoot() && box.IsEnabled() && box.IsVisibleInHierarchy();
}

bool TextBoxTabHandler::StartFrom(int index, int step)
{
    const int count = static_cast<int>(m_boxes.size());
    // With three boxes, index 0 and step -1 this tries 2, 1, then 0 itself. The added count is
    // needed because % keeps the sign: -1 % 3 is -1. An empty list never enters the loop.
    for (int n = 1; n <= count; ++n) {
        // Keep the box alive while it starts: its handlers may change the list's owners.
        VObjectRef<CtrlTextBox> box = m_boxes[static_cast<size_t>(((index + step * n) % count + count) % count)];
        if (CanEdit(*box)) {
            box->StartEdit();
            return true;
        }
    }
    return false;
}

} // namespace VCtrl
