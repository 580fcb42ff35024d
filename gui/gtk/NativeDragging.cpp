#include "gui/gtk/NativeDragging.h"

#include "gui/core/CtrlRoot.h"
#include "gui/gtk/CDragMapper.h"
#include "gui/gtk/PointerTranslation.h"

#include <gio/gio.h>

#include <memory>
#include <string>
#include <vector>

namespace VCtrl {

using VFoundation::SString;

namespace {

enum TargetInfo : guint { kUriList = 1, kText = 2 };

constexpr const char* kDropStateKey = "zp-drop-state";
constexpr const char* kDragUrisKey = "zp-drag-uris";
constexpr const char* kDragSourceKey = "zp-drag-source-connected";

// What one view knows of the drag over it. GTK tells a view "drag-leave" also just before
// "drag-drop", so a leave only takes effect when no drop follows in the same turn.
struct DropState {
    CtrlRoot* root = nullptr;
    GdkDragContext* context = nullptr; // the drag whose data is being read or was read
    bool requesting = false;
    bool entered = false;
    bool dropPending = false;
    guint dropTime = 0;
    unsigned leaveSerial = 0;
    TPoint<int> point;
    std::vector<SString> items;
    GdkAtom textTarget = GDK_NONE;

    void Forget()
    {
        context = nullptr;
        requesting = entered = dropPending = false;
        items.clear();
        textTarget = GDK_NONE;
    }
};

DropState* StateOf(GtkWidget* widget)
{
    return static_cast<DropState*>(g_object_get_data(G_OBJECT(widget), kDropStateKey));
}

CDragMapper* MapperOf(const DropState& state)
{
    return state.root ? dynamic_cast<CDragMapper*>(state.root->GetDragMapper()) : nullptr;
}

TPoint<int> RootPoint(const DropState& state, gint x, gint y)
{
    return ScalePoint(x, y, state.root->GetScalingFactor());
}

bool Offers(GdkDragContext* context, const char* target)
{
    const GdkAtom atom = gdk_atom_intern_static_string(target);
    for (GList* item = gdk_drag_context_list_targets(context); item; item = item->next) {
        if (GDK_POINTER_TO_ATOM(item->data) == atom)
            return true;
    }
    return false;
}

void DropNow(GtkWidget* widget, DropState& state, guint time)
{
    CDragMapper* mapper = MapperOf(state);
    const bool dropped = state.entered && mapper;
    if (dropped) {
        mapper->Drop(state.point, state.root->GetKeyFlags());
        mapper->DragExited(state.point);
    }
    GdkDragContext* context = state.context;
    state.Forget();
    if (context)
        gtk_drag_finish(context, dropped, FALSE, time);
}

// The data have arrived: the mapper hears of the drag, and of a drop that came meanwhile.
void FinishRequest(GtkWidget* widget, DropState& state)
{
    state.requesting = false;
    CDragMapper* mapper = MapperOf(state);
    if (mapper && !state.items.empty()) {
        mapper->NativeDragEntered(state.point, state.items);
        state.entered = true;
    }
    if (state.dropPending)
        DropNow(widget, state, state.dropTime);
}

gboolean OnDragMotion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer)
{
    DropState* state = StateOf(widget);
    if (!state || !MapperOf(*state))
        return FALSE;
    ++state->leaveSerial; // a motion after a leave is the same drag coming back
    state->point = RootPoint(*state, x, y);
    if (state->context != context) {
        // A new drag: read its files first, then its text.
        state->Forget();
        state->context = context;
        const bool files = Offers(context, "text/uri-list");
        if (Offers(context, "text/plain;charset=utf-8"))
            state->textTarget = gdk_atom_intern_static_string("text/plain;charset=utf-8");
        else if (Offers(context, "UTF8_STRING"))
            state->textTarget = gdk_atom_intern_static_string("UTF8_STRING");
        if (!files && state->textTarget == GDK_NONE)
            return FALSE;
        state->requesting = true;
        if (files) {
            gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
        } else {
            gtk_drag_get_data(widget, context, state->textTarget, time);
            state->textTarget = GDK_NONE;
        }
    } else if (state->entered) {
        MapperOf(*state)->UpdateDrag(state->point, state->root->GetKeyFlags());
    }
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;
}

void OnDragDataReceived(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint info,
                        guint time, gpointer)
{
    DropState* state = StateOf(widget);
    if (!state || state->context != context || !state->requesting)
        return;
    if (info == kUriList) {
        gchar** uris = data ? gtk_selection_data_get_uris(data) : nullptr;
        for (gchar** uri = uris; uri && *uri; ++uri) {
            // Only local files become paths; other addresses are not ours to open.
            if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
                state->items.emplace_back(path);
                g_free(path);
            }
        }
        g_strfreev(uris);
        if (state->textTarget != GDK_NONE) {
            const GdkAtom text = state->textTarget;
            state->textTarget = GDK_NONE;
            gtk_drag_get_data(widget, context, text, time);
            return;
        }
    } else if (info == kText) {
        guchar* text = data ? gtk_selection_data_get_text(data) : nullptr;
        if (text && *text)
            state->items.emplace_back(reinterpret_cast<const char*>(text));
        g_free(text);
    }
    FinishRequest(widget, *state);
}

