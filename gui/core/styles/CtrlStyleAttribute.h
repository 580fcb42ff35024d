#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "foundation/core/VObject.h"
#include "gui/graphics/Geometry.h"
#include "gui/graphics/SColour.h"

namespace VCtrl {

class VFont;
class VImage;

// One tagged value of a style. A setter stores its type code and its own field and leaves the
// other fields alone; a getter answers its own field whatever the type is, so a value read
// under another type than it was stored with gives that field's zero or fallback.
class CtrlStyleAttribute {
public:
    // Type codes; the names of attributes of each type start with the prefix in the comment.
    enum eType : int32_t {
        kInt = 0,    // "int"
        kReal = 1,   // "real"
        kBool = 2,   // "opt"
        kRect = 3,   // none of the framework's attributes
        kPoint = 4,  // "pnt"
        kColour = 5, // "col"
        kImage = 6,  // "img"
        kFont = 7,   // the base attribute "font"
        kObject = 8, // none of the framework's attributes
        kEnum = 9,   // "enum"
    };

    // The type a code names (as GetAttributeInfo and GetType report it); none for a code that
    // names no type.
    static std::optional<eType> TypeOfCode(int32_t code);

    CtrlStyleAttribute();
    CtrlStyleAttribute(const CtrlStyleAttribute&) = delete;
    CtrlStyleAttribute& operator=(const CtrlStyleAttribute&) = delete;
    virtual ~CtrlStyleAttribute();

    void SetInt(int value);
    // Keeps the low 8 bits.
    void SetEnum(int value);
    void SetBool(bool value);
    void SetReal(float value);
    void SetRect(const TRect<int>& value);
    void SetPoint(const TPoint<int>& value);
    void SetColour(const SColour& value);
    void SetImage(VFoundation::VObjectRef<VImage> value);
    void SetFont(VFoundation::VObjectRef<VFont> value);
    void SetObject(VFoundation::VObjectRef<VFoundation::VObject> value);

    int32_t GetType() const { return m_type; }
    int GetInt() const { return m_int; }
    uint8_t GetEnum() const { return m_enum; }
    bool GetBool() const { return m_bool; }
    float GetReal() const { return m_real; }
    // The stored rect, point or colour, or the shared fallback when none was ever stored:
    // (-1, -1, -1, -1), (-1, -1) and (0, 0, 0, 0).
    const TRect<int>& GetRect() const;
    const TPoint<int>& GetPoint() const;
    const SColour& GetColour() const;
    const VFoundation::VObjectRef<VImage>& GetImage() const { return m_image; }
    const VFoundation::VObjectRef<VFont>& GetFont() const { return m_font; }
    const VFoundation::VObjectRef<VFoundation::VObject>& GetObject() const { return m_object; }

    // Equal types and values. Rects, points and colours count as equal only when neither has
    // storage (or both share it): two attributes holding equal colours are different, so a set
    // colour is always written to skins. Images, fonts and objects compare by identity.
    bool operator==(const CtrlStyleAttribute& other) const;
    bool operator!=(const CtrlStyleAttribute& other) const { return !(*this == other); }

private:
    int32_t m_type = kInt;
    int32_t m_int = 0;
    uint8_t m_enum = 0;
    bool m_bool = false;
    float m_real = 0.0f;
    std::unique_ptr<TRect<int>> m_rect;
    std::unique_ptr<TPoint<int>> m_point;
    std::unique_ptr<SColour> m_colour;
    VFoundation::VObjectRef<VImage> m_image;
    VFoundation::VObjectRef<VFont> m_font;
    VFoundation::VObjectRef<VFoundation::VObject> m_object;
};

} // namespace VCtrl
