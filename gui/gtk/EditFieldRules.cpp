/*
 * Computes an edit field's frame and colour text, and keeps its undo history as whole texts with
 * an index to the current one.
 */
#include "gui/gtk/EditFieldRules.h"

#include "foundation/text/SString.h"

namespace VCtrl {

TRect<int> PlaceEditField(const TRect<int>& rect, double scale)
{
    TRect<int> frame = rect;
    if (frame.h < kMinimumEditFieldHeight) {
        // Half the missing height goes above: y 10 with height 16 becomes y 7 with height 22.
        frame.y -= (kMinimumEditFieldHeight - frame.h) / 2;
        frame.h = kMinimumEditFieldHeight;
    }
    const auto scaled = [scale](int value) { return static_cast<int>(static_cast<float>(value * scale)); };
    return TRect<int>(scaled(frame.x), scaled(frame.y), scaled(frame.w), scaled(frame.h));
}

std::string CssRgba(const SColour& colour)
{
    return VFoundation::FormatString("rgba(%d,%d,%d,%.3f)", colour.GetRed(), colour.GetGreen(), colour.GetBlue(),
                                     colour.GetAlpha() / 255.0)
        .Str();
}

void EditUndoStack::Reset(const std::string& text)
{
    m_texts.assign(1, text);
    m_current = 0;
}

void EditUndoStack::Record(const std::string& text)
{
    // Recording the text that Undo just returned changes nothing, so the redo steps survive it.
    if (!m_texts.empty() && m_texts[m_current] == text)
        return;
    m_texts.resize(m_texts.empty() ? 0 : m_current + 1);
    m_texts.push_back(text);
    // Past 100 texts the oldest goes, which shifts the rest, so the index is taken from the size
    // afterwards.
    if (m_texts.size() > kMaxSteps)
        m_texts.erase(m_texts.begin());
    m_current = m_texts.size() - 1;
}

std::optional<std::string> EditUndoStack::Undo()
{
    if (m_texts.empty() || m_current == 0)
        return std::nullopt;
    return m_texts[--m_current];
}

std::optional<std::string> EditUndoStack::Redo()
{
    if (m_current + 1 >= m_texts.size())
        return std::nullopt;
    return m_texts[++m_current];
}

} // namespace VCtrl
