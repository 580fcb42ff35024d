/*
 * Shortens a status line in stages so that a chosen ending stays whole. SetKeptEnding stores the
 * ending and a folder, and ShortenText reads both each time it fits a line. The fitting is a
 * static function that gets text widths through a callback, so it needs neither a label nor a
 * graphics context. Lines it cannot handle go to the base label's shortening.
 */
#include "app/widgets/StatusLineLabel.h"

#include "gui/core/styles/CtrlStyle.h"
#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/graphics/text/VFont.h"

#include <string>
#include <string_view>

using VCtrl::TextWidthMeasure;
using VFoundation::SString;

namespace {

// Where what comes before the kept ending lost its end.
constexpr const char* kCut = "... ";

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    // The search resumes after the inserted text, so a replacement that contains the searched text
    // is not replaced again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

V_IMPLEMENT_CREATABLE_CLASS(StatusLineLabel, VCtrl::CtrlLabel)

StatusLineLabel::StatusLineLabel(VFoundation::VClass* cls) : CtrlLabel(nullptr, ThisClassOr(cls)) {}

void StatusLineLabel::SetKeptEnding(const SString& ending, const SString& folder)
{
    if (ending == m_keptEnding && folder == m_shortenedFolder)
        return;
    // The same text may now be shortened differently, so a drawing made for the old pair cannot be
    // reused.
    ReleaseDrawingCache();
    m_keptEnding = ending;
    m_shortenedFolder = folder;
    Invalidate();
}

SString StatusLineLabel::ShortenText(const SString& text, VCtrl::GraphicsContext& gc, float maxWidth) const
{
    const std::string& line = text.Str();
    const std::string& ending = m_keptEnding.Str();
    // A line that is nothing but the ending also goes to the base class, as there is nothing
    // before it to give up.
    if (ending.empty() || line.size() <= ending.size() || !line.ends_with(ending))
        return CtrlLabel::ShortenText(text, gc, maxWidth);
    if (maxWidth < 0.0f)
        maxWidth = static_cast<float>(GetWidth());
    VFoundation::VObjectRef<VCtrl::VFont> font = GetStyleFont(VCtrl::CtrlStyle::kFont);
    const SString fitted =
        FitKeepingTheEnding(text, m_keptEnding, m_shortenedFolder, maxWidth, [&gc, &font](const SString& candidate) {
            return gc.MeasureString(candidate, font.Get()).w;
        });
    return fitted.IsEmpty() ? CtrlLabel::ShortenText(text, gc, maxWidth) : fitted;
}

SString StatusLineLabel::FitKeepingTheEnding(const SString& text, const SString& ending, const SString& folder,
                                             float maxWidth, const TextWidthMeasure& measure)
{
    const auto fits = [&](const std::string& line) { return static_cast<float>(measure(SString(line))) <= maxWidth; };
    if (fits(text.Str()))
        return text;
    const std::string& kept = ending.Str();
    // Relies on text ending in ending, which ShortenText has checked before the call.
    std::string before = text.Str().substr(0, text.Length() - ending.Length());
    // The names first: what lies below the folder is told by its last names, and the whole of each
    // is in the words the user was told, and in the question the play button asks.
    const std::string below = folder.Str() + "/";
    // The slash in the search keeps a folder "/opt/packs" from matching inside "/opt/packs2/a".
    if (!folder.IsEmpty() && before.find(below) != std::string::npos) {
        const auto naming = [&](const SString& shownFolder) {
            return Replaced(before, below, shownFolder.Str() + "/");
        };
        // Each candidate is measured inside the whole line, since the folder may occur several
        // times: shown as "...", it turns every "/opt/packs/a" into ".../a".
        const SString shownFolder = VCtrl::FitText(folder, maxWidth, VCtrl::kShortenMiddle, [&](const SString& shown) {
            return measure(SString(naming(shown) + kept));
        });
        // Kept even when the line is still too wide, so the next stage cuts the already shortened
        // names.
        before = naming(shownFolder);
        if (fits(before + kept))
            return SString(before + kept);
    }
    // Then what comes before the ending loses its end, at a word's end: what stands where, and
    // whose, comes first.
    std::string start = VCtrl::FitText(SString(before), maxWidth, VCtrl::kShortenEnd, [&](const SString& shown) {
                            return measure(SString(shown.Str() + kCut + kept));
                        }).Str();
    // If "Could not remove" was cut to "Could not rem", the next character is "o", so the start
    // goes back to "Could not". A cut that falls just before a space stays, as does one inside the
    // first word.
    const bool midWord = start.size() < before.size() && before[start.size()] != ' ';
    if (const size_t space = start.rfind(' '); midWord && space != std::string::npos && space > 0)
        start.erase(space);
    // Keeps punctuation from standing before the dots: "Files left, " gives "Files left... ".
    while (!start.empty() && std::string_view(" ,:;.").find(start.back()) != std::string_view::npos)
        start.pop_back();
    const std::string line = start + kCut + kept;
    return fits(line) ? SString(line) : SString();
}
