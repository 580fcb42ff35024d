// The registered window back end services: plain pointers, set at start-up on the main thread.

#include "gui/core/backend/DragMapper.h"
#include "gui/core/backend/NativeRootView.h"
#include "gui/core/backend/PointerState.h"
#include "gui/core/backend/ScreenScaleProbe.h"

#include <optional>

namespace VCtrl {

namespace {
// None of these pointers is deleted here, so a registered object must stay alive until it is
// replaced or unregistered.
INativeRootViewFactory* g_rootViewFactory = nullptr;
IPointerState* g_pointerState = nullptr;
IDragMapperFactory* g_dragMapperFactory = nullptr;
IScreenScaleProbe* g_scaleProbe = nullptr;
// Empty means not asked yet, which keeps a stored false apart from no answer.
std::optional<bool> g_highResolution;
} // namespace

void SetNativeRootViewFactory(INativeRootViewFactory* factory) { g_rootViewFactory = factory; }

INativeRootViewFactory* GetNativeRootViewFactory() { return g_rootViewFactory; }

void SetPointerState(IPointerState* state) { g_pointerState = state; }

// The null test lets callers ask before a back end has registered.
int GetCurrentKeyModifiers() { return g_pointerState ? g_pointerState->GetKeyModifiers() : 0; }

TPoint<int> GetPointerScreenPosition() { return g_pointerState ? g_pointerState->GetScreenPosition() : TPoint<int>(); }

void SetDragMapperFactory(IDragMapperFactory* factory) { g_dragMapperFactory = factory; }

IDragMapperFactory* GetDragMapperFactory() { return g_dragMapperFactory; }

void SetScreenScaleProbe(IScreenScaleProbe* probe)
{
    g_scaleProbe = probe;
    g_highResolution.reset();
}

bool IsHighResolutionScreenPresent()
{
    // A missing probe also stores false. That answer does not outlast a later registration,
    // because SetScreenScaleProbe empties the stored value.
    if (!g_highResolution)
        g_highResolution = g_scaleProbe && g_scaleProbe->AnyScreenAboveScaleOne();
    return *g_highResolution;
}

} // namespace VCtrl
