// The file panels and alerts on the test's own display, answered with xdotool: a typed path and
// Return, Escape, the overwrite question of a save with an extension, Return on Yes/No, the
// window each of them is transient for, and a double-click on a button that closes one.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "gui/core/CtrlRoot.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/gtk/FileDialog.h"
#include "gui/gtk/VWindow.h"
#include "gui/gtk/WindowBackEnd.h"
#include "tests/gui/gtk/BoxOnScreen.h"
#include "tests/gui/gtk/GtkOnXvfb.h"
#include "tests/gui/gtk/GtkPump.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/XvfbDisplay.h"

using namespace VCtrl;
using VFoundation::SString;
using VFoundation::VString;
using ZpTest::PumpUntil;
using ZpTest::XvfbDisplay;

namespace {

// Answers the modal dialogs that the code under test opens, one step per new dialog: the step
// sees the dialog first (to check it), then its keys are typed into it.
class DialogScript {
public:
    struct Step {
        std::function<void(GtkWindow*)> inspect;
        std::vector<std::vector<std::string>> keys;
    };

    explicit DialogScript(std::deque<Step> steps) : m_steps(std::move(steps))
    {
        m_source = g_timeout_add(50, &DialogScript::Poll, this);
    }
    ~DialogScript() { g_source_remove(m_source); }
    bool Done() const { return m_steps.empty(); }

private:
    static gboolean Poll(gpointer data)
    {
        auto* self = static_cast<DialogScript*>(data);
        if (!self->m_steps.empty())
            self->TryStep();
        return G_SOURCE_CONTINUE;
    }

    GtkWindow* NewDialog()
    {
        GList* windows = gtk_window_list_toplevels();
        GtkWindow* found = nullptr;
        for (GList* item = windows; item && !found; item = item->next) {
            GtkWidget* widget = GTK_WIDGET(item->data);
            if (GTK_IS_DIALOG(widget) && gtk_widget_get_mapped(widget) && !m_seen.count(widget))
                found = GTK_WINDOW(widget);
        }
        g_list_free(windows);
        return found;
    }

    void TryStep()
    {
        GtkWindow* dialog = NewDialog();
        if (!dialog)
            return;
        m_seen.insert(GTK_WIDGET(dialog));
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        // No window manager gives the dialog the keyboard: point at it and focus it.
        GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(dialog));
        int x = 0;
        int y = 0;
        gdk_window_get_origin(window, &x, &y);
        XvfbDisplay::Get().Xdotool({"mousemove", std::to_string(x + 5), std::to_string(y + 5)});
        gdk_window_focus(window, GDK_CURRENT_TIME);
        PumpUntil([dialog] { return gtk_window_is_active(dialog) != FALSE; }, std::chrono::milliseconds(3000));
        PumpUntil([] { return false; }, std::chrono::milliseconds(300)); // let it settle
        if (step.inspect)
            step.inspect(dialog);
        for (const std::vector<std::string>& keys : step.keys) {
            XvfbDisplay::Get().Xdotool(keys);
            PumpUntil([] { return false; }, std::chrono::milliseconds(200));
        }
    }

    std::deque<Step> m_steps;
    std::set<GtkWidget*> m_seen;
    guint m_source = 0;
};

class Dialogs : public ZpTest::GtkOnXvfb {
protected:
    void SetUp() override
    {
        folder = ZpTest::MakeScratchDir("dialogs");
        ZpTest::WriteFileBytes(folder / "ticket.zarndownload", "x");
    }

    std::filesystem::path folder;
};

TEST_F(Dialogs, OpenFileReturnsATypedPathAndEscapeLeavesThePathAlone)
{
    FileDialog::FilterList filters;
    const std::string wanted = (folder / "ticket.zarndownload").string();
    {
        DialogScript script({{nullptr, {{"key", "ctrl+l"}, {"type", "--delay", "5", wanted}, {"key", "Return"}}}});
        VString path("unchanged");
        EXPECT_TRUE(FileDialog::OpenFile("Open a ticket", VString(folder.string().c_str()), filters, path));
        EXPECT_EQ(path.Str(), wanted);
        EXPECT_TRUE(script.Done());
    }
    {
        DialogScript script({{nullptr, {{"key", "Escape"}}}});
        VString path("unchanged");
        EXPECT_FALSE(FileDialog::OpenFile("Open a ticket", VString(folder.string().c_str()), filters, path));
        EXPECT_EQ(path.Str(), "unchanged");
    }
}

