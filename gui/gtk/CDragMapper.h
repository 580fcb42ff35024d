#pragma once

#include "foundation/core/VObject.h"
#include "foundation/core/VObjectArrayTmpl.h"
#include "foundation/jobs/IVJobDelegate.h"
#include "foundation/text/SString.h"
#include "foundation/text/VString.h"
#include "foundation/threads/VThread.h"
#include "gui/core/backend/DragMapper.h"
#include "gui/core/backend/DragSource.h"
#include "gui/core/timer/GuiJobListener.h"
#include "gui/graphics/Geometry.h"
#include "gui/gtk/DragMappers.h"

#include <functional>
#include <vector>

namespace VCtrl {

class Ctrl;
class CtrlRoot;
class VMouseCursor;

// Carries drags across one root's control tree:
// - an internal drag: a control (an ICtrlDragSource) drags one object; the root feeds the
//   mapper its pointer; the object is offered to the controls under the pointer and dropped on
//   one of them. Leaving the window while armed, it may become a file drag to other programs
//   when an export mapper is registered for it, after an export job has written the files on
//   its own thread ("ExportThread");
// - a native drag from another program: the root view hands over the dragged paths and texts;
//   they are converted for each control under the pointer by the registered import mappers.
// A single native item reaches a control only through an import mapper; two or more reach it
// as one array of their texts. Main thread only, except the export job.
class CDragMapper : public IDragMapper, public IDragSource, public VFoundation::IVJobDelegate {
public:
    using VObject = VFoundation::VObject;
    using VString = VFoundation::VString;
    using StringArray = VFoundation::VObjectArrayTmpl<VString>;
    using ItemArray = VFoundation::VObjectArrayTmpl<VFoundation::VCopyableObject>;
    // Starts the native drag of the files out of the window; true when it started.
    using FileDragStarter = std::function<bool(const StringArray& fileNames)>;

    // Import mappers by the control they serve, by its class, or for every control; extension
    // without its dot, compared ignoring case.
    struct SCtrlImportMapper {
        VFoundation::VObjectRef<Ctrl> control;
        IImportMapper* mapper;
        VFoundation::SString extension;
    };
    struct SClassImportMapper {
        VFoundation::VClass* controlClass;
        IImportMapper* mapper;
        VFoundation::SString extension;
    };
    struct SGlobalImportMapper {
        IImportMapper* mapper;
        VFoundation::SString extension;
    };
    // What the mappers made of an item during the current drag.
    struct SCtrlImportInstance {
        VFoundation::VObjectRef<Ctrl> control;
        VFoundation::VObjectRef<VObject> object;
        VFoundation::SString path;
    };
    struct SClassImportInstance {
        VFoundation::VClass* controlClass;
        VFoundation::VObjectRef<VObject> object;
        VFoundation::SString path;
    };
    struct SGlobalImportInstance {
        VFoundation::VObjectRef<VObject> object;
        VFoundation::SString path;
    };
    // Export mappers by the source control, its class or for every source; itemClass is the
    // exact class of the dragged object.
    struct SCtrlExportMapper {
        VFoundation::VObjectRef<Ctrl> control;
        IFileExportMapper* mapper;
        VFoundation::VClass* itemClass;
    };
    struct SClassExportMapper {
        VFoundation::VClass* controlClass;
        IFileExportMapper* mapper;
        VFoundation::VClass* itemClass;
    };
    struct SGlobalExportMapper {
        IFileExportMapper* mapper;
        VFoundation::VClass* itemClass;
    };

    // The standard distance, in root units, the pointer must move before a press becomes a drag.
    static constexpr float kDragThreshold = 10.0f;

    CDragMapper();
    // Cancels a running export and waits for its thread.
    ~CDragMapper() override;
    CDragMapper(const CDragMapper&) = delete;
    CDragMapper& operator=(const CDragMapper&) = delete;

    void SetRoot(CtrlRoot* root) { m_root = root; }
    CtrlRoot* GetRoot() const { return m_root; }
    // The root view installs how files are dragged out of its window; without one every drag
    // out fails.
    void SetFileDragStarter(FileDragStarter starter) { m_fileDragStarter = std::move(starter); }

    // --- Registrations (mappers are borrowed; a registration holds its control alive) ---
    void AddCtrlImportMapper(Ctrl* control, IImportMapper* mapper, const VFoundation::SString& extension);
    void AddClassImportMapper(VFoundation::VClass* controlClass, IImportMapper* mapper,
                              const VFoundation::SString& extension);
    void AddGlobalImportMapper(IImportMapper* mapper, const VFoundation::SString& extension);
    // Takes the mapper out of every import list.
    void RemoveImportMapper(IImportMapper* mapper);
    void AddCtrlExportMapper(Ctrl* source, IFileExportMapper* mapper, VFoundation::VClass* itemClass);
    void AddClassExportMapper(VFoundation::VClass* sourceClass, IFileExportMapper* mapper,
                              VFoundation::VClass* itemClass);
    void AddGlobalExportMapper(IFileExportMapper* mapper, VFoundation::VClass* itemClass);
    // Takes the mapper out of every export list; a drag that chose it will not leave the window.
    void RemoveExportMapper(IFileExportMapper* mapper);
    // Takes every import and export registration of the control away.
    void RemoveMappersOf(Ctrl* control);

