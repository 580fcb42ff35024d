#pragma once

#include <string>
#include <typeinfo>
#include <utility>

#include "gui/controls/tables/CtrlCell.h"

namespace VCtrl {

// A table cell that shows one value of type T (CtrlCellNode<VString>: a text).
// Stands in for the standard control until it is built: its class record, construction and
// default style.
template <class T>
class CtrlCellNode : public CtrlCell {
public:
    explicit CtrlCellNode(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlCell(std::move(style), cls ? cls : GetStaticClass())
    {}

    // "CtrlCellNode_" followed by the run-time type name of T, registered on first use (or
    // found, when another part of the program registered it first) with base "CtrlCell".
    static VClass* GetStaticClass()
    {
        VClass* cls = s_class.load(std::memory_order_acquire);
        if (cls)
            return cls;
        const std::string name = std::string("CtrlCellNode_") + typeid(T).name();
        cls = VClass::FindOrRegister(name.c_str(), CtrlCell::GetStaticClass(), &CreateInstance, sizeof(CtrlCellNode));
        s_class.store(cls, std::memory_order_release);
        return cls;
    }

    static void CreateInstance(VObjectRef<VObject>& out) { out = VObjectRef<VObject>(new CtrlCellNode()); }

    // The class's default style: left-aligned text, no shadow.
    static VObjectRef<CtrlStyle> MakeDefaultStyle()
    {
        VObjectRef<CtrlStyle> style = CtrlStyle::Create();
        style->SetBool(CtrlStyle::kOptDrawShadow, false);
        style->SetEnum(CtrlStyle::kEnumTextHorizontalAlign, 0);
        return style;
    }

private:
    static inline std::atomic<VClass*> s_class{nullptr};
};

} // namespace VCtrl
