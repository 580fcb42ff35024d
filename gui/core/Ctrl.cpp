// Ctrl: construction, copy, clone and destruction.

#include "gui/core/Ctrl.h"

#include "foundation/core/VCreateOfSameClass.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/KeepAlive.h"
#include "gui/core/SkinBindingReport.h"
#include "gui/core/renderers/GraphicsRenderer.h"
#include "gui/core/styles/CtrlStyle.h"

namespace VCtrl {

// Registered under "VObject": the copyable part is no class of its own for skins.
V_IMPLEMENT_CLASS(Ctrl, "Ctrl", &VObject::GetStaticClass, &Ctrl::InitClassAnchorNames, nullptr)

void Ctrl::CreateInstance(VObjectRef<VObject>& out) { out = VObjectRef<VObject>(new Ctrl()); }

Ctrl::Ctrl(VObjectRef<CtrlStyle> style, VClass* cls) : VCopyableObject(ThisClassOr(cls))
{
    SetRenderer(GraphicsRenderer::GetPlainRenderer());
    m_mouseEventMask = CtrlEvent::AddMouseEventBits(0);
    if (style)
        Ctrl::SetStyle(style); // the subclass part does not exist yet
}

Ctrl::~Ctrl()
{
    ForgetSkinOf(this);
    ReleaseDrawingCache();
    m_listeners.clear();
    m_handlers.clear();
    if (m_children) {
        if (m_children->GetCount() > 0)
            RemoveAllChildren();
        m_children.Reset();
    }
    CtrlRoot* root = GetRoot();
    if (root && static_cast<Ctrl*>(root) != this)
        root->OnChildRemoved(this);
}

VObjectRef<Ctrl> Ctrl::New() { return VObjectRef<Ctrl>(new Ctrl()); }

void Ctrl::CopyFrom(const Ctrl& source)
{
    if (&source == this)
        return;
    // The source may be one of this control's children, which RemoveAllChildren lets go.
    KeepAlive hold(const_cast<Ctrl*>(&source));
    m_takesFocusOnClick = source.m_takesFocusOnClick;
    m_enabled = source.m_enabled;
    m_visible = source.m_visible;
    m_transient = source.m_transient;
    m_anchors = source.m_anchors;
    m_alpha = source.m_alpha;
    SetId(source.m_id);
    SetName(source.m_name.c_str());
    SetDisplayName(source.m_displayName.c_str());
    m_zorder = source.m_zorder;
    // The copy shares the style in force at the source as its assigned style; a private style
    // of the source is shared, not duplicated.
    SetStyle(source.m_localStyle ? source.m_localStyle
             : source.m_style    ? source.m_style
                                 : GetClassDefaultStyleInherited(source.GetClass()));
    SetBounds(source.m_bounds);
    m_overloadClass = source.m_overloadClass;
    m_toolTipProvider = source.m_toolTipProvider;
    m_toolTipFunction = source.m_toolTipFunction;
    RemoveAllChildren();
    SetRenderer(source.m_renderer);
    for (int i = 0; i < source.GetChildCount(); ++i) {
        VObjectRef<Ctrl> child(source.GetChildAt(i));
        if (!child || child->IsTransient())
            continue;
        VObjectRef<Ctrl> clone = VObjectRef<Ctrl>::CastFrom(child->Clone());
        if (!clone)
            continue;
        clone->Setup(clone->GetId(), clone->GetRect(), this, nullptr);
        clone->m_listeners = m_listeners;
    }
}

VObjectRef<VFoundation::VCopyableObject> Ctrl::Clone() const
{
    VObjectRef<Ctrl> copy = VFoundation::CreateOfSameClass<Ctrl>(*this);
    if (copy)
        copy->CopyFrom(*this);
    return copy;
}

} // namespace VCtrl