struct LeaveCheck {
    GtkWidget* widget;
    unsigned serial;
};

gboolean ExitUnlessDropped(gpointer data)
{
    auto* check = static_cast<LeaveCheck*>(data);
    DropState* state = StateOf(check->widget);
    if (state && state->leaveSerial == check->serial && !state->dropPending) {
        if (CDragMapper* mapper = MapperOf(*state); mapper && state->entered)
            mapper->DragExited(state->point);
        state->Forget();
    }
    g_object_unref(check->widget);
    delete check;
    return G_SOURCE_REMOVE;
}

void OnDragLeave(GtkWidget* widget, GdkDragContext*, guint, gpointer)
{
    DropState* state = StateOf(widget);
    if (!state)
        return;
    g_object_ref(widget);
    g_idle_add(ExitUnlessDropped, new LeaveCheck{widget, ++state->leaveSerial});
}

gboolean OnDragDrop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer)
{
    DropState* state = StateOf(widget);
    if (!state || state->context != context || !MapperOf(*state))
        return FALSE;
    ++state->leaveSerial;
    state->point = RootPoint(*state, x, y);
    if (state->requesting) {
        state->dropPending = true;
        state->dropTime = time;
        return TRUE;
    }
    DropNow(widget, *state, time);
    return TRUE;
}

void OnDragDataGet(GtkWidget* widget, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer)
{
    if (auto* uris = static_cast<gchar**>(g_object_get_data(G_OBJECT(widget), kDragUrisKey)))
        gtk_selection_data_set_uris(data, uris);
}

// The icon of the first file as GIO knows it, else the type's generic icon.
GIcon* IconOfFile(const char* path)
{
    GFile* file = g_file_new_for_path(path);
    GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_ICON, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    g_object_unref(file);
    GIcon* icon = nullptr;
    if (info) {
        if (GIcon* found = g_file_info_get_icon(info))
            icon = G_ICON(g_object_ref(found));
        g_object_unref(info);
    }
    if (!icon) {
        gchar* type = g_content_type_guess(path, nullptr, 0, nullptr);
        icon = g_content_type_get_icon(type);
        g_free(type);
    }
    return icon;
}

} // namespace