    // --- From the root (IDragMapper) ---
    bool BeginDrag(ICtrlDragSource* source, VObject* item) override;
    bool OnMouseMove(const TPoint<int>& point, int flags, bool insideRoot) override;
    void OnMouseLButtonUp(const TPoint<int>& point) override;
    bool OnMouseRButtonDown(const TPoint<int>& point) override;
    bool HoldsDragObject() const override { return m_dragObject; }

    // --- From the root view (native drags) ---
    // A drag from another program entered the window with its paths, then its text.
    void NativeDragEntered(const TPoint<int>& point, const std::vector<VFoundation::SString>& items);
    // Follows the pointer: targets entered and left, the cursor, the drag-over; true when a
    // drag took the move.
    bool UpdateDrag(const TPoint<int>& point, int flags);
    // Drops on the control under the point; true when there was a drag to drop.
    bool Drop(const TPoint<int>& point, int flags);
    void DragExited(const TPoint<int>& point);

    // --- What a control is offered ---
    // The drag object, or native item index converted for target by the mappers; null when
    // none converts it.
    VFoundation::VObjectRef<VObject> ConvertItem(Ctrl* target, int index);
    // The drag object, the one native item converted, or several items as one array of copies.
    VFoundation::VObjectRef<VObject> GetDragObject(Ctrl* target);

    // --- Ending a drag (IDragSource): the source hears of it, then the drag is forgotten ---
    void DragSucceeded(VObject* item) override;
    void DragFailed(VObject* item) override;
    void ExportStarted(VFoundation::VJob* job) override;

    // --- The export job's reports, on the main thread ---
    virtual void OnExportSucceeded();
    virtual void CancelExport();

    void JobQueued(VFoundation::VJobServer*, VFoundation::VJob*) override {}
    void JobStarted(VFoundation::VJobServer*, VFoundation::VJob*) override {}
    void JobSucceeded(VFoundation::VJobServer* server, VFoundation::VJob* job) override;
    void JobFailed(VFoundation::VJobServer* server, VFoundation::VJob* job) override;
    void JobFinished(VFoundation::VJobServer*, VFoundation::VJob*) override {}

    // Forgets the drag: flags, source, target, items, caches, object, export files and job (a
    // running export is cancelled and its thread joined).
    void Reset();

    // The state, for the root view and for tests.
    bool IsExporting() const { return m_exportThread; }
    bool IsPressPending() const { return m_pressPending; }
    Ctrl* GetTarget() const { return m_target.Get(); }
    int GetNativeItemCount() const { return m_nativeItemCount; }
    size_t GetImportCacheSize() const;

private:
    // The root's last pointer position in root coordinates.
    TPoint<int> PointerInRoot() const;
    // Turns the drag into a file drag out of the window; true when it left (or is leaving).
    bool StartNativeDrag();
    bool StartFileDrag();
    void StartExportThread();
    void StopExportThread();
    void ChooseExportMapper(Ctrl* sourceCtrl, VObject* item);
    void ReleaseRootCapture();

    Ctrl* FindInternalTarget(Ctrl* hit);
    Ctrl* FindNativeTarget(Ctrl* hit);
    void SendDragOver(Ctrl* from, const TPoint<int>& point, int flags);
    void EnterTarget(Ctrl* target, const TPoint<int>& point);
    void LeaveTarget();
    bool DropOnTarget(const TPoint<int>& point, int flags);
    // Tells the source, forgets the drag and shows the arrow.
    void EndDrag(VObject* item, bool succeeded);
    bool IsDragging() const { return m_dragObject || m_items.GetCount() > 0; }
    void ShowCursor(VMouseCursor* cursor);
    void ShowArrow();

    std::vector<SCtrlImportMapper> m_ctrlImportMappers;
    std::vector<SClassImportMapper> m_classImportMappers;
    std::vector<SGlobalImportMapper> m_globalImportMappers;
    std::vector<SCtrlImportInstance> m_ctrlImportCache;
    std::vector<SClassImportInstance> m_classImportCache;
    std::vector<SGlobalImportInstance> m_globalImportCache;
    std::vector<SCtrlExportMapper> m_ctrlExportMappers;
    std::vector<SClassExportMapper> m_classExportMappers;
    std::vector<SGlobalExportMapper> m_globalExportMappers;

    CtrlRoot* m_root = nullptr;
    VFoundation::VObjectRef<VObject> m_dragObject;
    ItemArray m_items;
    VFoundation::VObjectRef<Ctrl> m_target;
    int m_nativeItemCount = 0;
    ICtrlDragSource* m_source = nullptr;
    StringArray m_exportFiles;
    int m_exportValue = 0;
    VFoundation::VObjectRef<VFoundation::VJob> m_exportJob;
    TPoint<int> m_pressPoint;
    bool m_pressPending = false;
    bool m_dragArmed = false;
    IFileExportMapper* m_exportMapper = nullptr;
    FileDragStarter m_fileDragStarter;
    // Declared before the thread: the thread reports to it until it is joined.
    GuiJobListener m_jobListener{this};
    VFoundation::VObjectRef<VFoundation::VThread> m_exportThread;
};

} // namespace VCtrl
