/*
 * Puts a native GTK entry over a drawn control for text editing and reports what happens in it as
 * control events. The Cocoa* functions and GtkNativeEditBoxes pass the field around as an opaque
 * pointer to an EditField, which owns the entry. An edit runs from Show to Hide: Show stores the
 * listener and sets the editing flag, GTK signals then become action, focus-lost, tab or character
 * events through Send, and Hide clears the flag. Flags shared by the signal handlers keep one user
 * action from ending an edit twice and keep text set by the program out of the undo history.
 */
#include "gui/gtk/GtkEditBox.h"

#include <algorithm>
#include <string>

#include "foundation/core/VClass.h"
#include "gui/core/Ctrl.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/popups/RootPopups.h"
#include "gui/core/styles/CtrlStyle.h"
#include "gui/graphics/text/VFont.h"
#include "gui/gtk/EditFieldRules.h"
#include "gui/gtk/KeyTranslation.h"
#include "gui/gtk/RootView.h"

namespace VCtrl {

namespace {

// For events sent from signals that carry no key event of their own, such as "activate" or a
// paste. Outside GTK event handling there is no current state, and the result is 0, meaning no
// modifiers.
int CurrentKeyFlags()
{
    GdkModifierType state = GdkModifierType(0);
    return gtk_get_current_event_state(&state) ? KeyFlagsFromState(state) : 0;
}

// One native field: its entry, and where its events go during the current edit.
class EditField {
public:
    // The entry's floating reference is sunk, so this object holds a reference of its own and the
    // entry outlives its removal from the overlay. With no host the entry stays without a parent.
    EditField(CtrlRoot* root, Ctrl* popupBox, bool password)
        : m_root(root),
          m_popupBox(popupBox),
          m_password(password),
          m_entry(GTK_ENTRY(g_object_ref_sink(gtk_entry_new()))),
          m_css(gtk_css_provider_new())
    {
        gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(m_entry)), GTK_STYLE_PROVIDER(m_css),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        gtk_entry_set_has_frame(m_entry, TRUE);
        gtk_entry_set_alignment(m_entry, 0.5f);
        if (m_password) {
            gtk_entry_set_visibility(m_entry, FALSE);
            gtk_entry_set_input_purpose(m_entry, GTK_INPUT_PURPOSE_PASSWORD);
        }
        // A gtk_widget_show_all on an ancestor would otherwise reveal the idle entry; with this
        // set, it appears only through Show.
        gtk_widget_set_no_show_all(GTK_WIDGET(m_entry), TRUE);
        gtk_widget_set_halign(GTK_WIDGET(m_entry), GTK_ALIGN_START);
        gtk_widget_set_valign(GTK_WIDGET(m_entry), GTK_ALIGN_START);
        g_signal_connect(m_entry, "activate", G_CALLBACK(&EditField::OnActivate), this);
        g_signal_connect(m_entry, "key-press-event", G_CALLBACK(&EditField::OnKeyPress), this);
        g_signal_connect(m_entry, "preedit-changed", G_CALLBACK(&EditField::OnPreeditChanged), this);
        g_signal_connect(m_entry, "key-release-event", G_CALLBACK(&EditField::OnKeyRelease), this);
        g_signal_connect(m_entry, "focus-out-event", G_CALLBACK(&EditField::OnFocusOut), this);
        g_signal_connect(m_entry, "changed", G_CALLBACK(&EditField::OnChanged), this);
        g_signal_connect(m_entry, "copy-clipboard", G_CALLBACK(&EditField::OnCopy), this);
        g_signal_connect(m_entry, "cut-clipboard", G_CALLBACK(&EditField::OnCut), this);
        // Connected after the default handler, so the text read there already lacks what was cut
        // or holds what was pasted.
        g_signal_connect_after(m_entry, "cut-clipboard", G_CALLBACK(&EditField::AfterCutOrPaste), this);
        g_signal_connect_after(m_entry, "paste-clipboard", G_CALLBACK(&EditField::AfterCutOrPaste), this);
        ApplyStyle(nullptr);
        m_host = GetEditBoxHost(root);
        if (m_host) {
            // The extra reference keeps the overlay valid until the destructor has disconnected
            // from it.
            g_object_ref(m_host);
            g_signal_connect(m_host, "get-child-position", G_CALLBACK(&EditField::OnChildPosition), this);
            gtk_overlay_add_overlay(m_host, GTK_WIDGET(m_entry));
        }
    }

