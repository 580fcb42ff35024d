// The application controller with a fake account client: the singleton and its services, the
// timer that pumps account results, what counts as success, and what reaches the log.

#include "app/DownloadLocation.h"
#include "app/Language.h"
#include "app/LogFile.h"
#include "app/MessageBox.h"
#include "app/Pellucor.h"
#include "app/ShellServicesImpl.h"
#include "gui/core/timer/CStaticTimer.h"
#include "tests/app/shell/FakeAccountClient.h"
#include "tests/app/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using ShellTest::FakeAccountClient;
using ShellTest::MakeResponse;
using Response = vantrix::vesmar::Response;
using UserDetails = vantrix::vesmar::UserDetails;

namespace {

// One tick of the global timer, as its GLib timeout gives it; the controller is its only client.
void TickGlobalTimer() { VCtrl::CStaticTimer::GetInstance()->Tick(); }

UserDetails Alice()
{
    UserDetails details;
    details.sub = "sub-alice";
    details.email = "alice@example.test";
    details.given_name = "Alice";
    details.family_name = "Liddell";
    return details;
}

class Controller : public testing::Test {
protected:
    void SetUp() override
    {
        ShellTest::ClearAppPreferences();
        std::filesystem::remove_all(LogsFolderPath().Str());
        auto fake = std::make_unique<FakeAccountClient>();
        m_fake = fake.get();
        Pellucor::CreateInstance(std::move(fake));
        m_controller = Pellucor::GetInstance();
    }
    void TearDown() override { Pellucor::DestroyInstance(); }

    std::vector<std::string> LoggedLines()
    {
        m_controller->GetLogFile()->FlushQueue();
        return ShellTest::LogLines();
    }
    // Answers the request and runs one tick of the controller's timer.
    void AnswerAndTick(size_t index, const Response& response, const UserDetails& details = {})
    {
        m_fake->Answer(index, response, details);
        TickGlobalTimer();
    }
    void SignInAlice()
    {
        m_controller->LoginFromBrowser([](const Response&) {});
        AnswerAndTick(m_fake->RequestCount() - 1, MakeResponse(200), Alice());
        ASSERT_TRUE(m_controller->IsSignedIn());
    }

    FakeAccountClient* m_fake = nullptr;
    Pellucor* m_controller = nullptr;
};

// Tells which thread ran it.
class SignallingJob : public VFoundation::VJob {
public:
    bool DoJob() override
    {
        ran.set_value(std::this_thread::get_id());
        return true;
    }
    float GetProgress() override { return 1.0f; }
    std::promise<std::thread::id> ran;
};

} // namespace

TEST_F(Controller, OneInstanceWithItsServices)
{
    Pellucor::CreateInstance(std::make_unique<FakeAccountClient>());
    EXPECT_EQ(Pellucor::GetInstance(), m_controller) << "a second CreateInstance does nothing";

    EXPECT_FALSE(m_controller->IsOnline());
    m_controller->SetOnline();
    EXPECT_TRUE(m_controller->IsOnline());
    EXPECT_FALSE(m_controller->IsSignedIn());
    EXPECT_EQ(m_controller->GetUserDetails(), UserDetails{});
    EXPECT_NE(m_controller->GetDownloadManager(), nullptr);
    ASSERT_NE(m_controller->GetLogFile(), nullptr);
    EXPECT_TRUE(m_controller->GetLogFile()->IsOpen());

    const struct {
        VFoundation::VJobServer* server;
        const char* name;
    } servers[] = {{m_controller->GetAuthServer(), "AuthServer"},
                   {m_controller->GetConnectionServer(), "ConnectionServer"},
                   {m_controller->GetScanningServer(), "ScanningServer"}};
    for (const auto& s : servers) {
        ASSERT_NE(s.server, nullptr) << s.name;
        EXPECT_EQ(s.server->GetName().Str(), s.name);
        EXPECT_EQ(s.server->GetThreadPriorityLevel(), 1) << s.name;
    }

    // Lines logged from anywhere reach the controller's log.
    LogFile::WriteApplicationLine("through the application route");
    EXPECT_EQ(LoggedLines(), std::vector<std::string>{"through the application route"});

    Pellucor::DestroyInstance();
    EXPECT_FALSE(Pellucor::HasInstance());
    Pellucor::DestroyInstance(); // nothing left to destroy
    testing::internal::CaptureStderr();
    LogFile::WriteApplicationLine("after the controller");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "after the controller\n");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(Pellucor::GetInstance(), "does not exist");
    Pellucor::CreateInstance(std::make_unique<FakeAccountClient>()); // for TearDown
}

