/*
 * Builds a font-choosing popup from child controls and keeps one font object in step with them.
 * The constructor creates the children in a fixed order, since the later groups take their
 * position from the rectangle of an earlier one, then fills the family list and sets the starting
 * choice. A change of family, bold or size goes through ApplyAndAnnounce, which reads all three
 * controls back into the font, refreshes the preview and raises the action event. The sample
 * buttons lead only to UpdateSample and leave the font alone. SetSelectedFont works the other way,
 * from a given font to list and preview, without an event.
 */
#include "gui/special/pickers/CtrlFontPicker.h"

#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/labels/CtrlLabeller.h"
#include "gui/controls/tables/CtrlListBox.h"
#include "gui/controls/text/CtrlSearchBox.h"
#include "gui/controls/text/CtrlValueStepper.h"
#include "gui/controls/text/ValueBoxConvertors.h"
#include "gui/core/containers/CtrlButtonGroup.h"
#include "gui/core/renderers/CheckBoxButtonRenderer.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/text/VFont.h"

namespace VCtrl {

using VFoundation::SString;

V_IMPLEMENT_CREATABLE_CLASS(CtrlFontPicker, CtrlAnchorPanel)

namespace {

// Anchor modes.
constexpr int32_t kNone = 0;
constexpr int32_t kFixedNear = 1;
constexpr int32_t kFixedFar = 2;
constexpr int32_t kRelative = 5;

// The first two are values of the text alignment style. kCaptionsLeft belongs to another setting,
// the labeller's text position, and is not a third alignment.
constexpr int kLeftAligned = 0;
constexpr int kCentred = 1;
constexpr int kCaptionsLeft = 2;
constexpr int kStartSize = 12;
constexpr const char* kStartFamily = "Tahoma";
constexpr const char* kSearchBoxName = "FontSearch";

// A row's position in kSamples is also the id of its button and the index UpdateSample looks up,
// so a button's caption, text and alignment must stay together in one row.
struct Sample {
    const char* button;
    const char* text;
    int align;
};

constexpr Sample kSamples[] = {
    {"Alpha", "ABCDEFGHIJKLM\nNOPQRSTUVWXYZ\nabcdefghijklm\nnopqrstuvwxyz\n1234567890", kCentred},
    {"Lorem",
     "Lorem ipsum dolor sit amet, consectetur adipisicing elit, sed do eiusmod tempor incididunt ut labore et dolore "
     "magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris nisi ut aliquip ex ea commodo "
     "consequat. Duis aute irure dolor in reprehenderit in voluptate velit esse cillum dolore eu fugiat nulla "
     "pariatur. Excepteur sint occaecat cupidatat non proident, sunt in culpa qui officia deserunt mollit anim id est "
     "laborum.",
     kLeftAligned},
    {"Pangram",
     "The quick brown fox jumps over the lazy dog\n \n \nPack my box with five dozen liquor jugs\n \n \nCozy lummox "
     "gives smart squid who asks for job pen",
     kCentred},
};
constexpr int kSampleCount = static_cast<int>(sizeof kSamples / sizeof kSamples[0]);

VObjectRef<GraphicsRenderer> SharedCheckBoxRenderer()
{
    // The cast gives null when the shared instance is not a GraphicsRenderer, so the check box
    // would then be handed a null renderer.
    return VObjectRef<GraphicsRenderer>(
        dynamic_cast<GraphicsRenderer*>(VClass::GetSharedInstance(CheckBoxButtonRenderer::GetStaticClass())));
}

// A negative line, FindLine's answer for a family that is not in the list, is still passed on as
// the selection, but there is nothing to scroll to.
void SelectAndShow(CtrlListBox& list, int line)
{
    list.SetSelectedLine(line);
    if (line >= 0)
        list.ScrollToLine(line);
}

} // namespace

CtrlFontPicker::CtrlFontPicker(VObjectRef<CtrlStyle> style, VClass* cls)
    : CtrlAnchorPanel(std::move(style), ThisClassOr(cls))
{
    LoadSkin();
    SetStyleReal(CtrlStyle::kRealCornerRounding, 5.0f);
}

CtrlFontPicker::~CtrlFontPicker() = default;

const char* CtrlFontPicker::SampleText(int index)
{
    // The range check lets UpdateSample pass the group's value on unchecked: an index of -1 or 3
    // gives an empty text instead of a read outside the table.
    return index >= 0 && index < kSampleCount ? kSamples[index].text : "";
}

// The search box has no member of its own, so it is found by the name LoadSkin gives it among the
// children of m_content. Renaming it in one place only would break this.
Ctrl* CtrlFontPicker::GetSearchBox() const { return m_content->FindChildByName(kSearchBoxName, false); }

// --- Building ---

void CtrlFontPicker::LoadSkin()
{
    m_families = VFont::GetAvailableFontFamilies();

    m_content = CtrlLabeller::New();
    // The 10 by 10 size is only a start: ShowPopup gives the panel its real bounds.
    m_content->Setup(0, TRect<int>(0, 0, 10, 10), this, nullptr);
    m_content->SetStyleBool(CtrlStyle::kOptDrawBorder, false);
    m_content->SetTransient(true);

    VObjectRef<CtrlSearchBox> search = CtrlSearchBox::New();
    search->Setup(0, TRect<int>(10, 10, 240, 20), m_content.Get(), nullptr);
    search->SetName(kSearchBoxName);
    search->SetEventHandler(CtrlEvent::eCharacter, [this](const CtrlEvent& event) {
        // The event's value may convert to no string at all; the search then runs with an empty
        // text.
        VObjectRef<VString> text = event.GetValue().ToString();
        SearchFamily(text ? SString(*text) : SString());
    });

    // The order matters: BuildSamples reads the rectangle of the preview made by BuildLists, and
    // BuildOptions reads that of the sample group. The lines below need all the controls to exist.
    BuildLists();
    BuildSamples();
    BuildOptions();

    // The families go in unsorted and unfiltered, so that line i of the list is m_families[i].
    // SearchFamily uses its index into m_families directly as a line number and would select the
    // wrong family if the two differed.
    for (const SString& family : m_families)
        m_familyList->AddLine(family);
    SelectAndShow(*m_familyList, m_familyList->FindLine(kStartFamily));
    m_boldBox->SetValue(false);
    m_sizeStepper->SetValue(kStartSize);
    // Creates m_font from the starting values, so the preview has a font before the user touches
    // anything. No event is raised, as nobody has chosen yet.
    ApplyFont();
}

void CtrlFontPicker::BuildLists()
{
    m_familyList = CtrlListBox::Create();
    m_familyList->Setup(0, TRect<int>(10, 35, 240, 435), m_content.Get(), nullptr);
    m_familyList->SetTransient(true);
    m_familyList->SetSupportsSelection(true);
    m_familyList->SetShowsSelection(true);
    m_familyList->SetLineHeight(18);
    m_familyList->SetWrap(false, -1);
    m_familyList->SetDisplayName("Font Family");
    m_familyList->SetStyleEnum(CtrlStyle::kEnumTextHorizontalAlign, kLeftAligned);
    m_familyList->SetStyleReal(CtrlStyle::kRealTextOffset, 2.0f);
    m_familyList->SetEventHandler(CtrlEvent::eAction, [this](const CtrlEvent&) { ApplyAndAnnounce(); });

    // The preview starts 10 to the right of the list and takes three quarters of its height,
    // leaving the rest for the samples and options. With a list 435 high, 435 / 4 is 108 in whole
    // numbers, so the preview is 327 high.
    const TRect<int>& list = m_familyList->GetRect();
    m_preview = CtrlListBox::Create();
    m_preview->Setup(0, TRect<int>(list.Right() + 10, list.y, list.w, list.h - list.h / 4), m_content.Get(), nullptr);
    m_preview->SetTransient(true);
    m_preview->SetAutoHide(false);
    m_preview->SetAxisResizeInfo({AxisResizeInfo{kFixedNear, 0.0f}, AxisResizeInfo{kRelative, 0.5f},
                                  AxisResizeInfo{kRelative, 0.8f}, AxisResizeInfo{kRelative, 1.0f}});
}

void CtrlFontPicker::BuildSamples()
{
    const TRect<int>& preview = m_preview->GetRect();
    m_sampleGroup = CtrlButtonGroup::Create();
    m_sampleGroup->Setup(0, TRect<int>(preview.x, preview.Bottom() + 5, preview.w, 30), m_content.Get(), nullptr);
    m_sampleGroup->SetTransient(true);
    m_sampleGroup->SetLayout(2, 0, 0, 0, 0, false);
    m_sampleGroup->SetStyleColour(CtrlStyle::kColBorder, VColour::Transparent());
    m_sampleGroup->SetStyleColour(CtrlStyle::kColFill, VColour::Transparent());
    m_sampleGroup->SetAxisResizeInfo({AxisResizeInfo{kRelative, 0.81f}, AxisResizeInfo{kRelative, 0.5f},
                                      AxisResizeInfo{kNone, 0.0f}, AxisResizeInfo{kRelative, 1.0f}});
    // Another sample changes only what the preview shows, not the chosen font, so this handler
    // raises no action event, unlike those of the list, the bold box and the stepper.
    m_sampleGroup->SetEventHandler(CtrlEvent::eAction, [this](const CtrlEvent&) { UpdateSample(); });
    for (int i = 0; i < kSampleCount; ++i) {
        VObjectRef<CtrlButton> button = CtrlButton::Create();
        // The button's id is its row in kSamples.
        button->Setup(i, TRect<int>(0, 0, 50, 20), m_sampleGroup.Get(), nullptr);
        button->SetText(kSamples[i].button);
    }
    m_sampleGroup->SetValue(0);
}

void CtrlFontPicker::BuildOptions()
{
    const TRect<int>& samples = m_sampleGroup->GetRect();
    VObjectRef<CtrlLabeller> options = CtrlLabeller::New();
    options->Setup(0, TRect<int>(samples.x, samples.Bottom() + 20, samples.w, 50), m_content.Get(), nullptr);
    options->SetTextPosition(kCaptionsLeft);
    options->SetAxisResizeInfo({AxisResizeInfo{kFixedFar, 20.0f}, AxisResizeInfo{kRelative, 0.5f},
                                AxisResizeInfo{kFixedNear, 0.0f}, AxisResizeInfo{kRelative, 1.0f}});

    m_boldBox = CtrlButton::Create();
    m_boldBox->Setup(0, TRect<int>(50, 0, 20, 20), options.Get(), nullptr);
    m_boldBox->SetTransient(true);
    m_boldBox->SetRenderer(SharedCheckBoxRenderer());
    m_boldBox->SetDisplayName("Bold");
    // The box has to hold its state after the click, because ApplyFont reads it back later, also
    // when only the family or the size has changed.
    m_boldBox->SetMomentary(false);
    m_boldBox->SetStyleColour(CtrlStyle::kColAltFill, VColour::Transparent());
    m_boldBox->SetEventHandler(CtrlEvent::eAction, [this](const CtrlEvent&) { ApplyAndAnnounce(); });

    m_sizeStepper = CtrlValueStepper::Create();
    m_sizeStepper->Setup(0, TRect<int>(100, 0, 100, 20), options.Get(), nullptr);
    m_sizeStepper->SetTransient(true);
    m_sizeStepper->SetRange(5.0f, 50.0f, 1.0f);
    m_sizeStepper->SetDisplayName("Size");
    m_sizeStepper->SetConvertor(&CtrlValueBoxIntConvertor::Shared());
    m_sizeStepper->SetEventHandler(CtrlEvent::eAction, [this](const CtrlEvent&) { ApplyAndAnnounce(); });
}

// --- The font ---

void CtrlFontPicker::ApplyFont()
{
    // Rebuilds the font from the three controls together, whichever of them changed. The font
    // object is made once and then changed in place, which is why GetSelectedFont hands out
    // copies.
    if (!m_font)
        m_font = VFont::Create();
    // With no line selected the family name is empty; size and bold are applied all the same.
    const SString name = m_familyList->GetSelectedLine() >= 0 ? m_familyList->GetSelectedLineText() : SString();
    const int size = m_sizeStepper->GetIntValue();
    m_font->SetFont(name, size, m_boldBox->GetBoolValue());
    m_preview->SetStyleFont(CtrlStyle::kFont, m_font);
    // The line height follows the size with 5 to spare, so a size of 12 gives lines of 17.
    // SetSelectedFont uses the same rule; keep the two alike.
    m_preview->SetLineHeight(size + 5);
    UpdateSample();
    Invalidate();
}

void CtrlFontPicker::ApplyAndAnnounce()
{
    // The font is updated first, so a listener that calls GetSelectedFont during the event gets
    // the new one.
    ApplyFont();
    RaiseEvent(CtrlEvent::eAction);
}

void CtrlFontPicker::UpdateSample()
{
    const int index = m_sampleGroup->GetIntValue();
    // An index outside the table keeps the previous alignment, and SampleText then supplies an
    // empty text.
    if (index >= 0 && index < kSampleCount)
        m_preview->SetStyleEnum(CtrlStyle::kEnumTextHorizontalAlign, kSamples[index].align);
    m_preview->Clear();
    m_preview->AddLine(SampleText(index));
    m_preview->Invalidate();
}

VObjectRef<VFont> CtrlFontPicker::GetSelectedFont() const
{
    return m_font ? VObjectRef<VFont>(new VFont(*m_font)) : VFont::Create();
}

void CtrlFontPicker::SetSelectedFont(const VObjectRef<VFont>& font)
{
    if (!font)
        return;
    if (!m_font)
        m_font = VFont::Create();
    *m_font = *font;
    // ApplyFont is not used here: it would read family, size and bold from the controls and
    // overwrite the values just copied.
    m_preview->SetStyleFont(CtrlStyle::kFont, m_font);
    m_preview->SetLineHeight(m_font->GetSize() + 5);
    int line = m_familyList->FindLine(m_font->GetFontName());
    // A font may be listed under its PostScript name instead, so that is tried second. If neither
    // is found, line stays negative.
    if (line < 0)
        line = m_familyList->FindLine(m_font->GetPostScriptName());
    SelectAndShow(*m_familyList, line);
    UpdateSample();
    Invalidate();
}

void CtrlFontPicker::SearchFamily(const SString& text)
{
    // Takes the first match in list order and stops there. When no family begins with the text,
    // the selection and the font stay as they are.
    for (size_t i = 0; i < m_families.size(); ++i) {
        if (!m_families[i].StartsWith(text, true))
            continue;
        const int line = static_cast<int>(i);
        // While further typing still matches the selected family nothing has changed, so no event
        // is raised.
        if (line == m_familyList->GetSelectedLine())
            return;
        SelectAndShow(*m_familyList, line);
        ApplyAndAnnounce();
        return;
    }
}

// --- Popup ---

void CtrlFontPicker::ShowPopup(const TRect<int>& offsetRect, Ctrl* owner, int anchorPoint, int anchorEdge,
                               int anchorDimension)
{
    // The base call comes first because the content rectangle depends on the bounds the popup gets
    // from it.
    CtrlAnchorPanel::ShowPopup(offsetRect, owner, anchorPoint, anchorEdge, anchorDimension);
    m_content->SetBounds(GetContentRect(5));
}

} // namespace VCtrl
