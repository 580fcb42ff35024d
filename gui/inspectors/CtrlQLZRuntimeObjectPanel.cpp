/*
 * Shows the registered classes with their instance counts and memory in a table that can be sorted
 * and filtered, and exports the tracked root's cached images as PNG files. The search box, the
 * toggle buttons and the sort callback only record their state and set m_refreshNow; OnTimer does
 * the refresh. Refresh first totals the memory of all classes, then collects, sorts and writes the
 * rows. While the snapshot button is down, only classes whose counts differ from m_snapshot are
 * listed. The export runs directly from its button and gathers its failures into one alert.
 */
#include "gui/inspectors/CtrlQLZRuntimeObjectPanel.h"

#include <algorithm>
#include <cerrno>
#include <set>
#include <system_error>

#include "foundation/files/ConfinedFolder.h"
#include "foundation/files/VFileSystem.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/labels/CtrlLabel.h"
#include "gui/controls/tables/CtrlTableColumn.h"
#include "gui/controls/tables/CtrlTableHeaderCell.h"
#include "gui/controls/tables/CtrlTableView.h"
#include "gui/controls/tables/CtrlTableViewPanel.h"
#include "gui/controls/text/CtrlSearchBox.h"
#include "gui/core/CtrlRoot.h"
#include "gui/graphics/images/VImage.h"
#include "gui/gtk/FileDialog.h"
#include "gui/inspectors/InspectorAnchors.h"

namespace VCtrl {

using VFoundation::SString;
using Entry = CtrlQLZRuntimeObjectPanel::Entry;

V_IMPLEMENT_CREATABLE_CLASS(CtrlQLZRuntimeObjectPanel, CtrlPanel)

namespace {

using namespace InspectorAnchors;
constexpr int kLeftAligned = 0;
constexpr int kCentred = 1;
constexpr int kToolTop = 5;
constexpr int kToolHeight = 20;
constexpr int kToolGap = 10;

// An empty result means that no folder was chosen; ExportCache then stops without an alert.
SString ChooseExportFolder()
{
    VString path;
    if (!FileDialog::ChooseDirectory("Choose a directory to export to...",
                                     VString(VFoundation::GetDocumentsDirectory().c_str()), "Choose export dir", path,
                                     true))
        return SString();
    return SString(path.c_str());
}

// Why a file was not written, in words for the alert.
SString ReasonText(int error)
{
    // The errors with wording of their own concern something already standing where the file
    // should go; any other number gets the system's message for it.
    if (error == ELOOP)
        return "a link is in its place";
    if (error == EISDIR)
        return "a folder is in its place";
    if (error == EEXIST)
        return "something other than a file is in its place";
    return SString(std::generic_category().message(error).c_str());
}

// Compares plain ASCII ranges, so the answer does not depend on the locale. Path separators fail,
// and so does each byte of a multi-byte UTF-8 character.
bool IsSafeFileCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
}

} // namespace

// The alert and the folder chooser are held as callables, and ExportCache reaches the user only
// through them.
CtrlQLZRuntimeObjectPanel::CtrlQLZRuntimeObjectPanel(VObjectRef<CtrlStyle> style, VClass* cls)
    : CtrlPanel(std::move(style), ThisClassOr(cls)),
      CAutoTimerCallback(1),
      m_alert([](const SString& message) { ShowAlert(message); }),
      m_chooseFolder(&ChooseExportFolder)
{
    m_table = CtrlTableView::Create();
    m_table->SetTransient(true);
    m_table->SetMultiRowSelection(false);
    m_table->SetAllowRowSelection(true);
    m_table->SetMultiColumnSelection(false);
    m_table->SetAllowColumnSelection(false);
    m_table->Setup(0, TRect<int>(0, 10, 245, 400), this, nullptr);
    m_table->SetSortDelegate(this);
    m_table->SetAxisResizeInfo(Make(kFixedNear, 30, kFixedNear, 0, kFixedNear, 0, kFixedNear, 0));
    AddColumns();
    // The sort column and the indicator are set separately and must name the same column, or the
    // header would show another order than the rows have. Both need the columns that AddColumns
    // has just made.
    m_sortColumn = m_nameColumn;
    m_table->SetSortIndicator(kNameOrder, m_nameColumn);
    AddToolRow();
}