// The servers' threads start with their first job, not with the controller: the first window
// does not wait for them, and a job queued before any thread runs still runs.
TEST_F(Controller, EachServersThreadStartsWithItsFirstJob)
{
    Pellucor::CreateInstance(std::make_unique<FakeAccountClient>());
    for (VFoundation::VJobServer* server :
         {m_controller->GetAuthServer(), m_controller->GetConnectionServer(), m_controller->GetScanningServer()}) {
        SCOPED_TRACE(server->GetName().Str());
        EXPECT_EQ(server->GetWorkerCount(), 0);
        auto* job = new SignallingJob();
        std::future<std::thread::id> ran = job->ran.get_future();
        VFoundation::VObjectRef<VFoundation::VJob> queued(job);
        ASSERT_TRUE(server->AddJob(queued, VFoundation::VJobServer::kStartIfIdle));
        ASSERT_EQ(ran.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_NE(ran.get(), std::this_thread::get_id());
        EXPECT_EQ(server->GetWorkerCount(), 1);
        EXPECT_EQ(server->GetThreadPriorityLevel(), 1);
    }
    Pellucor::DestroyInstance();
}

TEST_F(Controller, TheTimerPausesOnlyAfterTheAnswerThatLeavesNothingPending)
{
    EXPECT_FALSE(m_controller->IsTimerPaused()) << "the timer starts running";
    TickGlobalTimer();
    EXPECT_FALSE(m_controller->IsTimerPaused()) << "no results: the timer keeps running";

    m_controller->PauseTimer();
    int detailsAnswers = 0, productAnswers = 0;
    m_controller->RefreshUserDetails([&] { ++detailsAnswers; });
    EXPECT_FALSE(m_controller->IsTimerPaused()) << "a request resumes the timer";
    m_controller->GetRegisteredSoftware([&](const Response& response, const auto& products) {
        ++productAnswers;
        EXPECT_EQ(response.statusCode, 200);
        ASSERT_EQ(products.size(), 1u);
        EXPECT_EQ(products[0].sku, "ZW-QUELLAN");
    });
    EXPECT_EQ(m_controller->GetPendingRequestCount(), 2);

    m_fake->Answer(0, MakeResponse(200), Alice());
    EXPECT_EQ(detailsAnswers, 0) << "answers wait for the timer";
    TickGlobalTimer();
    EXPECT_EQ(detailsAnswers, 1);
    EXPECT_EQ(m_controller->GetPendingRequestCount(), 1);
    EXPECT_FALSE(m_controller->IsTimerPaused());

    AnswerAndTick(1, MakeResponse(200));
    EXPECT_EQ(productAnswers, 1);
    EXPECT_EQ(m_controller->GetPendingRequestCount(), 0);
    EXPECT_TRUE(m_controller->IsTimerPaused());

    // Paused, the timer runs nothing, even when a result waits.
    m_controller->Logout([](const Response&) {});
    m_controller->PauseTimer();
    m_fake->Answer(2, MakeResponse(200));
    TickGlobalTimer();
    EXPECT_TRUE(m_controller->IsSignedIn());
    m_controller->ResumeTimer();
    TickGlobalTimer();
    EXPECT_FALSE(m_controller->IsSignedIn());
    EXPECT_TRUE(m_controller->IsTimerPaused());

    // An empty user-details callback is allowed.
    m_controller->RefreshUserDetails(nullptr);
    AnswerAndTick(3, MakeResponse(200), Alice());
    EXPECT_EQ(m_controller->GetUserDetails(), Alice());
}

TEST_F(Controller, WhatCountsAsSuccessForEachRequest)
{
    using Kind = FakeAccountClient::Kind;
    const struct {
        Kind kind;
        int status;
        const char* error;
        bool success;
        bool endsSession = false; // an answer that nobody is signed in any more
    } cases[] = {
        {Kind::Login, 200, "", true},
        {Kind::Login, 100, "", true},
        {Kind::Login, 399, "", true},
        // A failed sign-in: the library signed the earlier session out before it began.
        {Kind::Login, 400, "", false, true},
        {Kind::Login, 99, "", false, true},
        {Kind::Login, 0, "", false, true},
        {Kind::Login, 200, "denied", false, true},
        {Kind::Logout, 200, "", true},
        // A failed sign-out has still ended the session here, unless its end could not be stored.
        {Kind::Logout, 0, "", false, true},
        {Kind::Logout, 302, "", true},
        {Kind::Logout, 500, "", false, true},
        {Kind::Logout, 200, "oops", false, true},
        {Kind::Logout, 0, vantrix::vesmar::Pellucor::kSignOutNotStored, false},
        {Kind::UserDetails, 200, "", true},
        {Kind::UserDetails, 0, "", true},
        {Kind::UserDetails, 0, "offline", false}, // the stored user is kept
        {Kind::UserDetails, 401, "", false, true},
        {Kind::UserDetails, 401, "expired", false, true},
        {Kind::UserDetails, 400, "User is not logged in", false, true},
        {Kind::UserDetails, 0, "User is not logged in", false, true}, // no token held: nothing was asked
        {Kind::UserDetails, 403, "forbidden", false},
        {Kind::UserDetails, 200, "odd", false},
        {Kind::Logout, 401, "User is not logged in", false, true},
    };
    UserDetails bob;
    bob.email = "bob@example.test";
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.kind) << ", status " << c.status
                                        << ", error \"" << c.error << '"');
        SignInAlice();
        std::optional<Response> delivered;
        bool detailsCallback = false;
        if (c.kind == Kind::Login)
            m_controller->LoginFromBrowser([&](const Response& r) { delivered = r; });
        else if (c.kind == Kind::Logout)
            m_controller->Logout([&](const Response& r) { delivered = r; });
        else
            m_controller->RefreshUserDetails([&] { detailsCallback = true; });
        AnswerAndTick(m_fake->RequestCount() - 1, MakeResponse(c.status, c.error), bob);

        if (c.kind == Kind::UserDetails) {
            EXPECT_TRUE(detailsCallback);
        } else {
            ASSERT_TRUE(delivered.has_value()) << "the caller always gets the response";
            EXPECT_EQ(delivered->statusCode, c.status);
            EXPECT_EQ(delivered->error, c.error);
        }
        const UserDetails expected = c.endsSession            ? UserDetails{}
                                     : !c.success             ? Alice()
                                     : c.kind == Kind::Logout ? UserDetails{}
                                                              : bob;
        EXPECT_EQ(m_controller->GetUserDetails(), expected);
        EXPECT_EQ(m_controller->GetPendingRequestCount(), 0);
    }
}

