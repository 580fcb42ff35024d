#include "gui/controls/text/TextBoxTabHandler.h"

namespace VCtrl {

namespace {
constexpr int kShiftFlag = 1;
} // namespace

TextBoxTabHandler::~TextBoxTabHandler()
{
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
        if (m_boxes[static_cast<size_t>(i)].Get() != event.GetSource())
            continue;
        const bool backwards = (event.GetModifiers() & kShiftFlag) != 0;
        const int next = backwards ? (i + count - 1) % count : (i + 1) % count;
        // Keep the box alive while it starts: its handlers may change the list's owners.
        VObjectRef<CtrlTextBox> box = m_boxes[static_cast<size_t>(next)];
        box->StartEdit();
        return;
    }
}

} // namespace VCtrl
