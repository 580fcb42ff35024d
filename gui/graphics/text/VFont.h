#pragma once

#include "foundation/core/VObject.h"
#include "foundation/text/SString.h"
#include "gui/graphics/NamedObject.h"
#include "gui/graphics/text/PangoText.h"

#include <cstdint>
#include <optional>
#include <vector>

typedef struct _PangoFontDescription PangoFontDescription;

namespace VCtrl {

// The framework's font: a name, a size in points (drawing units, at 72 dpi) and a bold flag,
// with the platform font (a Pango font description) made from them at once. Fonts are shared
// by reference; a named font can be registered, so that skins and styles find it by name
// ("FixedFont"). Not copyable through Clone. GUI thread only.
class VFont : public VFoundation::VObject, public NamedObject<VFont> {
    V_DECLARE_CLASS(VFont)

    // The sizes a font is kept within, whatever asks for it (a skin, a picker, a program): far
    // beyond any screen, and small enough that Pango's units (a size times 1,024) stay within an
    // int. No size (zero or less) is the default size.
    static constexpr int kMaxSize = 1000;
    static constexpr int kDefaultSize = 12;
    static int KeepSizeInRange(int size);

    // "Tahoma" 12, regular.
    explicit VFont(VFoundation::VClass* cls = nullptr);
    VFont(const VFoundation::SString& name, int size, bool bold, VFoundation::VClass* cls = nullptr);
    // Copies name, size and bold and makes a platform font of its own; the registered name is
    // not copied.
    VFont(const VFont& other);
    VFont& operator=(const VFont& other);
    ~VFont() override;

    // A new regular font (the style defaults use it).
    static VFoundation::VObjectRef<VFont> MakeFont(const char* name, int size);

    // Makes the platform font from the face known by the name, at the size kept within range
    // (KeepSizeInRange). An unknown name is no error:
    // the configuration's substitute is used. False when the name cannot be a font name (not
    // UTF-8: no platform font then) or when bold was asked for and the family has no bold face
    // (the regular font is kept).
    bool SetFont(const VFoundation::SString& name, int size, bool bold);
    void ReleasePlatformFont();

    // The PostScript name of the installed face known by that name, or the name itself when no
    // face is known by it.
    static VFoundation::SString GetPostScriptName(const VFoundation::SString& name);
    // The installed font families, sorted by bytes (for the font picker).
    static std::vector<VFoundation::SString> GetAvailableFontFamilies();

    // Skin form: the node's name is the registered name; "fontName", "fontSize" (or "vSize",
    // which wins) and "weight" ("bold"). A form without a name or a positive size leaves the
    // font as it was; a larger size than kMaxSize is read as kMaxSize.
    void Serialize(VFoundation::SerializationNode* node, int direction) override;

    const VFoundation::SString& GetFontName() const { return m_fontName; }
    const VFoundation::SString& GetPostScriptName() const { return m_postScriptName; }
    int GetSize() const { return m_size; }
    bool IsBold() const { return m_bold; }
    // Faces from registered font files would set these; no such files are registered, so both
    // stay false and text is always drawn smoothed.
    bool IsFromFontFile() const { return m_fromFontFile; }
    bool IsUnsmoothed() const { return m_unsmoothed; }
    // The platform font (borrowed), or null when SetFont could make none.
    const PangoFontDescription* GetPlatformFont() const { return m_platformFont; }

    // The face's x-height and cap height in drawing units (0 without platform font), read once
    // per SetFont.
    double GetXHeight() const;
    double GetCapHeight() const;
    // Changes with every SetFont and is never the same for two fonts, so what was made from a
    // font can tell whether the font is still as it was.
    uint64_t GetRevision() const { return m_revision; }

private:
    VFoundation::SString m_fontName = "Tahoma";
    VFoundation::SString m_postScriptName;
    int m_size = kDefaultSize;
    bool m_bold = false;
    bool m_fromFontFile = false;
    bool m_unsmoothed = false;
    PangoFontDescription* m_platformFont = nullptr;
    uint64_t m_revision = 0;
    mutable std::optional<FontMetrics> m_metrics;
};

} // namespace VCtrl