TEST_F(Controller, DetailedLinesOnlyWhenTheSwitchIsExactlyTrue)
{
    const auto run = [this] {
        m_controller->LoginFromBrowser([](const Response&) {});
        AnswerAndTick(m_fake->RequestCount() - 1, MakeResponse(200, "", R"({"email":"alice@example.test"})"), Alice());
        m_controller->Logout([](const Response&) {});
        AnswerAndTick(m_fake->RequestCount() - 1, MakeResponse(500, "Server said no"));
        m_controller->RefreshUserDetails(nullptr);
        AnswerAndTick(m_fake->RequestCount() - 1, MakeResponse(0), Alice());
        m_controller->GetRegisteredSoftware([](const Response&, const auto&) {});
        AnswerAndTick(m_fake->RequestCount() - 1, MakeResponse(401, "User is not logged in"));
    };
    for (const char* off : {"", "False", "true", "TRUE", "yes"}) {
        if (*off)
            WriteAppPreference(kDetailedErrorLogsKey, off);
        run();
    }
    EXPECT_TRUE(LoggedLines().empty());

    WriteAppPreference(kDetailedErrorLogsKey, "True");
    run();
    const std::string frame = Pellucor::kFrameLine;
    const std::vector<std::string> expected = {
        frame,
        "About to login from browser",
        frame,
        frame,
        "LoginFromBrowser response (status code, error, success)",
        "200",
        "",
        R"({"email":"alice@example.test"})",
        frame,
        frame,
        "About to logout",
        frame,
        frame,
        "Logout response (status code, error, success)",
        "500",
        "Server said no",
        "",
        frame,
        frame,
        "Failed to logout. Error details: ",
        "Server said no",
        frame,
        frame,
        "About to get user details",
        frame,
        frame,
        "User details response (status code, error, success)",
        "0",
        "",
        "",
        frame,
        // The products request writes nothing.
    };
    EXPECT_EQ(LoggedLines(), expected);
}

