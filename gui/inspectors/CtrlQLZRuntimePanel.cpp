/*
 * Puts a strip of tab buttons above a tab panel and fills the panel with a single page, the class
 * table. The constructor does all the building: the strip comes first because the panel takes it
 * as its tab bar, and the page is added before the layout is refreshed. Callers get the page back
 * through a search by class.
 */
#include "gui/inspectors/CtrlQLZRuntimePanel.h"

#include "gui/core/containers/CtrlButtonGroup.h"
#include "gui/core/panels/CtrlTabPanel.h"
#include "gui/inspectors/CtrlQLZRuntimeObjectPanel.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlQLZRuntimePanel, CtrlPanel)

namespace {

constexpr int32_t kFixedNear = 1;

} // namespace

CtrlQLZRuntimePanel::CtrlQLZRuntimePanel(VObjectRef<CtrlStyle> style, VClass* cls)
    : CtrlPanel(std::move(style), ThisClassOr(cls))
{
    m_tabButtons = CtrlButtonGroup::Create();
    m_tabButtons->SetName("QLZRuntimeTabButtonGroup");
    m_tabButtons->SetTransient(true);
    m_tabButtons->Setup(0, TRect<int>(0, 0, 245, 30), this, nullptr);
    m_tabButtons->SetLayout(3, 3, 3, 3, 0, false);
    m_tabButtons->SetUseChildID(true);

    m_tabPanel = CtrlTabPanel::Create();
    m_tabPanel->SetTransient(true);
    m_tabPanel->Setup(0, TRect<int>(0, 30, 245, 400), this, nullptr);
    // The 30 repeats the strip's height and the panel's top in Setup; change the three together.
    m_tabPanel->SetAxisResizeInfo({AxisResizeInfo{kFixedNear, 30.0f}, AxisResizeInfo{kFixedNear, 0.0f},
                                   AxisResizeInfo{kFixedNear, 0.0f}, AxisResizeInfo{kFixedNear, 0.0f}});
    m_tabPanel->SetTabBar(m_tabButtons);

    VObjectRef<CtrlQLZRuntimeObjectPanel> objects = CtrlQLZRuntimeObjectPanel::Create();
    objects->SetTransient(true);
    objects->SetAnchorStretch(3);
    objects->SetName("Objects");
    m_tabPanel->AddPage(objects.Get());
    m_tabPanel->RefreshLayout();
}

CtrlQLZRuntimePanel::~CtrlQLZRuntimePanel()
{
    m_tabButtons.Reset();
    m_tabPanel.Reset();
}

CtrlQLZRuntimeObjectPanel* CtrlQLZRuntimePanel::GetObjectPanel() const
{
    // The first page of the table's class wins, and null means none was found; the class test is
    // what makes the cast valid.
    for (int i = 0; i < m_tabPanel->GetPageCount(); ++i)
        if (Ctrl* page = m_tabPanel->GetPage(i); page && page->IsKindOf(CtrlQLZRuntimeObjectPanel::GetStaticClass()))
            return static_cast<CtrlQLZRuntimeObjectPanel*>(page);
    return nullptr;
}

} // namespace VCtrl