CtrlQLZRuntimeObjectPanel::~CtrlQLZRuntimeObjectPanel()
{
    m_exportButton.Reset();
    m_hideZeroButton.Reset();
    m_appMemLabel.Reset();
    m_sortColumn.Reset();
    m_snapButton.Reset();
    m_searchBox.Reset();
    for (auto* column : {&m_percentColumn, &m_memoryColumn, &m_maxColumn, &m_existingColumn, &m_createdColumn,
                         &m_sizeColumn, &m_nameColumn})
        column->Reset();
    m_table.Reset();
}

// This order is repeated in the column arrays of FitRows and Refresh and in the texts of RowTexts;
// a new column has to be added at the same place in each.
void CtrlQLZRuntimeObjectPanel::AddColumns()
{
    auto add = [this](const char* title, int width) {
        VObjectRef<CtrlTableColumn> column = m_table->AddColumn(title, width, 0, -1);
        column->SetTransient(true);
        return column;
    };
    m_nameColumn = add("Name", 300);
    m_createdColumn = add("Created", 80);
    m_existingColumn = add("Existing", 80);
    m_maxColumn = add("Max", 80);
    m_sizeColumn = add("Size", 100);
    m_memoryColumn = add("Memory", 100);
    m_percentColumn = add("% of Mem", 100);
}

void CtrlQLZRuntimeObjectPanel::AddToolRow()
{
    m_searchBox = CtrlSearchBox::Create();
    m_searchBox->SetTransient(true);
    m_searchBox->Setup(0, TRect<int>(0, kToolTop, 120, kToolHeight), this, nullptr);
    m_searchBox->SetAxisResizeInfo(Make(kFixedNear, 5, kFixedFar, 125, kNone, 0, kFixedNear, 5));
    // Filters while the user types, taking the text from the event; the action handler below takes
    // it from the box itself.
    m_searchBox->SetEventHandler(CtrlEvent::eCharacter, [this](const CtrlEvent& event) {
        event.GetValue().ToText(m_filterText);
        m_refreshNow = true;
    });
    m_searchBox->SetEventHandler(CtrlEvent::eAction, [this](const CtrlEvent&) {
        m_refreshNow = true;
        m_filterText = SString(m_searchBox->GetText());
    });

    auto add = [this](const char* text, int x, int width) {
        VObjectRef<CtrlButton> button = CtrlButton::Create();
        button->SetTransient(true);
        button->SetText(text);
        button->SetMomentary(false);
        button->Setup(0, TRect<int>(x, kToolTop, width, kToolHeight), this, nullptr);
        return button;
    };
    // Each control of this row is placed from the right edge of the one before it, so they have to
    // be created from left to right.
    m_snapButton = add("Snap!", 5, 50);
    m_snapButton->SetEventHandler(CtrlEvent::eAction, [this](const CtrlEvent&) {
        // The button stays down when pressed: going down takes the snapshot, coming up drops it,
        // so the next press starts from new counts.
        if (m_snapButton->GetBoolValue())
            TakeSnapshot();
        else
            m_snapshot.clear();
        m_refreshNow = true;
    });
    m_hideZeroButton = add("Hide 0!", m_snapButton->GetRect().Right() + kToolGap, 50);
    m_hideZeroButton->SetValue(true);
    m_hideZeroButton->SetEventHandler(CtrlEvent::eAction, [this](const CtrlEvent&) { m_refreshNow = true; });
    m_exportButton = add("Export cache", m_hideZeroButton->GetRect().Right() + kToolGap, 100);
    // Overrides the toggle behaviour that the helper gives each button, since exporting has no
    // state to keep.
    m_exportButton->SetMomentary(true);
    m_exportButton->SetEventHandler(CtrlEvent::eAction, [this](const CtrlEvent&) { ExportCache(); });

    m_appMemLabel = CtrlLabel::Create();
    m_appMemLabel->SetTransient(true);
    m_appMemLabel->SetText("App mem: ");
    m_appMemLabel->Setup(0, TRect<int>(m_exportButton->GetRect().Right() + kToolGap, kToolTop, 100, kToolHeight), this,
                         nullptr);
}

// --- Sorting ---