TEST_F(Controller, AProductsAnswerThatNobodyIsSignedInEndsTheSession)
{
    int ended = 0;
    m_controller->SetSessionEndedListener([&] { ++ended; });
    const struct {
        int status;
        const char* error;
        bool endsSession;
    } cases[] = {
        {401, "User is not logged in", true}, {401, "", true},  {0, "User is not logged in", true},
        {500, "Server said no", false},       {503, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << " \"" << c.error << '"');
        SignInAlice();
        m_controller->GetLocalSystem().products.assign(1, Software{});
        ended = 0;
        std::optional<Response> delivered;
        m_controller->GetRegisteredSoftware(
            [&](const Response& r, const std::vector<Pellucor::RegistrationDetails>&) { delivered = r; });
        AnswerAndTick(m_fake->RequestCount() - 1, MakeResponse(c.status, c.error));

        ASSERT_TRUE(delivered.has_value()) << "the caller still hears the answer";
        EXPECT_EQ(ended, c.endsSession ? 1 : 0);
        EXPECT_EQ(m_controller->IsSignedIn(), !c.endsSession);
        EXPECT_EQ(m_controller->GetLocalSystem().products.size(), c.endsSession ? 0u : 1u);
        EXPECT_EQ(m_fake->KindOf(m_fake->RequestCount() - 1), FakeAccountClient::Kind::Registrations)
            << "no sign-out request: that would also end the browser's session";
    }
    m_controller->SetSessionEndedListener(nullptr);
}

// The library signs the earlier session out before every sign-in: one that then fails leaves
// nobody signed in, and the user shown before (signed in offline from the stored session, where
// signing in again is open) goes with the session.
TEST_F(Controller, AFailedSignInEndsTheSessionShownBeforeIt)
{
    int ended = 0;
    m_controller->SetSessionEndedListener([&] { ++ended; });
    SignInAlice();
    m_controller->GetLocalSystem().products.assign(1, Software{});
    m_controller->LoginFromBrowser([](const Response&) {});
    AnswerAndTick(m_fake->RequestCount() - 1, MakeResponse(0, "Connection refused"));
    EXPECT_FALSE(m_controller->IsSignedIn());
    EXPECT_TRUE(m_controller->GetLocalSystem().products.empty());
    EXPECT_EQ(ended, 1);

    // With nobody shown, a failed sign-in has no session to end.
    m_controller->LoginFromBrowser([](const Response&) {});
    AnswerAndTick(m_fake->RequestCount() - 1, MakeResponse(0, "Connection refused"));
    EXPECT_EQ(ended, 1);
    m_controller->SetSessionEndedListener(nullptr);
}

TEST_F(Controller, DetailedLinesKeepSecretsOut)
{
    WriteAppPreference(kDetailedErrorLogsKey, "True");
    const std::string jwt = "eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiJhbGljZSJ9.c2lnbmF0dXJl";
    m_controller->LoginFromBrowser([](const Response&) {});
    AnswerAndTick(0, MakeResponse(401, "invalid_grant: code=auth-code-42&state=state-43",
                                  R"({"access_token":"opaque-access-44","refresh_token":"opaque-refresh-45",)"
                                  R"("id_token":")" +
                                      jwt + R"(","token_type":"Bearer"})"));
    const auto lines = LoggedLines();
    std::string all;
    for (const auto& line : lines)
        all += line + "\n";
    for (const std::string& secret :
         std::vector<std::string>{"auth-code-42", "state-43", "opaque-access-44", "opaque-refresh-45", jwt})
        EXPECT_EQ(all.find(secret), std::string::npos) << secret << " in\n" << all;
    EXPECT_NE(all.find(R"("access_token":"[redacted]")"), std::string::npos) << all;
    EXPECT_NE(all.find("invalid_grant: code=[redacted]&state=[redacted]"), std::string::npos) << all;
    EXPECT_NE(all.find(R"("token_type":"Bearer")"), std::string::npos) << "other members stay: " << all;
}

