// Ctrl: the skin form. A skin file's document element is "root"; its children are styles,
// colours, fonts and control elements named by their classes. A control element carries the
// control's attributes, its anchors and one child element per child control.

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/core/VClass.h"
#include "foundation/files/VFileSystem.h"
#include "foundation/serialization/SerializationNode.h"
#include "foundation/serialization/XMLObjectFile.h"
#include "gui/core/Ctrl.h"
#include "gui/core/CtrlAnchorNames.h"
#include "gui/core/SkinBindingReport.h"
#include "gui/core/styles/CtrlStyle.h"
#include "gui/graphics/GeometryText.h"
#include "gui/graphics/NumberText.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/images/VImage.h"
#include "gui/graphics/text/VFont.h"

namespace VCtrl {

using VFoundation::SerializationNode;
using VFoundation::SString;

namespace {

// Reals are written with 16 significant digits: 0.7f as 0.699999988079071.
constexpr int kRealPrecision = 16;
constexpr const char* kPlainRendererName = "GraphicsRenderer";
constexpr const char* kApplicationStyleName = "ApplicationStyle";
constexpr int16_t kDefaultZOrder = 1;

// A new object of the class, or null.
VObjectRef<VObject> CreateObject(VClass* cls)
{
    VObjectRef<VObject> object;
    VClass::CreateInstance(object, cls);
    return object;
}

bool ClassIsKindOf(VClass* cls, VClass* ancestor) { return cls && VClass::IsKindOf(cls, ancestor); }

// "true" reads as true; any other text, "TRUE" included, as false; a missing attribute as the
// default.
bool ReadBool(const SerializationNode* node, const char* name, bool defaultValue)
{
    return node->HasAttribute(name) ? node->GetAttribute(name) == "true" : defaultValue;
}

// The mode name and the value of an anchor rule, as "FNear 12.0000"; a rule whose mode has no
// name is written as "None 0.0000".
SString AnchorText(const Ctrl::AxisResizeInfo& rule)
{
    const AnchorNameMap& modes = MakeAnchorModeNameMap();
    auto name = modes.find(rule.mode);
    if (rule.mode == 0 || name == modes.end())
        return SString().Format("%s %0.4f", modes.at(0).c_str(), 0.0);
    return SString().Format("%s %0.4f", name->second.c_str(), static_cast<double>(rule.value));
}

// The text from `start` up to the next blank or the end.
std::string PieceUpToBlank(const char* start)
{
    const char* blank = std::strchr(start, ' ');
    return blank ? std::string(start, blank) : std::string(start);
}

// "FFar 90.0000": the piece before the first blank names the mode, the piece after it (up to a
// second blank) is the value, 0 when missing.
Ctrl::AxisResizeInfo ParseAnchor(const SString& text)
{
    const char* all = text.c_str();
    Ctrl::AxisResizeInfo rule;
    rule.mode = AnchorModeFromName(PieceUpToBlank(all));
    const char* blank = std::strchr(all, ' ');
    rule.value = blank ? ReadLeadingFloat(PieceUpToBlank(blank + 1).c_str()) : 0.0f;
    return rule;
}

} // namespace

// --- Writing ---

void Ctrl::WriteToNode(SerializationNode* node)
{
    node->SetName(m_name);
    node->SetAttribute("rect", FormatRect(m_bounds));
    node->SetIntAttribute("id", m_id, 0);
    node->SetAttribute("displayName", m_displayName, "");
    node->SetAttribute("overloadClass", m_overloadClass, "");
    node->SetShortAttribute("zorder", m_zorder, kDefaultZOrder);
    node->SetAttribute("renderer", m_renderer ? m_renderer->GetClassName() : kPlainRendererName, kPlainRendererName);
    node->SetBoolAttribute("optClipSelf", m_clipSelf, true);
    node->SetBoolAttribute("optClipChildren", m_clipChildren, true);
    node->SetFloatAttribute("realAlpha", kRealPrecision, m_alpha, 1.0f);
    if (m_drawingCacheUID)
        node->SetAttribute("drawingCacheUID", *m_drawingCacheUID);
    if (m_style && !m_style->GetName().IsEmpty() && m_style->GetName() != kApplicationStyleName)
        node->SetAttribute("style", m_style->GetName());
    for (int i = 0; i < GetChildCount(); ++i) {
        Ctrl* child = GetChildAt(i);
        if (child && !child->IsTransient())
            node->SaveChildObject(child->GetName(), child);
    }
    WriteAnchors(node);
}

void Ctrl::WriteAnchors(SerializationNode* node) const
{
    const AnchorNameMap& edges = MakeAnchorEdgeNameMap();
    const SString unanchored = AnchorText(AxisResizeInfo{});
    for (size_t edge = 0; edge < m_anchors.size(); ++edge)
        node->SetAttribute(edges.at(static_cast<int>(edge)), AnchorText(m_anchors[edge]), unanchored.c_str());
}

// --- Reading ---

void Ctrl::ReadFromNode(SerializationNode* node)
{
    SetName(node->GetName().c_str());
    if (node->HasAttribute("renderer")) {
        // Only a renderer class: any other registered class must not paint a control.
        VClass* cls = VClass::FindClass(node->GetAttribute("renderer").c_str());
        if (ClassIsKindOf(cls, GraphicsRenderer::GetStaticClass()))
            SetRenderer(dynamic_cast<GraphicsRenderer*>(VClass::GetSharedInstance(cls)));
    }
    if (node->HasAttribute("drawingCacheUID"))
        SetDrawingCacheUID(node->GetAttribute("drawingCacheUID"));
    else
        m_drawingCacheUID.Reset();
    if (node->HasAttribute("style")) {
        if (VObjectRef<CtrlStyle> style = CtrlStyle::FindStyleByName(node->GetAttribute("style")))
            SetStyle(style);
    }
    if (node->HasAttribute("rect")) {
        TRect<int> rect = m_bounds;
        ParseRect(rect, node->GetAttribute("rect"));
        SetBounds(rect);
    }
    m_id = node->GetIntAttribute("id");
    m_displayName = node->GetAttribute("displayName");
    m_overloadClass = node->GetAttribute("overloadClass");
    m_zorder = node->HasAttribute("zorder") ? node->GetShortAttribute("zorder") : kDefaultZOrder;
    m_alpha = node->HasAttribute("realAlpha") ? node->GetFloatAttribute("realAlpha") : 1.0f;
    m_clipSelf = ReadBool(node, "optClipSelf", true);
    m_clipChildren = ReadBool(node, "optClipChildren", true);
    // After the rectangle and before the children exist, so reading lays nothing out.
    ReadAnchors(node);
    ReadChildren(node);
    ReleaseDrawingCache();
}

void Ctrl::ReadAnchors(SerializationNode* node)
{
    const AnchorNameMap& edges = MakeAnchorEdgeNameMap();
    for (size_t edge = 0; edge < m_anchors.size(); ++edge) {
        const auto found = node->GetAttributes().find(edges.at(static_cast<int>(edge)));
        m_anchors[edge] =
            found != node->GetAttributes().end() ? ParseAnchor(found->second.value) : AxisResizeInfo{0, -1.0f};
    }
}

void Ctrl::ReadChildren(SerializationNode* node)
{
    if (node->GetChildren().empty())
        return; // the children the control has stay
    RemoveAllChildren();
    for (const auto& element : node->GetChildren()) {
        VClass* cls = VClass::FindClass(element->GetType().c_str());
        if (element->HasAttribute("overloadClass")) {
            if (VClass* overload = VClass::FindClass(element->GetAttribute("overloadClass").c_str()))
                cls = overload;
        }
        if (ClassIsKindOf(cls, CtrlStyle::GetStaticClass())) {
            // Read, as skins have always had them here, and not used.
            if (VObjectRef<VObject> style = CreateObject(cls))
                style->Serialize(element.get(), VFoundation::kSerializeLoad);
        } else if (ClassIsKindOf(cls, Ctrl::GetStaticClass())) {
            VObjectRef<Ctrl> child = VObjectRef<Ctrl>::CastFrom(CreateObject(cls));
            if (!child)
                continue;
            child->Serialize(element.get(), VFoundation::kSerializeLoad);
            child->SetParent(this);
        }
    }
}

// --- Skin files ---

bool Ctrl::LoadSkinFile(const VString& path, bool restoreId, bool restoreName, bool restoreRect, bool createAsChildren)
{
    SString file = path;
    VFoundation::NormalizePathSeparators(file);
    // Image paths in the skin are relative to the skin's folder.
    const SString previousFolder = VImage::GetResourceDirectory();
    VImage::SetResourceDirectory(file.GetDirectory());
    SerializationNode root("root", "", 1);
    const int64_t size = VFoundation::GetFileSize(file);
    const bool loaded = size >= 0 && size <= kMaxSkinFileBytes && VFoundation::LoadXMLFile(file, &root);
    if (loaded) {
        BuildFromNode(&root, restoreId, restoreName, restoreRect, createAsChildren);
        RememberSkinOf(this, file);
    }
    VImage::SetResourceDirectory(previousFolder);
    return loaded;
}

void Ctrl::BuildFromNode(SerializationNode* node, bool restoreId, bool restoreName, bool restoreRect,
                         bool createAsChildren)
{
    // Through the tree operations, so that no focus, capture, hover or tooltip stays on a child
    // that goes.
    RemoveAllChildren();
    const TRect<int> bounds = m_bounds;
    const SString name = m_name;
    const int id = m_id;
    SerializeFromNode(node, createAsChildren);
    if (restoreId)
        SetId(id);
    if (restoreName)
        SetName(name.c_str());
    if (restoreRect)
        SetBounds(bounds);
}

namespace {

// Registers a style read from a skin, unless its parents are chained too deep for every later
// lookup to stay cheap; the refusal names the style.
void RegisterSkinStyle(const VObjectRef<CtrlStyle>& style)
{
    if (style->GetAncestryDepth(CtrlStyle::kMaxAncestryDepth) > CtrlStyle::kMaxAncestryDepth) {
        std::fprintf(stderr, "Skin: style \"%s\" refused: its parent styles are chained deeper than %zu levels\n",
                     style->GetName().c_str(), CtrlStyle::kMaxAncestryDepth);
        return;
    }
    NamedObject<CtrlStyle>::Register(style, kRegisterCopyValues);
}

} // namespace

void Ctrl::SerializeFromNode(SerializationNode* node, bool createAsChildren)
{
    for (const auto& element : node->GetChildren()) {
        const SString& type = element->GetType();
        VClass* cls = VClass::FindClass(type.c_str());
        if (!cls) {
            std::fprintf(stderr,
                         "Ctrl::SerializeFromNode Found class name %s in the node, but no matching VClass for that!\n",
                         type.c_str());
            continue;
        }
        if (ClassIsKindOf(cls, CtrlStyle::GetStaticClass())) {
            VObjectRef<CtrlStyle> style = VObjectRef<CtrlStyle>::CastFrom(CreateObject(cls));
            if (style) {
                style->Serialize(element.get(), VFoundation::kSerializeLoad);
                RegisterSkinStyle(style);
            }
        } else if (ClassIsKindOf(cls, VColour::GetStaticClass())) {
            // The values of Black, not its name: a colour without a name is never registered.
            VObjectRef<VColour> colour(new VColour(static_cast<const SColour&>(VColour::Black())));
            colour->Serialize(element.get(), VFoundation::kSerializeLoad);
            NamedObject<VColour>::Register(colour, kRegisterCopyValues);
        } else if (ClassIsKindOf(cls, VFont::GetStaticClass())) {
            VObjectRef<VFont> font(new VFont());
            font->Serialize(element.get(), VFoundation::kSerializeLoad);
            NamedObject<VFont>::Register(font, kRegisterCopyValues);
        } else if (ClassIsKindOf(cls, Ctrl::GetStaticClass())) {
            if (!createAsChildren) {
                Serialize(element.get(), VFoundation::kSerializeLoad);
                continue;
            }
            VObjectRef<Ctrl> child = VObjectRef<Ctrl>::CastFrom(CreateObject(cls));
            if (!child)
                continue;
            child->Serialize(element.get(), VFoundation::kSerializeLoad);
            child->SetParent(this);
        }
    }
}

} // namespace VCtrl
