// CtrlStyle: the skin form. A style element is named by the style's class, carries the style's
// name, "parentStyle0", "parentStyle1", ..., one attribute per written value and one child
// element per written font or object.

#include "foundation/serialization/SerializationNode.h"
#include "gui/core/styles/CtrlStyle.h"
#include "gui/graphics/GeometryText.h"
#include "gui/graphics/images/VImage.h"
#include "gui/graphics/text/VFont.h"

namespace VCtrl {

using VFoundation::SerializationNode;
using VFoundation::SString;
using VFoundation::VString;
using Type = CtrlStyleAttribute::eType;

namespace {

// Reals are written with 16 significant digits: 0.7f as 0.699999988079071.
constexpr int kRealPrecision = 16;

SString ParentAttributeName(size_t position) { return SString().Format("parentStyle%zu", position); }

// The image's path, relative to the resource folder when it lies below it.
SString ImagePathText(const VImage& image)
{
    SString path = image.GetPath();
    SString folder = VImage::GetResourceDirectory();
    if (folder.IsEmpty())
        return path;
    if (!folder.EndsWith("/"))
        folder += "/";
    if (path.StartsWith(folder))
        path = path.Mid(folder.Length(), path.Length() - folder.Length());
    return path;
}

// A font that the named-font registry holds under its name.
bool IsRegisteredFont(const VFont& font) { return font.HasName() && NamedObject<VFont>::Find(font.GetName()) == &font; }

void WriteFont(SerializationNode* node, const char* name, VFont* font)
{
    if (!font)
        return;
    if (IsRegisteredFont(*font)) {
        // By name: written as a child, the font would rename the child after itself and so
        // never be found again under the attribute's name.
        node->SetAttribute(name, font->GetName());
        return;
    }
    if (SerializationNode* child = node->SaveChildObject(name, font))
        child->SetName(name); // a named but unregistered font keeps its values under the attribute
}

VObjectRef<VFont> ReadFont(SerializationNode* node, const char* name)
{
    if (node->HasAttribute(name)) {
        // The registered font of that name; nothing for an unknown name (the child is not read).
        return VObjectRef<VFont>(NamedObject<VFont>::Find(node->GetAttribute(name)));
    }
    if (node->GetChildren().empty())
        return nullptr; // no font element to read: a font made only to be dropped costs a font lookup
    VObjectRef<VFont> font = VFont::Create();
    if (font && node->LoadChildObject(name, font))
        return font;
    return nullptr;
}

} // namespace

void CtrlStyle::Serialize(SerializationNode* node, int direction)
{
    if (VFoundation::IsSaving(direction)) {
        if (HasName())
            node->SetName(GetName());
        WriteToNode(node);
        return;
    }
    SetName(node->GetName());
    ReadFromNode(node);
}

void CtrlStyle::WriteToNode(SerializationNode* node)
{
    int first = 0;
    int end = 0;
    GetAttributeRange(first, end);
    for (size_t i = 0; i < m_parents.size(); ++i) {
        if (m_parents[i])
            node->SetAttribute(ParentAttributeName(i), m_parents[i]->GetName());
    }
    for (size_t i = 0; i < m_attributes.size() && static_cast<int>(i) < end; ++i) {
        const CtrlStyleAttribute* value = m_attributes[i].get();
        if (!value)
            continue;
        const unsigned index = static_cast<unsigned>(i);
        int type = Type::kInt;
        CtrlStyleAttribute fallback;
        const char* name = GetAttributeInfo(index, &type, &fallback);
        if (!name || *value == fallback)
            continue;
        // Written in the form of the table's type, whatever type the value was stored with.
        switch (type) {
        case Type::kInt: node->SetIntAttribute(name, value->GetInt()); break;
        case Type::kReal: node->SetFloatAttribute(name, kRealPrecision, value->GetReal()); break;
        case Type::kBool: node->SetBoolAttribute(name, value->GetBool()); break;
        case Type::kRect: node->SetAttribute(name, FormatRect(value->GetRect())); break;
        case Type::kPoint: node->SetAttribute(name, FormatPoint(value->GetPoint())); break;
        case Type::kColour: node->SetAttribute(name, value->GetColour().ToString()); break;
        case Type::kImage:
            if (value->GetImage())
                node->SetAttribute(name, ImagePathText(*value->GetImage()));
            break;
        case Type::kFont: WriteFont(node, name, value->GetFont()); break;
        case Type::kObject: node->SaveChildObject(name, value->GetObject()); break;
        case Type::kEnum: {
            uint8_t number = value->GetEnum();
            VString text;
            ConvertEnumValue(index, number, text, kToText, kConvert);
            node->SetAttribute(name, text);
            break;
        }
        default: break;
        }
    }
}

void CtrlStyle::ReadFromNode(SerializationNode* node)
{
    int first = 0;
    int end = 0;
    GetAttributeRange(first, end);
    m_attributes.clear();
    m_parents.clear();
    for (size_t n = 0; node->HasAttribute(ParentAttributeName(n)); ++n)
        m_parents.push_back(FindStyleByName(node->GetAttribute(ParentAttributeName(n))));
    if (m_parents.empty() && GetName() != "ApplicationStyle")
        m_parents.push_back(FindStyleByName("ApplicationStyle"));
    for (int i = 0; i < end; ++i) {
        const unsigned index = static_cast<unsigned>(i);
        int type = Type::kInt;
        const char* name = GetAttributeInfo(index, &type, nullptr);
        if (!name)
            continue;
        // Fonts and objects may come as children; every other type is an attribute.
        if (type == Type::kFont) {
            if (VObjectRef<VFont> font = ReadFont(node, name))
                SetFont(index, font);
            continue;
        }
        if (type == Type::kObject) {
            VObjectRef<VObject> object;
            if (node->LoadChildObjectOfClass(name, object, VObject::GetStaticClass()) && object)
                SetObject(index, object);
            continue;
        }
        if (!node->HasAttribute(name))
            continue; // unset here: found in the parents
        const SString& text = node->GetAttribute(name);
        switch (type) {
        case Type::kInt: SetInt(index, node->GetIntAttribute(name)); break;
        case Type::kReal: SetReal(index, node->GetFloatAttribute(name)); break;
        case Type::kBool: SetBool(index, text == "true"); break;
        case Type::kRect: {
            TRect<int> rect;
            ParseRect(rect, text);
            SetRect(index, rect);
            break;
        }
        case Type::kPoint: {
            TPoint<int> point;
            ParsePoint(point, text);
            SetPoint(index, point);
            break;
        }
        case Type::kColour: SetColour(index, SColour(text)); break;
        case Type::kImage:
            if (VObjectRef<VImage> image = VImage::Load(text))
                SetImage(index, image);
            break;
        case Type::kEnum: {
            uint8_t number = 0; // a name not in the list reads as 0
            VString enumText(text);
            ConvertEnumValue(index, number, enumText, kToValue, kConvert);
            SetEnum(index, number);
            break;
        }
        default: break;
        }
    }
}

} // namespace VCtrl