    // Handlers go first: removing an entry that has the focus can emit signals, and none may reach
    // a half-destroyed object. The parent is checked because a destroyed overlay has already
    // dropped its children.
    ~EditField()
    {
        m_popupBox = nullptr;
        g_signal_handlers_disconnect_by_data(m_entry, this);
        if (m_host) {
            g_signal_handlers_disconnect_by_data(m_host, this);
            if (gtk_widget_get_parent(GTK_WIDGET(m_entry)) == GTK_WIDGET(m_host))
                gtk_container_remove(GTK_CONTAINER(m_host), GTK_WIDGET(m_entry));
            gtk_widget_queue_draw(GTK_WIDGET(m_host));
            g_object_unref(m_host);
        }
        g_object_unref(m_entry);
        g_object_unref(m_css);
    }

    GtkEntry* Entry() const { return m_entry; }
    void ForgetPopupBox() { m_popupBox = nullptr; }

    // Starts an edit and clears what the previous one left behind. The order matters: the text is
    // set under m_settingText so that OnChanged doesn't record it, the undo history then starts
    // from what the entry really holds, and the focus is taken only once the entry is visible. The
    // whole text ends up selected, so typing replaces it.
    void Show(const TRect<int>& rect, CtrlStyle* style, const char* text, ICtrlListener* listener)
    {
        SetRect(rect);
        ApplyStyle(style);
        m_listener = listener;
        m_settingText = true;
        gtk_entry_set_text(m_entry, text ? text : "");
        m_settingText = false;
        m_undo.Reset(gtk_entry_get_text(m_entry));
        m_blockNextEndEdit = false;
        m_composing = false;
        m_editing = true;
        gtk_widget_show(GTK_WIDGET(m_entry));
        gtk_widget_grab_focus(GTK_WIDGET(m_entry));
        gtk_editable_select_region(GTK_EDITABLE(m_entry), 0, -1);
    }

    void Hide()
    {
        // Cleared before the focus is dropped: taking the focus away emits focus-out, and
        // OnFocusOut would otherwise report an end of edit that the caller itself is making.
        m_editing = false;
        GtkWidget* widget = GTK_WIDGET(m_entry);
        GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
        // A widget without a parent is its own toplevel, so the result must be tested for being a
        // window.
        if (GTK_IS_WINDOW(toplevel) && gtk_window_get_focus(GTK_WINDOW(toplevel)) == widget)
            gtk_window_set_focus(GTK_WINDOW(toplevel), nullptr);
        gtk_widget_hide(widget);
        if (GtkWidget* parent = gtk_widget_get_parent(widget))
            gtk_widget_queue_draw(parent);
    }

    bool IsHidden() const { return !gtk_widget_get_visible(GTK_WIDGET(m_entry)); }

    // Stores the frame that OnChildPosition later hands to the overlay. The resize is queued
    // explicitly because a move that keeps the size changes no size request, and the overlay would
    // not ask for the position again. Sizes are held to at least 1, so an empty rectangle still
    // gives GTK a valid allocation.
    void SetRect(const TRect<int>& rect)
    {
        const double scale = m_root ? m_root->GetScalingFactor() : 1.0;
        m_frame = PlaceEditField(rect, scale);
        gtk_widget_set_size_request(GTK_WIDGET(m_entry), std::max(1, m_frame.w), std::max(1, m_frame.h));
        gtk_widget_queue_resize(GTK_WIDGET(m_entry));
    }

private:
    // Font, colours and alignment from the style; a transparent fill gives white with black text.
    void ApplyStyle(CtrlStyle* style)
    {
        VObjectRef<VFont> font = style ? style->GetFont(CtrlStyle::kFont) : nullptr;
        if (!font)
            font = VObjectRef<VFont>(static_cast<VFont*>(VClass::GetSharedInstance(VFont::GetStaticClass())));
        SColour fill(255, 255, 255);
        SColour text(0, 0, 0);
        if (style) {
            fill = style->GetColour(CtrlStyle::kColFill);
            text = style->GetColour(CtrlStyle::kColText);
            if (fill.GetAlpha() == 0) {
                fill = SColour(255, 255, 255);
                text = SColour(0, 0, 0);
            }
            switch (style->GetEnum(CtrlStyle::kEnumTextHorizontalAlign)) {
            case 0: gtk_entry_set_alignment(m_entry, 0.0f); break;
            case 1: gtk_entry_set_alignment(m_entry, 0.5f); break;
            case 2: gtk_entry_set_alignment(m_entry, 1.0f); break;
            default: break;
            }
        }
        // Minimum height, padding, radius, shadow and image are overridden because a theme's own
        // values could make the entry larger than its frame or paint over the fill colour.
        std::string css = "entry { min-height: 0; padding: 0 3px; border-radius: 0; box-shadow: none; "
                          "background-image: none; background-color: " +
                          CssRgba(fill) + "; color: " + CssRgba(text) + ";";
        if (font) {
            // Quotes would end the family's string: a name never needs them.
            std::string family = font->GetFontName().Str();
            family.erase(std::remove_if(family.begin(), family.end(), [](char c) { return c == '"' || c == '\\'; }),
                         family.end());
            css += " font-family: \"" + family + "\"; font-size: " + std::to_string(font->GetSize()) + "px;";
            css += font->IsBold() ? " font-weight: bold;" : " font-weight: normal;";
        }
        css += " }";
        gtk_css_provider_load_from_data(m_css, css.c_str(), -1, nullptr);
    }