void InstallDropTarget(GtkWidget* widget, CtrlRoot* root)
{
    if (!widget || !root)
        return;
    static const GtkTargetEntry kTargets[] = {
        {const_cast<gchar*>("text/uri-list"), 0, kUriList},
        {const_cast<gchar*>("text/plain;charset=utf-8"), 0, kText},
        {const_cast<gchar*>("UTF8_STRING"), 0, kText},
    };
    gtk_drag_dest_set(widget, GtkDestDefaults(0), kTargets, G_N_ELEMENTS(kTargets), GDK_ACTION_COPY);
    auto* state = new DropState;
    state->root = root;
    g_object_set_data_full(G_OBJECT(widget), kDropStateKey, state,
                           [](gpointer data) { delete static_cast<DropState*>(data); });
    g_signal_connect(widget, "drag-motion", G_CALLBACK(OnDragMotion), nullptr);
    g_signal_connect(widget, "drag-data-received", G_CALLBACK(OnDragDataReceived), nullptr);
    g_signal_connect(widget, "drag-leave", G_CALLBACK(OnDragLeave), nullptr);
    g_signal_connect(widget, "drag-drop", G_CALLBACK(OnDragDrop), nullptr);
}

void UninstallDropTarget(GtkWidget* widget)
{
    if (!widget || !StateOf(widget))
        return;
    gtk_drag_dest_unset(widget);
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(OnDragMotion), nullptr);
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(OnDragDataReceived), nullptr);
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(OnDragLeave), nullptr);
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(OnDragDrop), nullptr);
    // A pending leave check finds no state and lets go.
    g_object_set_data(G_OBJECT(widget), kDropStateKey, nullptr);
}

bool CocoaStartFileDrag(const VFoundation::VObjectArrayTmpl<VFoundation::VString>& fileNames, void* view,
                        const TPoint<int>& point)
{
    GtkWidget* widget = view ? GTK_WIDGET(view) : nullptr;
    if (!widget || fileNames.GetCount() == 0)
        return false;
    std::vector<gchar*> uris;
    for (size_t i = 0; i < fileNames.GetCount(); ++i) {
        const VFoundation::VString* name = fileNames.GetAt(i);
        if (!name)
            continue;
        if (gchar* uri = g_filename_to_uri(name->c_str(), nullptr, nullptr))
            uris.push_back(uri);
    }
    if (uris.empty())
        return false;
    uris.push_back(nullptr);
    gchar** list = static_cast<gchar**>(g_memdup2(uris.data(), uris.size() * sizeof(gchar*)));
    g_object_set_data_full(G_OBJECT(widget), kDragUrisKey, list, reinterpret_cast<GDestroyNotify>(g_strfreev));
    if (!g_object_get_data(G_OBJECT(widget), kDragSourceKey)) {
        g_signal_connect(widget, "drag-data-get", G_CALLBACK(OnDragDataGet), nullptr);
        g_object_set_data(G_OBJECT(widget), kDragSourceKey, GINT_TO_POINTER(1));
    }

    GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_uri_targets(targets, kUriList);
    GdkEvent* event = gtk_get_current_event();
    GdkDragContext* context =
        gtk_drag_begin_with_coordinates(widget, targets, GDK_ACTION_COPY, 1, event, point.x, point.y);
    if (event)
        gdk_event_free(event);
    gtk_target_list_unref(targets);
    if (!context)
        return false;
    if (GIcon* icon = IconOfFile(fileNames.GetAt(0) ? fileNames.GetAt(0)->c_str() : "")) {
        gtk_drag_set_icon_gicon(context, icon, 16, 16);
        g_object_unref(icon);
    }
    return true;
}

void InstallFileDragSource(GtkWidget* widget, CtrlRoot* root)
{
    auto* mapper = root ? dynamic_cast<CDragMapper*>(root->GetDragMapper()) : nullptr;
    if (!widget || !mapper)
        return;
    // Held weakly: a view that has gone starts no drag.
    auto view = std::shared_ptr<GWeakRef>(new GWeakRef, [](GWeakRef* ref) {
        g_weak_ref_clear(ref);
        delete ref;
    });
    g_weak_ref_init(view.get(), widget);
    mapper->SetFileDragStarter([view](const CDragMapper::StringArray& files) {
        GtkWidget* widget = static_cast<GtkWidget*>(g_weak_ref_get(view.get()));
        if (!widget)
            return false;
        const bool started = CocoaStartFileDrag(files, widget, TPoint<int>(-1, -1));
        g_object_unref(widget);
        return started;
    });
}

} // namespace VCtrl
