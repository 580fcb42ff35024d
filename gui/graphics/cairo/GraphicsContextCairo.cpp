// The Cairo context: live-context list, drawing bracket, state, clips, layers, images and the
// copying of paths. Shapes, gradients, paths and shadow passes: GraphicsContextCairoShapes.cpp.

#include "gui/graphics/cairo/GraphicsContextCairo.h"

#include "gui/graphics/cairo/CairoShapes.h"
#include "gui/graphics/images/VImage.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace VCtrl {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kWholeScaleTolerance = 1e-6f;

// Every context that exists, in creation order. Images walk it when they let go of a picture.
std::vector<GraphicsContextCairo*>& LiveContexts()
{
    static auto* contexts = new std::vector<GraphicsContextCairo*>(); // outlives every static image
    return *contexts;
}

// Paints the picture copy over (0, 0, width, height) of the current space. A scaled picture
// keeps its edge colours up to its edges instead of fading into transparency.
void PaintLayer(cairo_t* cr, cairo_surface_t* layer, int width, int height, double alpha)
{
    // The clip and source set here are left in place, so callers wrap the call in cairo_save and
    // cairo_restore. Without the clip, the extended edge colours would flood everything around the
    // picture.
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_clip(cr);
    cairo_set_source_surface(cr, layer, 0, 0);
    // The extend mode belongs to the source pattern just created, so it has to be set after the
    // source.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cr, alpha);
}

double Clamped01(float alpha) { return std::clamp(static_cast<double>(alpha), 0.0, 1.0); }

} // namespace

GraphicsContextCairo::GraphicsContextCairo() { LiveContexts().push_back(this); }

GraphicsContextCairo::~GraphicsContextCairo()
{
    // The context leaves the list first, so that an image letting go of its picture no longer
    // reaches it.
    auto& contexts = LiveContexts();
    contexts.erase(std::remove(contexts.begin(), contexts.end(), this), contexts.end());
    // Two references end per entry: the one to this context's copy and the one taken on the
    // image's picture.
    for (auto& [picture, layer] : m_imageLayers) {
        cairo_surface_destroy(layer);
        cairo_surface_destroy(picture);
    }
    m_imageLayers.clear();
    // Closes a drawing still in progress, so the target gets its state back even when the context
    // is destroyed early.
    EndDraw();
}

void GraphicsContextCairo::ReleaseImageInLiveContexts(VImage* image)
{
    const std::vector<GraphicsContextCairo*> contexts = LiveContexts(); // a context may go meanwhile
    for (GraphicsContextCairo* context : contexts)
        context->ReleaseImage(image);
}

// --- Drawing bracket and state ---

void GraphicsContextCairo::BeginDraw(cairo_t* target, const TSize<int>& size, float scale)
{
    SetSize(size);
    // The size is recorded even when nothing begins. A second begin during a drawing is ignored,
    // and the first target stays current.
    if (!target || cairo_status(target) != CAIRO_STATUS_SUCCESS || m_cr)
        return;
    m_cr = cairo_reference(target);
    cairo_save(m_cr); // the target's own state comes back at EndDraw
    // The path is not part of what cairo_save stores, so one left over on the target has to be
    // cleared explicitly.
    cairo_new_path(m_cr);
    cairo_set_source_rgba(m_cr, 0, 0, 0, 1);
    cairo_set_line_width(m_cr, 1);
    cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_DEFAULT);
    // The base starts at scale 1 and the real scale follows through SetScale, which passes it to
    // both the base and Cairo's matrix. That needs m_cr to be set already.
    GraphicsContext::BeginDraw(target, size, 1.0f);
    SetScale(scale);
}

void GraphicsContextCairo::EndDraw()
{
    if (m_cr) {
        // Closing runs from the innermost outwards, since Cairo requires groups and saves to nest.
        // With a state opened and then a layer, the layer is popped first and the state restored
        // after it. An unfinished layer is thrown away without being painted.
        while (!m_opened.empty()) {
            if (m_opened.back() == Opened::Layer)
                cairo_pattern_destroy(cairo_pop_group(m_cr));
            else
                cairo_restore(m_cr);
            m_opened.pop_back();
        }
        // Matches the cairo_save in BeginDraw, so it has to come after everything opened since
        // then is closed.
        cairo_restore(m_cr);
        cairo_destroy(m_cr);
        m_cr = nullptr;
    }
    GraphicsContext::EndDraw();
}

void GraphicsContextCairo::SetScale(float scale)
{
    GraphicsContext::SetScale(scale);
    if (m_cr)
        cairo_scale(m_cr, scale, scale);
}

bool GraphicsContextCairo::SaveState()
{
    if (!m_cr)
        return false;
    cairo_save(m_cr);
    m_opened.push_back(Opened::State);
    return true;
}

