#pragma once

// A stand-in for the window back end's native edit fields: it records what the popup edit boxes
// ask of it, and the tests "type" by sending the field's events the way the real field does.

#include <string>
#include <vector>

#include "foundation/serialization/SerializationNode.h"
#include "foundation/serialization/XMLObjectFile.h"
#include "gui/controls/text/CtrlPopupEditBox.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/backend/NativeEditBox.h"

namespace ControlsTest {

class FakeEditBoxes : public VCtrl::INativeEditBoxes {
public:
    struct Field {
        VCtrl::Ctrl* popupBox = nullptr;
        bool password = false;
        bool hidden = true;
        VCtrl::TRect<int> rect;
        std::string text;
        VCtrl::ICtrlListener* listener = nullptr;
        int shows = 0;
    };

    FakeEditBoxes() { VCtrl::SetNativeEditBoxes(this); }
    ~FakeEditBoxes() override
    {
        VCtrl::SetNativeEditBoxes(nullptr);
        for (Field* field : fields)
            delete field;
    }

    void* Create(VCtrl::CtrlRoot*, const VCtrl::TRect<int>& rect, VCtrl::CtrlStyle*, VCtrl::Ctrl* popupBox,
                 bool password) override
    {
        auto* field = new Field;
        field->popupBox = popupBox;
        field->password = password;
        field->rect = rect;
        fields.push_back(field);
        return field;
    }
    void Destroy(void* field) override { static_cast<Field*>(field)->popupBox = nullptr; }
    void Show(void* handle, const VCtrl::TRect<int>& rect, VCtrl::CtrlStyle*, const VFoundation::VString& text,
              VCtrl::ICtrlListener* listener, bool) override
    {
        Field* field = static_cast<Field*>(handle);
        field->rect = rect;
        field->text = text.c_str();
        field->listener = listener;
        field->hidden = false;
        ++field->shows;
    }
    void Hide(void* field) override { static_cast<Field*>(field)->hidden = true; }
    bool IsHidden(void* field) const override { return static_cast<Field*>(field)->hidden; }
    void SetRect(void* field, const VCtrl::TRect<int>& rect) override { static_cast<Field*>(field)->rect = rect; }

    // The field of the kind, null before its first use.
    Field* Of(bool password) const
    {
        for (Field* field : fields) {
            if (field->password == password && field->popupBox)
                return field;
        }
        return nullptr;
    }
    bool Editing(bool password = false) const { return Of(password) && !Of(password)->hidden; }
    int Shows(bool password = false) const { return Of(password) ? Of(password)->shows : 0; }

    // The field reports: its text replaced by typed (when given), then the event.
    void Send(VCtrl::CtrlEvent::eEventID type, const char* typed = nullptr, int modifiers = 0, int intValue = 0,
              bool password = false)
    {
        Field* field = Of(password);
        ASSERT_NE(field, nullptr);
        if (typed)
            field->text = typed;
        VCtrl::SendNativeEditEvent(field->popupBox, field->listener, type, VFoundation::VString(field->text.c_str()),
                                   modifiers, intValue);
    }
    void Return(const char* typed = nullptr, bool password = false)
    {
        Send(VCtrl::CtrlEvent::eAction, typed, 0, 0, password);
    }
    void Escape() { Send(VCtrl::CtrlEvent::eFocusLost); }
    // Tab commits first, then reports the key.
    void Tab(int modifiers = 0)
    {
        Send(VCtrl::CtrlEvent::eAction, nullptr, modifiers);
        Send(VCtrl::CtrlEvent::eTabKey, nullptr, modifiers);
    }

    std::vector<Field*> fields;
};

// Reads control from a one-element skin text whose element is named element.
inline void LoadFromXml(VCtrl::Ctrl& control, const char* element, const char* xml)
{
    VFoundation::SerializationNode node(element, "", 1);
    ASSERT_TRUE(VFoundation::LoadXMLString(xml, &node));
    control.Serialize(&node, VFoundation::kSerializeLoad);
}

} // namespace ControlsTest
