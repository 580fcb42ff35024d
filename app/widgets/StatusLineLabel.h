#pragma once

#include "foundation/text/SString.h"
#include "gui/controls/labels/CtrlLabel.h"
#include "gui/graphics/text/TextFitting.h"

// A row's status line: a label whose line, too wide for it, keeps its ending whole where that
// ending is what the user can do (SetKeptEnding). The names in what comes before it are shortened
// first (the folder they lie below drawn ever shorter, down to "..."), then what comes before it
// loses its end. A line without such an ending, or one whose ending alone is too wide, is
// shortened as the label's style says.
class StatusLineLabel : public VCtrl::CtrlLabel {
    V_DECLARE_CLASS(StatusLineLabel)

    explicit StatusLineLabel(VFoundation::VClass* cls = nullptr);

    // What a line ending in `ending` keeps whole, and the folder whose paths below it are the
    // names shortened first; an empty ending keeps nothing.
    void SetKeptEnding(const VFoundation::SString& ending, const VFoundation::SString& folder);

    VFoundation::SString ShortenText(const VFoundation::SString& text, VCtrl::GraphicsContext& gc,
                                     float maxWidth) const override;

    // The line as the label draws it at `maxWidth` with `ending` kept whole; empty where even the
    // ending with the line's first character is too wide.
    static VFoundation::SString FitKeepingTheEnding(const VFoundation::SString& text,
                                                    const VFoundation::SString& ending,
                                                    const VFoundation::SString& folder, float maxWidth,
                                                    const VCtrl::TextWidthMeasure& measure);

private:
    VFoundation::SString m_keptEnding;
    VFoundation::SString m_shortenedFolder;
};