TEST_F(Dialogs, CancellingTheOverwriteQuestionOpensTheSavePanelAgainOnTheExtendedName)
{
    FileDialog::FilterList filters;
    std::string proposedAgain;
    std::string folderAgain;
    const auto readPanel = [&](GtkWindow* dialog) {
        char* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog));
        char* where = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog));
        proposedAgain = name ? name : "";
        folderAgain = where ? where : "";
        g_free(name);
        g_free(where);
    };
    std::string question;
    const auto readQuestion = [&](GtkWindow* dialog) {
        GValue value = G_VALUE_INIT;
        g_value_init(&value, G_TYPE_STRING);
        g_object_get_property(G_OBJECT(dialog), "secondary-text", &value);
        question = g_value_get_string(&value) ? g_value_get_string(&value) : "";
        g_value_unset(&value);
    };
    DialogScript script({
        {nullptr, {{"key", "ctrl+a"}, {"type", "--delay", "5", "ticket"}, {"key", "Return"}}},
        {readQuestion, {{"key", "Tab"}, {"key", "space"}}}, // Cancel is the second button
        {readPanel, {{"key", "Escape"}}},
    });
    VString path("first");
    EXPECT_FALSE(FileDialog::SaveFileWithExtension("Save the ticket", VString(folder.string().c_str()), filters, path,
                                                   "zarndownload"));
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(question, "File specified already exists, would you like to overwrite?");
    EXPECT_EQ(proposedAgain, "ticket.zarndownload");
    EXPECT_EQ(folderAgain, folder.string());
    EXPECT_EQ(path.Str(), "");
}

TEST_F(Dialogs, ReturnAnswersTheFirstButtonOfAnAlert)
{
    std::string title;
    std::string message;
    DialogScript script({{[&](GtkWindow* dialog) {
                              GValue value = G_VALUE_INIT;
                              g_value_init(&value, G_TYPE_STRING);
                              g_object_get_property(G_OBJECT(dialog), "text", &value);
                              title = g_value_get_string(&value);
                              g_value_unset(&value);
                              g_value_init(&value, G_TYPE_STRING);
                              g_object_get_property(G_OBJECT(dialog), "secondary-text", &value);
                              message = g_value_get_string(&value);
                              g_value_unset(&value);
                          },
                          {{"key", "Return"}}},
                         {nullptr, {{"key", "Escape"}}}});
    EXPECT_EQ(ConfirmYesNo("Sign out of 100% of %s %n?"), 0);
    EXPECT_EQ(title, "Confirm");
    EXPECT_EQ(message, "Sign out of 100% of %s %n?"); // passed as data, never as a format
    EXPECT_FALSE(ConfirmOkCancel("Escape is no OK"));
    EXPECT_TRUE(script.Done());
}

// A control over its whole root that runs what it is given when it is clicked.
class AskingControl : public Ctrl {
public:
    bool OnMouseLButtonDown(const TPoint<int>&, int) override
    {
        if (ask)
            ask();
        ask = nullptr;
        return true;
    }

    std::function<void()> ask;
};

class AskingWindows : public ZpTest::GtkOnXvfb {
protected:
    static void SetUpTestSuite()
    {
        GtkOnXvfb::SetUpTestSuite();
        RegisterWindowBackEndClasses();
        InitializeLibrary();
    }
    static void TearDownTestSuite() { UninitializeLibrary(); }
};

TEST_F(AskingWindows, AlertsAndPanelsAreTransientForTheWindowThatAsks)
{
    // The window whose control asks, and another one that has the keyboard focus.
    VObjectRef<VWindow> asker(new VWindow());
    VWindowAttributes attributes;
    attributes.Set("Zarn Pellucor", 0, TRect<int>(20, 20, 400, 300), TSize<int>(-1, -1));
    ASSERT_TRUE(asker->Create(attributes, true));
    VObjectRef<AskingControl> control(new AskingControl());
    control->SetBounds(TRect<int>(0, 0, 400, 300));
    asker->GetRoot()->AddChild(control);
    auto* askerWindow = static_cast<GtkWindow*>(asker->GetWindowHandle().window);

    GtkWidget* focused = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(focused), 300, 200);
    gtk_window_move(GTK_WINDOW(focused), 600, 100);
    gtk_widget_show(focused);
    ASSERT_TRUE(
        PumpUntil([&] { return gtk_widget_get_mapped(focused) && gtk_widget_get_mapped(GTK_WIDGET(askerWindow)); }));
    gdk_window_focus(gtk_widget_get_window(focused), GDK_CURRENT_TIME);
    ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(focused)) != FALSE; }));

    std::vector<GtkWindow*> parents;
    const auto parentOf = [&](GtkWindow* dialog) { parents.push_back(gtk_window_get_transient_for(dialog)); };
    const auto clickAsker = [&] {
        ASSERT_TRUE(XvfbDisplay::Get().Xdotool({"mousemove", std::to_string(asker->GetRect().x + 200),
                                                std::to_string(asker->GetRect().y + 150), "click", "1"}));
        EXPECT_TRUE(PumpUntil([&] { return !control->ask; }));
    };

    {
        SCOPED_TRACE("asked from no window's input: the focused window");
        DialogScript script({{parentOf, {{"key", "Return"}}}});
        ShowAlert("Nobody's");
        EXPECT_TRUE(script.Done());
    }
    {
        SCOPED_TRACE("a click in the asking window: an alert");
        DialogScript script({{parentOf, {{"key", "Return"}}}});
        control->ask = [] { ConfirmOkCancel("Go on?"); };
        clickAsker();
        EXPECT_TRUE(script.Done());
    }
    {
        SCOPED_TRACE("a click in the asking window: a file panel");
        DialogScript script({{parentOf, {{"key", "Escape"}}}});
        control->ask = [] {
            VString path;
            FileDialog::OpenFile("Open a ticket", VString(), FileDialog::FilterList(), path);
        };
        clickAsker();
        EXPECT_TRUE(script.Done());
    }
    EXPECT_EQ(parents, (std::vector<GtkWindow*>{GTK_WINDOW(focused), askerWindow, askerWindow}));

    gtk_widget_destroy(focused);
    control = nullptr;
    asker.Reset();
    ZpTest::Pump();
}

