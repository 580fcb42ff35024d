#pragma once

namespace VCtrl {

// Asks the window back end whether a screen shows more than one pixel per point.
class IScreenScaleProbe {
public:
    virtual ~IScreenScaleProbe() = default;
    virtual bool AnyScreenAboveScaleOne() = 0;
};

// Registers the probe (borrowed; null unregisters it) and forgets an earlier answer, so that the
// next question asks the new probe.
void SetScreenScaleProbe(IScreenScaleProbe* probe);
// Whether a high-resolution screen is present: asked of the probe once, at the first call, and
// kept from then on (screens attached later are not looked at). Without a probe no screen
// counts as high-resolution.
bool IsHighResolutionScreenPresent();

} // namespace VCtrl