    // Each event carries the entry's full text as it is at the moment of sending. The listener is
    // a parameter because the Tab handler must keep using the one it started with.
    void Send(CtrlEvent::eEventID type, int modifiers, int intValue, ICtrlListener* listener)
    {
        SendNativeEditEvent(m_popupBox, listener, type, VFoundation::VString(gtk_entry_get_text(m_entry)), modifiers,
                            intValue);
    }
    void Commit() { Send(CtrlEvent::eAction, CurrentKeyFlags(), 0, m_listener); }
    void Abandon() { Send(CtrlEvent::eFocusLost, CurrentKeyFlags(), 0, m_listener); }

    // Undo and redo put text back through here; m_settingText stops the change from being recorded
    // as a new step. The cursor goes to the end, which is what position -1 means.
    void SetTextFromHistory(const std::string& text)
    {
        m_settingText = true;
        gtk_entry_set_text(m_entry, text.c_str());
        m_settingText = false;
        gtk_editable_set_position(GTK_EDITABLE(m_entry), -1);
    }

    // The overlay asks where its children go: the entry lies exactly on its frame.
    static gboolean OnChildPosition(GtkOverlay*, GtkWidget* child, GdkRectangle* allocation, gpointer data)
    {
        auto* self = static_cast<EditField*>(data);
        // Returning FALSE leaves other children of the overlay to its default placement.
        if (child != GTK_WIDGET(self->m_entry))
            return FALSE;
        *allocation =
            GdkRectangle{self->m_frame.x, self->m_frame.y, std::max(1, self->m_frame.w), std::max(1, self->m_frame.h)};
        return TRUE;
    }

    static void OnActivate(GtkEntry*, gpointer data)
    {
        auto* self = static_cast<EditField*>(data);
        if (!self->m_editing)
            return;
        // The commit can move the focus while the edit is still on; the flag makes OnFocusOut
        // swallow that one focus-out instead of sending a second end of edit.
        self->m_blockNextEndEdit = true;
        self->Commit();
    }