bool GraphicsContextCairo::RestoreState()
{
    // Only the innermost entry may be closed. A cairo_restore inside an open layer would have no
    // matching save and would put the Cairo context into a lasting error state.
    if (!m_cr || m_opened.empty() || m_opened.back() != Opened::State)
        return false;
    cairo_restore(m_cr);
    m_opened.pop_back();
    return true;
}

void GraphicsContextCairo::BeginTransparencyLayer(float alpha)
{
    if (!m_cr)
        return;
    // Drawing now goes to a temporary group; the opacity is applied at the end, from the alpha
    // given to EndTransparencyLayer.
    cairo_push_group(m_cr);
    m_opened.push_back(Opened::Layer);
}

void GraphicsContextCairo::EndTransparencyLayer(float alpha)
{
    if (!m_cr || m_opened.empty() || m_opened.back() != Opened::Layer)
        return;
    // The group is painted as one picture, so overlapping shapes within it do not show through
    // each other as they would if each were drawn with the alpha.
    cairo_pop_group_to_source(m_cr);
    cairo_paint_with_alpha(m_cr, Clamped01(alpha));
    m_opened.pop_back();
}

bool GraphicsContextCairo::ClipRect(const TRect<float>& rect)
{
    if (!m_cr)
        return false;
    if (rect.w == 0.0f || rect.h == 0.0f)
        return true;
    TRect<float> clip = Placed(rect);
    const float scale = GetScale();
    // At scale 1.5 the rectangle (10, 10, 20, 20) becomes (9, 9, 22, 22); at scale 2 it stays as
    // it is.
    if (std::fabs(scale - std::floor(scale)) >= kWholeScaleTolerance)
        clip = TRect<float>(clip.x - 1, clip.y - 1, clip.w + 2, clip.h + 2);
    // cairo_clip uses the whole current path, so leftovers would widen the clip.
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, clip.x, clip.y, clip.w, clip.h);
    cairo_clip(m_cr);
    return true;
}

bool GraphicsContextCairo::ClipPath(const PathRef& path)
{
    const std::shared_ptr<GraphicsContextPath> held = path.lock();
    if (!m_cr || !held)
        return false;
    const TPoint<int>& origin = GetOrigin();
    cairo_new_path(m_cr);
    // The save is there only for the translation. Cairo's path survives the restore, but a clip
    // would not, so cairo_clip has to follow the restore.
    cairo_save(m_cr);
    cairo_translate(m_cr, origin.x, origin.y);
    CairoShapes::AddPath(m_cr, *held); // the path is taken in user space as it is added
    cairo_restore(m_cr);
    cairo_clip(m_cr);
    return true;
}

void GraphicsContextCairo::Rotate(const TPoint<float>& centre, float degrees)
{
    if (!m_cr)
        return;
    const TPoint<float> pivot = Placed(centre);
    // Cairo applies the last transformation to points first: the pivot moves to the origin, the
    // turn happens, and the pivot moves back. With y pointing down, 90 degrees about (10, 10)
    // takes (20, 10) to (10, 20). The rotation stays until an enclosing state is restored.
    cairo_translate(m_cr, pivot.x, pivot.y);
    cairo_rotate(m_cr, degrees * kPi / 180.0f);
    cairo_translate(m_cr, -pivot.x, -pivot.y);
}

// --- Images ---