TEST_F(Controller, TheContentServerFollowsTheSwitchAtEveryCall)
{
    EXPECT_EQ(Pellucor::ContentServerUrl().Str(), "https://content.zarnworks.com");
    WriteAppPreference(kUseStagingApiKey, "True");
    EXPECT_EQ(Pellucor::ContentServerUrl().Str(), "https://content-staging.zarnworks.com");
    WriteAppPreference(kUseStagingApiKey, "true");
    EXPECT_EQ(Pellucor::ContentServerUrl().Str(), "https://content.zarnworks.com");

    // Configured bases: used when https (without a trailing "/"), else the built-in one.
    WriteAppPreference("ContentServerBaseUrl", "https://cdn.example.test/");
    WriteAppPreference("ContentServerStagingBaseUrl", "http://staging.example.test");
    EXPECT_EQ(Pellucor::ContentServerUrl().Str(), "https://cdn.example.test");
    WriteAppPreference(kUseStagingApiKey, "True");
    EXPECT_EQ(Pellucor::ContentServerUrl().Str(), "https://content-staging.zarnworks.com");
    EXPECT_EQ(Pellucor::ContentServerUrl().Str(), "https://content-staging.zarnworks.com");
    WriteAppPreference("ContentServerStagingBaseUrl", "HTTPS://staging.example.test");
    EXPECT_EQ(Pellucor::ContentServerUrl().Str(), "HTTPS://staging.example.test");

    EXPECT_EQ(LoggedLines(), std::vector<std::string>{"The staging content server address "
                                                      "\"http://staging.example.test\" is not an https address; "
                                                      "https://content-staging.zarnworks.com is used"});
}

TEST_F(Controller, TheShellServicesReachTheController)
{
    ShellServicesImpl services;
    EXPECT_EQ(services.ContentServerUrl().Str(), Pellucor::ContentServerUrl().Str());
    EXPECT_FALSE(services.IsDetailedErrorLoggingEnabled());
    WriteAppPreference(kDetailedErrorLogsKey, "True");
    EXPECT_TRUE(services.IsDetailedErrorLoggingEnabled());

    bool answered = false;
    services.GetRegisteredSoftware(
        [&](const Response& response, const auto&) { answered = response.statusCode == 200; });
    AnswerAndTick(0, MakeResponse(200));
    EXPECT_TRUE(answered);

    std::vector<std::string> boxes;
    SetMessageBoxFunction([&](const VFoundation::SString& title, const VFoundation::SString& text) {
        boxes.push_back(title.Str() + " / " + text.Str());
    });
    services.ShowMessageBox("Title", "Text");
    SetMessageBoxFunction(nullptr);
    EXPECT_EQ(boxes, std::vector<std::string>{"Title / Text"});

    // Questions reach the installed dialogs; without them the answer is No and nothing is chosen.
    VFoundation::SString chosen;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(services.ConfirmYesNo("Continue?"));
    EXPECT_FALSE(services.ChooseFolder("Pick one", "Folder", "/start", chosen));
    const std::string fallback = testing::internal::GetCapturedStderr();
    EXPECT_NE(fallback.find("Continue?"), std::string::npos) << fallback;
    std::vector<std::string> asked;
    SetConfirmFunction([&](const VFoundation::SString& question) {
        asked.push_back(question.Str());
        return true;
    });
    SetChooseFolderFunction([&](const VFoundation::SString& message, const VFoundation::SString& title,
                                const VFoundation::SString& start, VFoundation::SString& folder) {
        asked.push_back(message.Str() + " / " + title.Str() + " / " + start.Str());
        folder = "/chosen";
        return true;
    });
    EXPECT_TRUE(services.ConfirmYesNo("Continue?"));
    EXPECT_TRUE(services.ChooseFolder("Pick one", "Folder", "/start", chosen));
    SetConfirmFunction(nullptr);
    SetChooseFolderFunction(nullptr);
    EXPECT_EQ(asked, (std::vector<std::string>{"Continue?", "Pick one / Folder / /start"}));
    EXPECT_EQ(chosen.Str(), "/chosen");

    EXPECT_EQ(services.Translate("Retry").Str(), "") << "no language is current";
    EXPECT_EQ(services.LogsFolderPath().Str(), LogsFolderPath().Str());
    EXPECT_EQ(services.DownloadLocationPath().Str(), DownloadLocationPath().Str());

    services.WriteLogLine("from the products model");
    EXPECT_EQ(LoggedLines(), std::vector<std::string>{"from the products model"});
}