    // TRUE consumes the key, FALSE lets the entry handle it in its usual way.
    static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data)
    {
        auto* self = static_cast<EditField*>(data);
        // While an input method composes, every key is the input method's (Escape abandons
        // the composition, not the edit): the entry hands it over.
        if (!self->m_editing || self->m_composing)
            return FALSE;
        const bool ctrl = (event->state & GDK_CONTROL_MASK) != 0;
        const bool shift = (event->state & GDK_SHIFT_MASK) != 0;
        const bool alt = (event->state & GDK_MOD1_MASK) != 0;
        switch (event->keyval) {
        case GDK_KEY_Tab:
        case GDK_KEY_ISO_Left_Tab:
        case GDK_KEY_KP_Tab: {
            // The commit's receivers may start another edit; the Tab belongs to this one.
            ICtrlListener* listener = self->m_listener;
            const int modifiers = KeyFlagsFromState(event->state);
            self->m_blockNextEndEdit = true;
            self->Send(CtrlEvent::eAction, modifiers, 0, listener);
            // Set again because the first event may have used it up through a focus-out, or Show
            // may have cleared it by starting a new edit.
            self->m_blockNextEndEdit = true;
            self->Send(CtrlEvent::eTabKey, modifiers, 0, listener);
            return TRUE;
        }
        case GDK_KEY_Escape: self->Abandon(); return TRUE;
        case GDK_KEY_Up:
        case GDK_KEY_Down:
        case GDK_KEY_KP_Up:
        case GDK_KEY_KP_Down: return TRUE; // a single line: nowhere to go, and no leaving the field
        case GDK_KEY_Left:
        case GDK_KEY_Right:
        case GDK_KEY_KP_Left:
        case GDK_KEY_KP_Right: {
            const int direction = (event->keyval == GDK_KEY_Left || event->keyval == GDK_KEY_KP_Left) ? -1 : 1;
            // Alt moves by words and wins when Ctrl is held too; Ctrl jumps to an end of the line.
            // Alt+Left emits "move-cursor" with words and -1, and Shift extends the selection
            // instead of just moving.
            if (alt) {
                g_signal_emit_by_name(self->m_entry, "move-cursor", GTK_MOVEMENT_WORDS, direction, shift);
                return TRUE;
            }
            if (ctrl) {
                g_signal_emit_by_name(self->m_entry, "move-cursor", GTK_MOVEMENT_DISPLAY_LINE_ENDS, direction, shift);
                return TRUE;
            }
            return FALSE;
        }
        // Both keyvals are needed since Shift and Caps Lock change the letter's case; the Shift
        // bit alone decides between redo and undo. The key is consumed even when the history has
        // nothing to give.
        case GDK_KEY_z:
        case GDK_KEY_Z:
            if (!ctrl)
                return FALSE;
            if (const std::optional<std::string> text = shift ? self->m_undo.Redo() : self->m_undo.Undo())
                self->SetTextFromHistory(*text);
            return TRUE;
        default: return FALSE;
        }
    }

    static void OnPreeditChanged(GtkEntry*, const char* preedit, gpointer data)
    {
        static_cast<EditField*>(data)->m_composing = preedit && *preedit;
    }

    // Sent on release because the press has by then changed the text. The integer is the key's
    // Unicode value: releasing "a" sends 97, while an arrow key has no character and sends 0.
    static gboolean OnKeyRelease(GtkWidget*, GdkEventKey* event, gpointer data)
    {
        auto* self = static_cast<EditField*>(data);
        if (self->m_editing)
            self->Send(CtrlEvent::eCharacter, KeyFlagsFromState(event->state),
                       static_cast<int>(gdk_keyval_to_unicode(event->keyval)), self->m_listener);
        return FALSE;
    }

    // Returns FALSE on every path so that the entry's own focus handling still runs. The checks
    // run in order: no edit, an end already reported, a window in the background, and only then
    // the popup's rule that picks commit or abandon. Without a popup box, or with one that isn't
    // an IPopupEditBox, the edit is abandoned.
    static gboolean OnFocusOut(GtkWidget* widget, GdkEventFocus*, gpointer data)
    {
        auto* self = static_cast<EditField*>(data);
        if (!self->m_editing)
            return FALSE;
        if (self->m_blockNextEndEdit) {
            self->m_blockNextEndEdit = false;
            return FALSE;
        }
        // The window going to the background keeps the edit; the focus moving on within it ends it.
        GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
        if (GTK_IS_WINDOW(toplevel) && !gtk_window_is_active(GTK_WINDOW(toplevel)))
            return FALSE;
        auto* rule = dynamic_cast<IPopupEditBox*>(self->m_popupBox);
        if (rule && rule->GetSendOnFocusLost())
            self->Commit();
        else
            self->Abandon();
        return FALSE;
    }

    static void OnChanged(GtkEditable* editable, gpointer data)
    {
        auto* self = static_cast<EditField*>(data);
        if (!self->m_settingText)
            self->m_undo.Record(gtk_entry_get_text(GTK_ENTRY(editable)));
    }

    // A password never reaches the clipboard.
    static void OnCopy(GtkEntry* entry, gpointer data)
    {
        // Stopping the emission here works because this handler runs before the entry's default
        // one, which does the copying.
        if (static_cast<EditField*>(data)->m_password)
            g_signal_stop_emission_by_name(entry, "copy-clipboard");
    }
    static void OnCut(GtkEntry* entry, gpointer data)
    {
        if (static_cast<EditField*>(data)->m_password)
            g_signal_stop_emission_by_name(entry, "cut-clipboard");
    }