cairo_surface_t* GraphicsContextCairo::FindOrCreateImageLayer(VImage* image)
{
    cairo_surface_t* picture = image ? image->GetPlatformImage() : nullptr;
    if (!picture)
        return nullptr;
    // Copies are keyed by picture, not by VImage, so an image that has been given another picture
    // gets a new copy.
    const auto found = m_imageLayers.find(picture);
    if (found != m_imageLayers.end())
        return found->second;
    // A copy made for the target (on a window's surface it lives where the window draws).
    const int width = image->GetWidth();
    const int height = image->GetHeight();
    cairo_surface_t* layer =
        cairo_surface_create_similar(cairo_get_target(m_cr), CAIRO_CONTENT_COLOR_ALPHA, width, height);
    // Cairo reports failure through an error surface, not null, and that too must be destroyed.
    // Nothing is stored, so the next draw tries again.
    if (cairo_surface_status(layer) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(layer);
        return nullptr;
    }
    cairo_t* copy = cairo_create(layer);
    // Replaces the pixels, alpha included, instead of blending them.
    cairo_set_operator(copy, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(copy, picture, 0, 0);
    cairo_paint(copy);
    cairo_destroy(copy);
    // The reference on the picture keeps it alive while it is a key; otherwise a new picture could
    // be given the same address and find the old copy.
    m_imageLayers.emplace(cairo_surface_reference(picture), layer);
    return layer;
}

void GraphicsContextCairo::DrawImage(VImage* image, const TRect<float>& source, const TRect<float>& destination,
                                     float alpha)
{
    if (!m_cr || !image || destination.w <= 0 || destination.h <= 0 || source.w <= 0 || source.h <= 0)
        return;
    cairo_surface_t* layer = FindOrCreateImageLayer(image);
    if (!layer)
        return;
    const float imageWidth = static_cast<float>(image->GetWidth());
    const float imageHeight = static_cast<float>(image->GetHeight());
    // The size is rounded up, so a destination 20.3 wide covers 21 units.
    const TRect<float> clip(destination.x + GetOrigin().x, destination.y + GetOrigin().y,
                            std::max(0.0f, std::ceil(destination.w)), std::max(0.0f, std::ceil(destination.h)));
    // The whole picture is scaled so that the source part covers the destination; the clip cuts
    // away the rest.
    TRect<float> target = clip;
    // For a 100 by 50 picture, source (50, 0, 50, 50) and clip (0, 0, 25, 25), both factors are
    // 0.5 and the target is (-25, 0, 50, 25): the right half fills the clip.
    if (source.w != imageWidth || source.h != imageHeight) {
        const float sx = clip.w / source.w;
        const float sy = clip.h / source.h;
        target = TRect<float>(clip.x - source.x * sx, clip.y - source.y * sy, imageWidth * sx, imageHeight * sy);
    }
    cairo_save(m_cr);
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, clip.x, clip.y, clip.w, clip.h);
    cairo_clip(m_cr);
    cairo_translate(m_cr, target.x, target.y);
    // From here one unit is one picture pixel, which is the space PaintLayer expects.
    cairo_scale(m_cr, target.w / imageWidth, target.h / imageHeight);
    PaintLayer(m_cr, layer, image->GetWidth(), image->GetHeight(), Clamped01(alpha));
    cairo_restore(m_cr);
}

void GraphicsContextCairo::DrawImage(VImage* image, const TRect<float>& destination, const GraphicsTransform& transform,
                                     float alpha)
{
    if (!m_cr || !image || destination.w <= 0 || destination.h <= 0)
        return;
    cairo_surface_t* layer = FindOrCreateImageLayer(image);
    if (!layer)
        return;
    // The transform's centres are in the caller's own coordinates, like the destination.
    const cairo_matrix_t matrix = CairoShapes::ToCairoMatrix(transform.GetMatrix());
    cairo_save(m_cr);
    cairo_new_path(m_cr);
    // Read from the last step back: the picture is scaled to the destination's size, moved to its
    // position, transformed, and only then shifted by the origin. Adding the origin earlier would
    // move the destination away from the transform's centres.
    cairo_translate(m_cr, GetOrigin().x, GetOrigin().y);
    cairo_transform(m_cr, &matrix);
    cairo_translate(m_cr, destination.x, destination.y);
    cairo_scale(m_cr, destination.w / static_cast<float>(image->GetWidth()),
                destination.h / static_cast<float>(image->GetHeight()));
    PaintLayer(m_cr, layer, image->GetWidth(), image->GetHeight(), Clamped01(alpha));
    cairo_restore(m_cr);
}

void GraphicsContextCairo::ReleaseImage(VImage* image)
{
    cairo_surface_t* picture = image ? image->GetPlatformImage() : nullptr;
    // A null picture is treated like one without a copy. The image must still have its old picture
    // here, since that is the key.
    const auto found = picture ? m_imageLayers.find(picture) : m_imageLayers.end();
    if (found == m_imageLayers.end())
        return;
    // Both surfaces are released before the erase, which makes the iterator invalid.
    cairo_surface_destroy(found->second);
    cairo_surface_destroy(found->first);
    m_imageLayers.erase(found);
}

// --- Paths ---

PathRef GraphicsContextCairo::CreateTransformedPath(const PathRef& source, const GraphicsTransform& transform)
{
    // Holding the source keeps it alive while its commands are transformed into a path of their
    // own.
    const std::shared_ptr<GraphicsContextPath> held = source.lock();
    if (!held)
        return PathRef();
    return AdoptPath(std::make_shared<GraphicsContextPath>(held->GetTransformedCommands(transform.GetMatrix())));
}

// --- Placement ---

TRect<float> GraphicsContextCairo::Placed(const TRect<float>& rect) const
{
    // Only the position shifts; width and height stay the same.
    return TRect<float>(rect.x + GetOrigin().x, rect.y + GetOrigin().y, rect.w, rect.h);
}

TPoint<float> GraphicsContextCairo::Placed(const TPoint<float>& point) const
{
    return TPoint<float>(point.x + GetOrigin().x, point.y + GetOrigin().y);
}

PointList GraphicsContextCairo::Placed(const PointList& points) const
{
    PointList placed;
    placed.reserve(points.size());
    for (const TPoint<float>& point : points)
        placed.push_back(Placed(point));
    return placed;
}

} // namespace VCtrl
