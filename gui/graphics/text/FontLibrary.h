#pragma once

#include "foundation/text/SString.h"

#include <vector>

typedef struct _FcConfig FcConfig;
typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoFontDescription PangoFontDescription;

namespace VCtrl {

// The process's fonts: one fontconfig configuration, made the process's current one, and one
// Pango font map over it at 72 dpi, so that a 12-point font is 12 drawing units high. The
// application's own rules (the "Tahoma" and "Menlo" aliases of its resources) are added to the
// configuration in memory: nothing is written into the user's home. GUI thread only.
class FontLibrary {
public:
    static constexpr double kResolution = 72.0;

    // Builds a new configuration from baseFile (empty: the system's own configuration) plus the
    // rules of every extra file, makes it current and puts a new font map over it. When a file
    // cannot be read, false is returned and the configuration in use stays. Fonts made before
    // keep their descriptions: those name families, not configurations.
    static bool Configure(const VFoundation::SString& baseFile, const std::vector<VFoundation::SString>& extraFiles);

    // The configuration and the font map in use (borrowed). Without Configure, the process's
    // current configuration is used as it is.
    static FcConfig* GetConfig();
    static PangoFontMap* GetFontMap();

    // Drops the font map and the configuration (framework shut-down); the next use starts over.
    static void Release();

    // The PostScript name of the installed face known by that name: a PostScript name, a full
    // name ("DejaVu Sans Bold") or a family name, aliases included ("Tahoma"), whose regular face
    // is taken. Empty when no installed face is known by the name.
    static VFoundation::SString FindPostScriptName(const VFoundation::SString& name);

    // A new description of the face with that PostScript name at size drawing units (a name no
    // face has is taken as a family name, so that the configuration's substitute is used). With
    // bold, the bold face of the same family is asked for; when the family has none, the regular
    // description is returned and boldFound is false. Null when the name is not UTF-8. The size
    // is one VFont has kept within its range: Pango counts it in 1,024ths, in an int.
    static PangoFontDescription* Describe(const VFoundation::SString& postScriptName, int size, bool bold,
                                          bool& boldFound);

    // The family names of the font map, sorted by bytes (upper-case initials first).
    static std::vector<VFoundation::SString> ListFamilies();
};

} // namespace VCtrl