    static void AfterCutOrPaste(GtkEntry*, gpointer data)
    {
        auto* self = static_cast<EditField*>(data);
        // Pasting into a password field is allowed but sends no character event from here; its
        // text still goes out with the other events.
        if (self->m_editing && !self->m_password)
            self->Send(CtrlEvent::eCharacter, CurrentKeyFlags(), 0, self->m_listener);
    }

    CtrlRoot* m_root;
    // Told of events through Send and asked for its focus-lost rule; not owned, and may be null.
    Ctrl* m_popupBox;
    bool m_password;
    GtkEntry* m_entry;
    GtkCssProvider* m_css;
    GtkOverlay* m_host = nullptr;
    // The place within the overlay, already converted by PlaceEditField from the control's
    // rectangle and the root's scale.
    TRect<int> m_frame;
    ICtrlListener* m_listener = nullptr;
    EditUndoStack m_undo;
    // True between Show and Hide; handlers that send events check it first.
    bool m_editing = false;
    bool m_composing = false; // an input method has a preedit string in the field
    bool m_blockNextEndEdit = false;
    bool m_settingText = false;
};

// The pointer must come from CocoaCreateEditBox, as the cast checks nothing.
EditField* AsField(void* field) { return static_cast<EditField*>(field); }

} // namespace

// Null when there is no root, or when its native view is missing or of another type.
GtkOverlay* GetEditBoxHost(CtrlRoot* root)
{
    const auto* view = root ? dynamic_cast<const Pellucor_RootView*>(root->GetNativeView()) : nullptr;
    return view ? view->GetParentOverlay() : nullptr;
}

// The new field stays hidden, and its style is applied at Show. Callers may get null and can pass
// it on: the other functions taking a field accept it.
void* CocoaCreateEditBox(CtrlRoot* root, const TRect<int>& rect, CtrlStyle* style, Ctrl* popupBox, bool password)
{
    if (!gdk_display_get_default())
        return nullptr; // GTK is not running
    auto* field = new EditField(root, popupBox, password);
    field->SetRect(rect);
    return field;
}

void CocoaDestroyEditBox(void* field) { delete AsField(field); }

void CocoaShowEditBox(void* field, const TRect<int>& rect, CtrlStyle* style, const char* text, ICtrlListener* listener,
                      bool)
{
    if (field)
        AsField(field)->Show(rect, style, text, listener);
}

void CocoaHideEditBox(void* field)
{
    if (field)
        AsField(field)->Hide();
}

// A null field counts as not hidden.
bool CocoaIsEditBoxHidden(void* field) { return field && AsField(field)->IsHidden(); }

void CocoaSetEditBoxRect(void* field, const TRect<int>& rect)
{
    if (field)
        AsField(field)->SetRect(rect);
}

GtkEntry* GetEditBoxEntry(void* field) { return field ? AsField(field)->Entry() : nullptr; }

// Built on the first call and kept until the program ends; it only forwards to the functions
// above.
GtkNativeEditBoxes& GtkNativeEditBoxes::Shared()
{
    static GtkNativeEditBoxes shared;
    return shared;
}

void* GtkNativeEditBoxes::Create(CtrlRoot* root, const TRect<int>& rect, CtrlStyle* style, Ctrl* popupBox,
                                 bool password)
{
    return CocoaCreateEditBox(root, rect, style, popupBox, password);
}

void GtkNativeEditBoxes::Destroy(void* field) { CocoaDestroyEditBox(field); }

void GtkNativeEditBoxes::Show(void* field, const TRect<int>& rect, CtrlStyle* style, const VFoundation::VString& text,
                              ICtrlListener* listener, bool password)
{
    CocoaShowEditBox(field, rect, style, text.c_str(), listener, password);
}

void GtkNativeEditBoxes::Hide(void* field) { CocoaHideEditBox(field); }

bool GtkNativeEditBoxes::IsHidden(void* field) const { return CocoaIsEditBoxHidden(field); }

void GtkNativeEditBoxes::SetRect(void* field, const TRect<int>& rect) { CocoaSetEditBoxRect(field, rect); }

} // namespace VCtrl
