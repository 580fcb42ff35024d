/*
 * Lays out and measures single lines of text in one shared Pango context, so that drawn and
 * measured widths agree. Whatever needs the context gets it through Current, which rebuilds it
 * when FontLibrary has a different font map. CreateLine makes a new layout for its caller, while
 * Measure reuses a scratch one. MeasureLine rounds up to whole units; ReadLineMetrics keeps the
 * fractions.
 */
#include "gui/graphics/text/PangoText.h"

#include "gui/graphics/text/FontLibrary.h"
#include "gui/graphics/text/VFont.h"

#include <cairo.h>
#include <glib.h>
#include <hb-ot.h>
#include <hb.h>
#include <pango/pangocairo.h>

#include <cmath>

using VFoundation::SString;

namespace VCtrl::PangoText {

namespace {

// Pango counts in 1,024ths of a unit: 12,288 gives 12.0.
double FromPango(int units) { return static_cast<double>(units) / PANGO_SCALE; }

// The process's text context and its scratch layout for measuring, both made for one font map.
struct SharedText {
    PangoFontMap* fontMap = nullptr; // our reference: a replaced map never comes back at this address
    PangoContext* context = nullptr;
    // Still holds the font and text of the last Measure, so each use must set both.
    PangoLayout* scratch = nullptr;
    // One pixel, needed only because pango_cairo_update_context wants a cairo_t. It does not
    // depend on the font map and is kept when that changes.
    cairo_surface_t* scratchSurface = nullptr;
    cairo_t* scratchCairo = nullptr;
};

SharedText& Shared()
{
    static auto* shared = new SharedText(); // outlives every static that may still measure text
    return *shared;
}

PangoLayout* NewSingleLineLayout(PangoContext* context)
{
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_single_paragraph_mode(layout, TRUE); // line breaks are glyphs, never new lines
    return layout;
}

// Layouts given out earlier hold their own reference to the old context and stay usable.
void MakeContextFor(SharedText& shared, PangoFontMap* fontMap)
{
    if (shared.scratch)
        g_object_unref(shared.scratch);
    if (shared.context)
        g_object_unref(shared.context);
    if (shared.fontMap)
        g_object_unref(shared.fontMap);
    if (!shared.scratchCairo) {
        shared.scratchSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        shared.scratchCairo = cairo_create(shared.scratchSurface);
    }
    shared.fontMap = PANGO_FONT_MAP(g_object_ref(fontMap));
    shared.context = pango_font_map_create_context(fontMap);
    // Unhinted metrics and fractional glyph positions: a line is as wide at scale 2 as at 1.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(shared.context, options);
    cairo_font_options_destroy(options);
    // Options set on the context win over those this call takes from the surface.
    pango_cairo_update_context(shared.scratchCairo, shared.context);
    pango_cairo_context_set_resolution(shared.context, FontLibrary::kResolution);
    // Pango rounds glyph positions to whole units unless told otherwise.
    pango_context_set_round_glyph_positions(shared.context, FALSE);
    shared.scratch = NewSingleLineLayout(shared.context);
}

SharedText& Current()
{
    SharedText& shared = Shared();
    PangoFontMap* fontMap = FontLibrary::GetFontMap();
    if (fontMap != shared.fontMap)
        MakeContextFor(shared, fontMap);
    return shared;
}

// The length is passed, so a zero byte inside the text makes it unusable too. An empty text is
// usable.
bool IsUsableText(const SString& text) { return g_utf8_validate(text.c_str(), text.Length(), nullptr); }

// How far the ink of the text reaches above the baseline.
double InkHeightAboveBaseline(const PangoFontDescription* description, const char* text)
{
    // A layout of its own leaves the shared scratch one untouched.
    PangoLayout* layout = NewSingleLineLayout(Current().context);
    pango_layout_set_font_description(layout, description);
    pango_layout_set_text(layout, text, -1);
    PangoRectangle ink;
    pango_layout_get_extents(layout, &ink, nullptr);
    // Both are measured down from the top of the layout: a baseline at 12,288 and ink from 3,072
    // give 9 units.
    const double height = FromPango(pango_layout_get_baseline(layout) - ink.y);
    g_object_unref(layout);
    return height;
}

// One OpenType metric in drawing units, or a negative value when the face does not give it.
double ReadOpenTypeMetric(hb_face_t* face, hb_ot_metrics_tag_t tag, double size)
{
    hb_font_t* unscaled = hb_font_create(face); // scaled to the face's units per em
    hb_position_t position = 0;
    // A metric stored as 0 counts as not given, so that the caller measures a glyph instead.
    const bool found = hb_ot_metrics_get_position(unscaled, tag, &position) && position > 0;
    hb_font_destroy(unscaled);
    const unsigned unitsPerEm = hb_face_get_upem(face);
    if (!found || unitsPerEm == 0)
        return -1.0;
    // With 1,000 units per em, a position of 500 at size 12 gives 6.
    return static_cast<double>(position) * size / unitsPerEm;
}

} // namespace

// Borrowed, and replaced once the font map changes, so ask again instead of keeping it.
PangoContext* GetContext() { return Current().context; }

// The caller releases the layout. It is null without a platform font or for unusable text, but not
// for an empty text.
PangoLayout* CreateLine(const SString& text, const VFont& font)
{
    const PangoFontDescription* description = font.GetPlatformFont();
    if (!description || !IsUsableText(text))
        return nullptr;
    PangoLayout* line = NewSingleLineLayout(Current().context);
    pango_layout_set_font_description(line, description);
    pango_layout_set_text(line, text.c_str(), static_cast<int>(text.Length()));
    return line;
}

TSize<int> MeasureLine(PangoLayout* line)
{
    if (pango_layout_get_character_count(line) == 0)
        return TSize<int>(); // Pango gives an empty line the height of the font
    PangoRectangle logical;
    pango_layout_get_extents(line, nullptr, &logical);
    // Rounded up so that the text fits its box: a width of 10,241 Pango units, just over 10, gives
    // 11.
    return TSize<int>(static_cast<int>(std::ceil(FromPango(logical.width))),
                      static_cast<int>(std::ceil(FromPango(logical.height))));
}

// Splits the line height at the baseline: a height of 14 with the baseline at 11 gives 11 and 3.
LineMetrics ReadLineMetrics(PangoLayout* line)
{
    PangoRectangle logical;
    pango_layout_get_extents(line, nullptr, &logical);
    const double baseline = FromPango(pango_layout_get_baseline(line));
    return LineMetrics{baseline, FromPango(logical.height) - baseline};
}

TSize<int> Measure(const SString& text, const VFont* font)
{
    if (!font || !font->GetPlatformFont() || !IsUsableText(text))
        return TSize<int>();
    PangoLayout* scratch = Current().scratch;
    pango_layout_set_font_description(scratch, font->GetPlatformFont());
    pango_layout_set_text(scratch, text.c_str(), static_cast<int>(text.Length()));
    return MeasureLine(scratch);
}

FontMetrics ReadFontMetrics(const VFont& font)
{
    const PangoFontDescription* description = font.GetPlatformFont();
    if (!description)
        return FontMetrics();
    SharedText& shared = Current();
    PangoFont* loaded = pango_font_map_load_font(shared.fontMap, shared.context, description);
    if (!loaded)
        return FontMetrics();
    // The size is read from the loaded font, since that is the face whose metrics are scaled.
    PangoFontDescription* loadedDescription = pango_font_describe_with_absolute_size(loaded);
    const double size = FromPango(pango_font_description_get_size(loadedDescription));
    pango_font_description_free(loadedDescription);
    hb_face_t* face = hb_font_get_face(pango_font_get_hb_font(loaded)); // both owned by the Pango font
    FontMetrics metrics;
    metrics.capHeight = ReadOpenTypeMetric(face, HB_OT_METRICS_TAG_CAP_HEIGHT, size);
    metrics.xHeight = ReadOpenTypeMetric(face, HB_OT_METRICS_TAG_X_HEIGHT, size);
    // Must come after both metrics are read, because the face goes with the font.
    g_object_unref(loaded);
    // Without a metric in the face, the ink of a flat-topped letter stands in for it.
    if (metrics.capHeight < 0)
        metrics.capHeight = InkHeightAboveBaseline(description, "H");
    if (metrics.xHeight < 0)
        metrics.xHeight = InkHeightAboveBaseline(description, "x");
    return metrics;
}

} // namespace VCtrl::PangoText
