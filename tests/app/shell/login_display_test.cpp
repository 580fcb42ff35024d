// A failed sign-in's "Login Error" as the native message box on the test's own X server: shown
// from the controller's timer, answered with Return, and the sign-in dialog stays up.

#include "app/MessageBox.h"
#include "app/Pellucor.h"
#include "app/dialogs/LoginDialog.h"
#include "app/dialogs/NativeMessageBox.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/core/timer/CStaticTimer.h"
#include "tests/app/shell/FakeAccountClient.h"
#include "tests/app/shell/NativeBoxAnswer.h"
#include "tests/app/shell/ShellGuiSupport.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

using ShellGuiTest::ResultLog;
using ShellGuiTest::Shown;
using ShellGuiTest::SteppedRoot;
using VCtrl::CtrlEvent;
using VFoundation::VObjectRef;
using ZpTest::XvfbDisplay;

namespace {

// GoogleTest takes ownership of both environments and sets them up in the order registered, so the
// framework is ready before the language.
const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new ShellGuiTest::Framework);
const auto* const kEnglish = ::testing::AddGlobalTestEnvironment(new ShellGuiTest::EnglishLanguage);

} // namespace

TEST(LoginErrorBox, AFailedSignInShowsTheNativeBoxAndTheDialogStays)
{
    XvfbDisplay::Get();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "GTK cannot open " << XvfbDisplay::Get().Name();
    InstallNativeMessageBox();
    auto fake = std::make_unique<ShellTest::FakeAccountClient>();
    // The move below hands the fake to the controller; this raw pointer is how the test still
    // answers its requests.
    ShellTest::FakeAccountClient* client = fake.get();
    Pellucor::CreateInstance(std::move(fake));

    SteppedRoot window(1000, 600);
    VObjectRef<LoginDialog> dialog(new LoginDialog());
    ResultLog results;
    dialog->SetHost(VObjectRef<VCtrl::Ctrl>(window.root.Get()));
    dialog->AddListener(&results);
    dialog->ShowDialog();
    window.Step(300);

    // Both passes use one dialog, so the second press makes a request only if the first failure
    // cleared the pending state.
    for (const int status : {0, 404}) {
        SCOPED_TRACE(status);
        dialog->GetLoginButton()->RaiseEvent(CtrlEvent::eAction);
        vantrix::vesmar::Response failed;
        failed.statusCode = status;
        // The newest request is the one to answer: index 0 in the first pass, 1 in the second.
        client->Answer(client->RequestCount() - 1, failed);

        Shown shown;
        // Scheduled before the tick, because the box holds up Tick() until it is answered; the
        // callback has to run from the box's own main loop.
        g_timeout_add(10, ShellGuiTest::AnswerWithReturn, &shown);
        VCtrl::CStaticTimer::GetInstance()->Tick(); // the answer, and the box inside it
        // Drops the source if it is still active, since it points at a local that ends with this
        // pass.
        g_source_remove_by_user_data(&shown);

        EXPECT_TRUE(shown.returnSent);
        EXPECT_FALSE(shown.closedByTest) << "Return closed it";
        EXPECT_EQ(shown.text, "Login Error");
        EXPECT_EQ(shown.secondary, "Login failed") << "the library gave no text; the box still has words";
        // Time for a slide-out to finish, so a dialog that was wrongly closing would have lost its
        // parent by the check below.
        window.Step(300);
        window.Step(300);
        EXPECT_TRUE(results.results.empty());
        EXPECT_EQ(dialog->GetParent(), window.root.Get()) << "still up for another try";
        EXPECT_FALSE(dialog->IsSignInPending());
    }
    EXPECT_EQ(client->RequestCount(), 2u);

    dialog->SetHost(nullptr);
    // The box function and the controller are process-wide, so they are reset here rather than
    // left to scope.
    SetMessageBoxFunction(nullptr);
    Pellucor::DestroyInstance();
}