int CtrlQLZRuntimeObjectPanel::GetColumnSortOrder(VObjectRef<CtrlTableColumn> column)
{
    return column == m_nameColumn ? kNameOrder : 0;
}

// Only records the choice; the rows are sorted at the next timer call that finds the panel
// visible.
void CtrlQLZRuntimeObjectPanel::SortByColumn(int order, VObjectRef<CtrlTableColumn> column)
{
    m_sortOrder = order;
    m_sortColumn = std::move(column);
    m_refreshNow = true;
}

// --- Refreshing ---

void CtrlQLZRuntimeObjectPanel::OnTimer()
{
    // While hidden, nothing is counted or cleared, so a requested refresh waits and is served by
    // the first tick after the panel is visible again.
    if (!IsVisibleInHierarchy())
        return;
    // A requested refresh skips the count. Otherwise the tick is counted first: if kRefreshTicks
    // were 10, nine quiet ticks would return here and the tenth would refresh.
    if (!m_refreshNow && ++m_ticksSinceRefresh < kRefreshTicks)
        return;
    Refresh();
    Invalidate();
    // Reset after either kind of refresh, so a full interval follows a requested one too.
    m_ticksSinceRefresh = 0;
    m_refreshNow = false;
}

// Memory is the number of living instances times the instance size of the class; what the
// instances allocate besides is not included.
Entry CtrlQLZRuntimeObjectPanel::ReadEntry(VClass* cls)
{
    Entry entry;
    entry.cls = cls;
    entry.created = cls->GetCreatedCount();
    entry.existing = cls->GetExistingCount();
    entry.maximum = cls->GetMaxSimultaneous();
    // Widened before multiplying: 50,000 instances of 100,000 bytes make 5,000,000,000, more than
    // 32 bits hold.
    entry.memory = static_cast<int64_t>(entry.existing) * static_cast<int64_t>(cls->GetInstanceSize());
    return entry;
}

// emplace leaves an existing entry alone, so the first reading of a class stands until the
// snapshot is cleared.
void CtrlQLZRuntimeObjectPanel::TakeSnapshot()
{
    for (int i = 0; i < VClass::GetClassCount(); ++i)
        if (VClass* cls = VClass::GetClassAt(i))
            m_snapshot.emplace(cls, ReadEntry(cls));
}

// A class has to pass the zero test, the snapshot test and the name filter in turn. The rows come
// out in registration order, which the stable sort later keeps for ties.
std::vector<Entry> CtrlQLZRuntimeObjectPanel::CollectEntries() const
{
    const bool hideZero = m_hideZeroButton->GetBoolValue();
    const bool snap = m_snapButton->GetBoolValue();
    std::vector<Entry> entries;
    for (int i = 0; i < VClass::GetClassCount(); ++i) {
        VClass* cls = VClass::GetClassAt(i);
        if (!cls)
            continue;
        const Entry entry = ReadEntry(cls);
        // Goes by instances ever created, not by those alive: a class with 5 created and 0
        // existing still shows.
        if (hideZero && entry.created < 1)
            continue;
        if (snap) {
            // A class that is not in the snapshot is left out, as is one whose three counts are
            // unchanged. If 10 created and 4 existing became 11 and 4, one instance has come and
            // gone, and the class is listed.
            auto taken = m_snapshot.find(cls);
            if (taken == m_snapshot.end() ||
                (taken->second.created == entry.created && taken->second.existing == entry.existing &&
                 taken->second.maximum == entry.maximum))
                continue;
        }
        // An empty filter lets everything through; otherwise the filter may stand anywhere in the
        // class name, in any letter case.
        if (!m_filterText.IsEmpty() && SString(cls->GetName()).FindNoCase(m_filterText) < 0)
            continue;
        entries.push_back(entry);
    }
    return entries;
}

