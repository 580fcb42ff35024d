#pragma once

#include <algorithm>
#include <atomic>
#include <string>
#include <typeinfo>
#include <utility>

#include "foundation/text/VString.h"
#include "gui/controls/buttons/CtrlDisclosureButton.h"
#include "gui/controls/tables/CtrlCell.h"
#include "gui/core/ICtrlListener.h"
#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/drawing/ChildDrawContext.h"
#include "gui/graphics/drawing/GraphicsContext.h"

namespace VCtrl {

// What a tree node shows: the data behind it says whether it has child entries.
class ICtrlCellNodeItem {
public:
    virtual ~ICtrlCellNodeItem() = default;
    virtual int GetChildEntryCount() const = 0;
};

// The owner of tree nodes: hears a node opened or closed and says whether a node without an
// item can be opened. It adds and removes the rows itself.
class ICtrlCellNodeDelegate {
public:
    virtual ~ICtrlCellNodeDelegate() = default;
    virtual void NodeExpanded(VObjectRef<Ctrl> node) = 0;
    virtual void NodeCollapsed(VObjectRef<Ctrl> node) = 0;
    virtual bool NodeHasChildren(VObjectRef<Ctrl> node) = 0;
};

// The element-type part of a node class's registered name: the platform's type name of T, as
// typeid gives it. VString's is fixed to the text the class has always been registered under
// ("7VString"), so skins and object files name the same class whatever the compiler.
template <class T>
struct CellNodeTypeName {
    static std::string Get() { return typeid(T).name(); }
};
template <>
struct CellNodeTypeName<VFoundation::VString> {
    static std::string Get() { return "7VString"; }
};

// A tree-node cell: left-aligned text behind a small disclosure button, which shows only while
// the node can be opened (its item has child entries, or else its delegate says so). Opening and
// closing the button is reported to the delegate. The button is made at the first layout or
// style change and is only ever hidden afterwards.
template <class T>
class CtrlCellNode : public CtrlCell, public ICtrlListener {
public:
    explicit CtrlCellNode(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlCell(std::move(style), ThisClassOr(cls))
    {}

    // "CtrlCellNode_" followed by the element type's name, registered on first use (or found,
    // when another part of the program registered it first) with base "CtrlCell".
    // Hides the base's: a template registers its own class on first use, so "no class given"
    // must mean this instance's class, not the base's.
    static VClass* ThisClassOr(VClass* cls) { return cls ? cls : GetStaticClass(); }

    static VClass* GetStaticClass()
    {
        VClass* cls = s_class.load(std::memory_order_acquire);
        if (cls)
            return cls;
        const std::string name = std::string("CtrlCellNode_") + CellNodeTypeName<T>::Get();
        cls = VClass::FindOrRegister(name.c_str(), CtrlCell::GetStaticClass(), &CreateInstance, 0);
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

    // Both borrowed; the button follows them at the next layout.
    void SetItem(const ICtrlCellNodeItem* item) { m_item = item; }
    void SetNodeDelegate(ICtrlCellNodeDelegate* delegate) { m_delegate = delegate; }
    const VObjectRef<CtrlDisclosureButton>& GetDisclosureButton() const { return m_button; }

    using CtrlCell::SetBounds;
    void SetBounds(int x, int y, int w, int h) override
    {
        CtrlCell::SetBounds(x, y, w, h);
        UpdateDisclosureButton();
    }

    // The closed arrow takes the node's text colour.
    void SetStyle(VObjectRef<CtrlStyle> style) override
    {
        CtrlCell::SetStyle(std::move(style));
        if (!m_button)
            UpdateDisclosureButton();
        m_button->SetStyleColour(CtrlStyle::kColText, TextColour());
    }

    // The text to the right of a shown button, then the button over it.
    void Draw(GraphicsContext& gc) override
    {
        TRect<float> box = GetLocalRectF(kPixelAlign);
        if (m_button && m_button->IsVisible()) {
            box.x += static_cast<float>(m_button->GetRight());
            box.w = std::max(0.0f, box.w - static_cast<float>(m_button->GetWidth()));
        }
        DrawTextInBox(gc, m_nodeLayout, box, ShortenText(GetText(), gc, -1.0f), 0, 1);
        if (m_button && m_button->IsVisible())
            DrawButton(gc);
    }

    void HandleControlEvent(const CtrlEvent& event) override
    {
        if (!m_button || event.GetSource() != m_button.Get() || event.GetType() != CtrlEvent::eAction || !m_delegate)
            return;
        VObjectRef<Ctrl> self(this);
        if (m_button->GetBoolValue())
            m_delegate->NodeExpanded(self);
        else
            m_delegate->NodeCollapsed(self);
    }

private:
    SColour TextColour() const
    {
        return GetStyleColour(CtrlStyle::kColText, StandardColourValue(&VColour::StandardControlText));
    }

    bool IsExpandable()
    {
        if (m_item && m_item->GetChildEntryCount() > 0)
            return true;
        return m_delegate && m_delegate->NodeHasChildren(VObjectRef<Ctrl>(this));
    }

    void UpdateDisclosureButton()
    {
        if (!m_button) {
            m_button = VObjectRef<CtrlDisclosureButton>(new CtrlDisclosureButton());
            m_button->SetTransient(true);
            m_button->SetScaling(0.4f);
            m_button->SetStyleColour(CtrlStyle::kColFill, StandardColourValue(&VColour::Transparent));
            m_button->SetStyleColour(CtrlStyle::kColBorder, StandardColourValue(&VColour::Transparent));
            m_button->SetStyleBool(CtrlStyle::kOptDrawBorder, false);
        }
        if (!IsExpandable()) {
            m_button->SetVisibleAndEnabled(false);
            return;
        }
        m_button->SetVisibleAndEnabled(true);
        const int side = GetHeight() - 4;
        m_button->Setup(0, TRect<int>(2, 2, side, side), this, this);
    }

    // The button is drawn whatever part of the node is being redrawn.
    void DrawButton(GraphicsContext& gc)
    {
        ChildDrawContext scope(&gc, m_button.Get(), this);
        if (!scope.Begin(true))
            return;
        GraphicsRenderer* renderer =
            m_button->GetRenderer() ? m_button->GetRenderer().Get() : GraphicsRenderer::GetPlainRenderer();
        renderer->Render(gc, m_button.Get());
    }

    static inline std::atomic<VClass*> s_class{nullptr};

    const ICtrlCellNodeItem* m_item = nullptr;
    ICtrlCellNodeDelegate* m_delegate = nullptr;
    VObjectRef<CtrlDisclosureButton> m_button;
    LayoutString m_nodeLayout;
};

} // namespace VCtrl