// Counts the presses that reach it, a double-click's second press as one more, as a button does.
class PressCounter : public Ctrl {
public:
    bool OnMouseLButtonDown(const TPoint<int>&, int) override
    {
        ++presses;
        return true;
    }
    bool OnMouseLButtonDblClick(const TPoint<int>& point, int flags) override
    {
        return OnMouseLButtonDown(point, flags);
    }

    int presses = 0;
};

// A double-click on the button of GTK's own question or folder chooser that closes it: its second
// press lands on the window beneath at the same spot, sooner than the double-click time, and
// reaches nothing there; a click elsewhere afterwards reaches the window as ever.
TEST_F(AskingWindows, ADoubleClickOnAButtonThatClosesAPanelReachesNothingBeneath)
{
    // Long enough for the panel to close and xdotool to start again on a loaded machine.
    GtkSettings* settings = gtk_settings_get_default();
    gint doubleClickTime = 0;
    g_object_get(settings, "gtk-double-click-time", &doubleClickTime, nullptr);
    g_object_set(settings, "gtk-double-click-time", 5000, nullptr);
    // Far from every panel: a click there begins a new run, whatever the time.
    const TPoint<int> elsewhere(20, 800);
    // The window beneath as large as the screen, nearly: the panels open over it.
    VObjectRef<VWindow> beneath(new VWindow());
    VWindowAttributes attributes;
    attributes.Set("Zarn Pellucor", 0, TRect<int>(0, 0, 1400, 860), TSize<int>(-1, -1));
    ASSERT_TRUE(beneath->Create(attributes, true));
    VObjectRef<PressCounter> counter(new PressCounter());
    counter->SetBounds(TRect<int>(0, 0, 1400, 860));
    beneath->GetRoot()->AddChild(counter);
    ASSERT_TRUE(
        PumpUntil([&] { return gtk_widget_get_mapped(static_cast<GtkWidget*>(beneath->GetWindowHandle().window)); }));

    const struct {
        const char* panel;
        const char* button;
        std::function<bool()> show; // whether the first click answered yes
    } panels[] = {
        {"the question", "No", [] { return ConfirmYesNo("Do you want to log out?") == 0; }},
        {"the folder chooser", "Cancel",
         [] {
             VString path;
             return FileDialog::ChooseDirectory("Choose a download location", VString("/tmp"), VString(), path, true);
         }},
    };
    for (const auto& panel : panels) {
        SCOPED_TRACE(panel.panel);
        counter->presses = 0;
        const ZpTest::WhenBoxShows firstClick(panel.button,
                                              [](const TPoint<int>& at) { ASSERT_TRUE(ZpTest::ClickAt(at)); });
        EXPECT_FALSE(panel.show());
        ASSERT_TRUE(firstClick.Where()) << "the panel's button never showed";
        ASSERT_TRUE(ZpTest::ClickAgainOnceTheBoxHasGone());
        ASSERT_TRUE(ZpTest::ClickAt(elsewhere));
        ASSERT_TRUE(PumpUntil([&] { return counter->presses > 0; }));
        ZpTest::Pump();
        EXPECT_EQ(counter->presses, 1) << "only the click elsewhere reached the window";
    }
    counter = nullptr;
    beneath.Reset();
    ZpTest::Pump();
    g_object_set(settings, "gtk-double-click-time", doubleClickTime, nullptr);
}

} // namespace