void CtrlQLZRuntimeObjectPanel::SortEntries(std::vector<Entry>& entries) const
{
    const CtrlTableColumn* column = m_sortColumn.Get();
    // Without a total each share reads "-", so there is nothing to order by and the rows stay as
    // collected.
    if (column == m_percentColumn.Get() && m_appMemory == 0)
        return;
    // The share can be sorted by plain memory because all rows are divided by the same total.
    auto key = [this, column](const Entry& e) -> int64_t {
        if (column == m_sizeColumn.Get())
            return static_cast<int64_t>(e.cls->GetInstanceSize());
        if (column == m_createdColumn.Get())
            return e.created;
        if (column == m_existingColumn.Get())
            return e.existing;
        if (column == m_maxColumn.Get())
            return e.maximum;
        return e.memory; // the memory column and its share
    };
    // A missing sort column falls back to the name, so key is not asked about a null column.
    const bool byName = column == m_nameColumn.Get() || !column;
    auto less = [&](const Entry& a, const Entry& b) {
        return byName ? SString(a.cls->GetName()) < SString(b.cls->GetName()) : key(a) < key(b);
    };
    // The larger-first order swaps the arguments instead of negating the result. A negated test
    // would be true for equal entries, which the sort algorithm does not allow; swapping also
    // leaves ties in their collected order.
    if (m_sortOrder == kLargerFirst)
        std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) { return less(b, a); });
    else
        std::stable_sort(entries.begin(), entries.end(), less);
}

// One text for each column, in the order of AddColumns; Refresh pairs them by index.
std::vector<SString> CtrlQLZRuntimeObjectPanel::RowTexts(const Entry& entry, int64_t appMemory)
{
    SString percent = "-";
    // A zero total keeps the "-" and avoids the division. With 256 of 1024 bytes the quotient is
    // 0.25 and the text "25.00000"; the width of 3 has no effect, since five decimals already make
    // the text longer.
    if (appMemory != 0)
        percent = VFoundation::FormatString(
            "%03.5f", static_cast<double>(static_cast<float>(entry.memory) / static_cast<float>(appMemory) * 100.0f));
    return {SString(entry.cls->GetName()),
            VFoundation::FormatString("%d", entry.created),
            VFoundation::FormatString("%d", entry.existing),
            VFoundation::FormatString("%d", entry.maximum),
            VFoundation::FormatByteSize(static_cast<uint64_t>(entry.cls->GetInstanceSize())),
            VFoundation::FormatByteSize(static_cast<uint64_t>(entry.memory)),
            percent};
}

// Brings each column to the same number of cells, adding and removing at the end, so existing
// cells are reused and only their texts change.
void CtrlQLZRuntimeObjectPanel::FitRows(int count)
{
    CtrlTableColumn* columns[] = {m_nameColumn.Get(), m_createdColumn.Get(), m_existingColumn.Get(), m_maxColumn.Get(),
                                  m_sizeColumn.Get(), m_memoryColumn.Get(),  m_percentColumn.Get()};
    for (CtrlTableColumn* column : columns) {
        // The lock spans all additions and removals of a column and has to be lifted again before
        // the next one.
        column->SetChildPositionsLocked(true);
        while (column->GetCellCount() > count)
            column->RemoveChild(column->GetChildAt(column->GetCellCount() - 1));
        while (column->GetCellCount() < count) {
            VObjectRef<CtrlCell> cell = column->AddTextCell(SString());
            cell->SetTransient(true);
            cell->SetStyleEnum(CtrlStyle::kEnumTextHorizontalAlign,
                               column == m_nameColumn.Get() ? kLeftAligned : kCentred);
        }
        column->SetChildPositionsLocked(false);
    }
    m_table->SetWheelStepToRowHeight();
}

// The total covers all classes, including those hidden by the filter, so a row's share does not
// change with what is shown. It must be computed before the sort and the row texts, which both use
// it.
void CtrlQLZRuntimeObjectPanel::Refresh()
{
    m_appMemory = 0;
    for (int i = 0; i < VClass::GetClassCount(); ++i)
        if (VClass* cls = VClass::GetClassAt(i))
            m_appMemory += ReadEntry(cls).memory;
    m_appMemLabel->SetText(
        VString(("App mem: " + VFoundation::FormatByteSize(static_cast<uint64_t>(m_appMemory))).c_str()));

    std::vector<Entry> entries = CollectEntries();
    SortEntries(entries);
    // Rows are fitted first, so the loop below finds a cell for each text.
    FitRows(static_cast<int>(entries.size()));
    CtrlTableColumn* columns[] = {m_nameColumn.Get(), m_createdColumn.Get(), m_existingColumn.Get(), m_maxColumn.Get(),
                                  m_sizeColumn.Get(), m_memoryColumn.Get(),  m_percentColumn.Get()};
    for (size_t row = 0; row < entries.size(); ++row) {
        const std::vector<SString> texts = RowTexts(entries[row], m_appMemory);
        for (size_t c = 0; c < std::size(columns); ++c)
            if (VObjectRef<CtrlCell> cell = columns[c]->GetCell(static_cast<unsigned>(row)))
                cell->SetText(texts[c]);
    }
}

// --- Exporting the drawing cache ---

std::vector<SString> CtrlQLZRuntimeObjectPanel::MakeExportNames(const std::vector<SString>& names)
{
    // Returns one name for each input, in the same order, since ExportCache pairs images and files
    // by index. "a/b", "a_b" and an empty name become "a_b.png", "a_b-2.png" and "image.png".
    std::vector<SString> result;
    std::set<std::string> used;
    for (const SString& name : names) {
        std::string safe;
        for (const char* c = name.c_str(); *c; ++c)
            safe += IsSafeFileCharacter(*c) ? *c : '_';
        // An empty name or one made only of dots gets "image" in front, so ".." becomes "image..",
        // and with the extension "image...png".
        if (safe.empty() || safe.find_first_not_of('.') == std::string::npos)
            safe = "image" + safe;
        std::string unique = safe;
        // insert reports whether the name was new, and a suffixed name is recorded as well. So
        // "x", "x" and "x-2" give "x", "x-2" and "x-2-2".
        for (int n = 2; !used.insert(unique).second; ++n)
            unique = safe + "-" + std::to_string(n);
        result.push_back(SString((unique + ".png").c_str()));
    }
    return result;
}

void CtrlQLZRuntimeObjectPanel::ExportCache()
{
    if (!m_trackedRoot) {
        m_alert(kNoRootAlert);
        return;
    }
    // The vector holds references of its own, so an image that leaves the cache while the folder
    // is being chosen still exists when it is written.
    const std::vector<VObjectRef<VImage>> images = m_trackedRoot->GetAllCachedImages();
    if (images.empty()) {
        m_alert(kNothingCachedAlert);
        return;
    }
    const SString folder = m_chooseFolder();
    if (folder.IsEmpty())
        return;
    // An empty entry still gets a name, which keeps the indexes of names, files and images equal.
    std::vector<SString> names;
    for (const auto& image : images)
        names.push_back(image ? image->GetPath() : SString());
    const std::vector<SString> files = MakeExportNames(names);
    // The chosen folder is taken as it stands; what lies in it is not trusted.
    VFoundation::ConfinedFolder target;
    // errno is read straight after the failed call, before other calls can change it; 0 stands for
    // an opened folder.
    const int folderError = target.Open(folder, SString(), false) ? 0 : errno;
    std::vector<ExportFailure> failures;
    std::string png;
    // One failure does not stop the rest. If the folder could not be opened, each image is
    // reported with that same reason and nothing is encoded.
    for (size_t i = 0; i < images.size(); ++i) {
        if (folderError)
            failures.push_back({files[i], ReasonText(folderError)});
        else if (!VImage::EncodePng(images[i].Get(), png))
            failures.push_back({files[i], "it has no picture"});
        else if (!target.WriteFile(files[i], png.data(), png.size()))
            failures.push_back({files[i], ReasonText(errno)});
    }
    // A complete export ends without a message.
    if (!failures.empty())
        m_alert(ExportFailureText(folder, images.size(), failures));
}

// Keeps the alert short however many files failed: if kListedFailures were 5, eight failures would
// give five lines and then "and 3 more."
SString CtrlQLZRuntimeObjectPanel::ExportFailureText(const SString& folder, size_t count,
                                                     const std::vector<ExportFailure>& failures)
{
    SString text = VFoundation::FormatString("%zu of %zu cached drawings were not written to %s:", failures.size(),
                                             count, folder.c_str());
    for (size_t i = 0; i < failures.size() && i < kListedFailures; ++i)
        text += "\n" + failures[i].file + ": " + failures[i].reason;
    if (failures.size() > kListedFailures)
        text += VFoundation::FormatString("\nand %zu more.", failures.size() - kListedFailures);
    return text;
}

} // namespace VCtrl
