// The session store against a keyring in each of its answers, on a Secret Service stand-in on a
// private session bus (tests/vesmar/fake_keyring.h), with the OpenID Connect rig behind: a key not
// given yet (locked, its prompt open or dismissed, a service starting or failing) never costs the
// stored session, and nothing is asked of the servers without a token meanwhile; only a keyring
// that answered that the key is gone (or that there is none) has the session set aside. Also: a
// client that goes away while its worker waits for a prompt ends that wait.

#include "lib/vesmar/Pellucor.h"
#include "lib/vesmar/internal/SessionKey.h"
#include "lib/vesmar/internal/SessionStore.h"
#include "lib/vesmar/internal/Utils.h"
#include "lib/vesmar/internal/WebApiRequest.h"
#include "tests/support/OidcRig.h"
#include "tests/support/TestEnvironment.h"
#include "tests/vesmar/client_fixture.h"
#include "tests/vesmar/fake_keyring.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace vantrix::vesmar;
using namespace vantrix::vesmar::internal;
using KeyringTest::FakeKeyring;
using KeyringTest::PrivateBus;

namespace {

// The attributes the library's key item carries.
const std::map<std::string, std::string> kKeyItem = {{"library", "com.zarnworks.vesmar"},
                                                     {"xdg:schema", "com.zarnworks.vesmar.SessionKey"}};
constexpr const char* kNotSignedInAnswer = "User is not logged in";

struct Details {
    Response response;
    UserDetails details;
};

// A session as a sign-in left it: the store's file and the key it was written with.
struct StoredSession {
    std::string file;
    std::string key;
    std::string token;
};

class KeyringAnswers : public testing::Test {
protected:
    static ZpTest::OidcRig& rig() { return ZpTest::OidcRig::Get(); }

    void SetUp() override
    {
        ASSERT_FALSE(PrivateBus::Get().Address().empty()) << "dbus-daemon did not start";
        ASSERT_TRUE(keyring.Ready());
        keyring.Reset();
        ASSERT_TRUE(keyring.OwnsName());
        rig().Reset();
        ZpTest::WriteLibraryPreferences({{kAuthBaseUrlKey, rig().AuthBaseUrl()},
                                         {kRegistrationsBaseUrlKey, rig().ApiBaseUrl()},
                                         {kCaFileKey, rig().CaFile().string()}});
        AlicesSession();
        keyring.Reset();
        std::filesystem::remove_all(storageFolder());
        rig().ClearLogs();
    }
    void TearDown() override { PrivateBus::Get().SetActivation(""); }

    // Alice signed in once through the library, with an unlocked keyring keeping the key.
    static const StoredSession& AlicesSession()
    {
        static const StoredSession session = [] {
            FakeKeyring& keyring = FakeKeyring::Shared();
            std::filesystem::remove_all(storageFolder());
            auto client = std::make_unique<Pellucor>(rig().ClientId());
            rig().SetBrowser({ZpTest::OidcBrowserMode::Http, "alice", "", false});
            std::optional<Response> signedIn;
            client->loginFromBrowser([&](const Response& r, const UserDetails&) { signedIn = r; });
            EXPECT_TRUE(ZpTest::PumpUntil(*client, [&] { return signedIn.has_value(); }));
            EXPECT_TRUE(signedIn && signedIn->isSuccess()) << (signedIn ? signedIn->error : "no answer");
            client.reset();
            const auto keys = keyring.Secrets(kKeyItem);
            EXPECT_EQ(keys.size(), 1u);
            return StoredSession{ZpTest::ReadFileBytes(sessionFilePath()), keys.empty() ? "" : keys.front(),
                                 readSessionRecord(rig().ClientId(), kTokenRecord)};
        }();
        return session;
    }

    // The next start: alice's session in the store, its key in the keyring.
    static void PlaceAlicesSession(FakeKeyring& keyring)
    {
        const StoredSession& session = AlicesSession();
        ASSERT_FALSE(session.file.empty());
        std::filesystem::remove_all(storageFolder());
        ASSERT_TRUE(createDirectory(storageFolder()));
        ZpTest::WriteFileBytes(sessionFilePath(), session.file);
        keyring.PutItem(kKeyItem, session.key);
    }

    static std::vector<std::filesystem::path> SetAside()
    {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(storageFolder()))
            if (entry.path().filename().string().starts_with("SESSION.unreadable-"))
                found.push_back(entry.path());
        return found;
    }
    static int UserInfoAsked() { return rig().CountLog("provider", "GET /userinfo"); }

    static void AskDetails(Pellucor& client, std::optional<Details>& outcome)
    {
        client.getUserDetails([&outcome](const Response& r, const UserDetails& d) { outcome = Details{r, d}; });
    }
    static Details AwaitDetails(Pellucor& client, std::optional<Details>& outcome)
    {
        EXPECT_TRUE(ZpTest::PumpUntil(client, [&] { return outcome.has_value(); })) << "no details answer";
        return outcome.value_or(Details{});
    }

    // One keyring service for the program, as one runs while the application starts again.
    FakeKeyring& keyring = FakeKeyring::Shared();
};

// Each answer the keyring can give when the application starts with a stored session, then the
// next save of the store. Prompts end at once here, answered or dismissed as the row says.
TEST_F(KeyringAnswers, EachAnswerLeavesTheStoredSessionAsItShould)
{
    // Each prepares the keyring; one that hands the service over to another instance returns it.
    using Prepare = std::function<std::unique_ptr<FakeKeyring>(FakeKeyring&)>;
    const struct Row {
        const char* answer;
        Prepare prepare;
        bool signedIn;           // the stored session is read and used
        bool setAsideByNextSave; // the keyring settled that the key is gone
    } rows[] = {
        {"unlocked", [](FakeKeyring&) { return nullptr; }, true, false},
        {"locked, the password typed",
         [](FakeKeyring& keyring) {
             keyring.SetLocked(true);
             keyring.SetPrompts(FakeKeyring::Prompts::Answered);
             return nullptr;
         },
         true, false},
        {"locked, the prompt dismissed",
         [](FakeKeyring& keyring) {
             keyring.SetLocked(true);
             keyring.SetPrompts(FakeKeyring::Prompts::Dismissed);
             return nullptr;
         },
         false, false},
        {"service restarted (a new instance answers)",
         [](FakeKeyring& keyring) {
             auto restarted = std::make_unique<FakeKeyring>(FakeKeyring::Present::Later);
             keyring.ReleaseName();
             restarted->TakeName();
             restarted->PutItem(kKeyItem, AlicesSession().key);
             return restarted;
         },
         true, false},
        {"service failing every call (restarting, broken)",
         [](FakeKeyring& keyring) {
             keyring.SetFailing(true);
             return nullptr;
         },
         false, false},
        {"no such key",
         [](FakeKeyring& keyring) {
             keyring.ClearItems();
             return nullptr;
         },
         false, true},
        {"an item of ours holding no key",
         [](FakeKeyring& keyring) {
             keyring.PutItem(kKeyItem, "not a key");
             return nullptr;
         },
         false, true},
        {"no service on the bus",
         [](FakeKeyring& keyring) {
             keyring.ReleaseName();
             return nullptr;
         },
         false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.answer);
        keyring.Reset();
        rig().ClearLogs();
        PlaceAlicesSession(keyring);
        const auto restarted = row.prepare(keyring);
        const bool lockedAtStart = keyring.Locked();
        const std::string before = ZpTest::ReadFileBytes(sessionFilePath());

        auto client = std::make_unique<Pellucor>(rig().ClientId());
        std::optional<Details> outcome;
        AskDetails(*client, outcome);
        const Details answer = AwaitDetails(*client, outcome);
        client.reset();
        if (row.signedIn) {
            EXPECT_TRUE(answer.response.isSuccess()) << answer.response.error;
            EXPECT_EQ(answer.details.email, "alice@example.test");
            EXPECT_EQ(UserInfoAsked(), 1);
        } else {
            EXPECT_EQ(answer.response.error, kNotSignedInAnswer);
            EXPECT_EQ(answer.details.email, "");
            EXPECT_EQ(UserInfoAsked(), 0) << "asked without a token";
            EXPECT_EQ(ZpTest::ReadFileBytes(sessionFilePath()), before) << "the stored session changed";
        }
        EXPECT_TRUE(SetAside().empty()) << "set aside by a read";
        // A locked keyring asks once for the start, whatever the answer, not once for every read.
        EXPECT_EQ(keyring.PromptsShown(), lockedAtStart ? 1 : 0);

        // The next save (a sign-out, a sign-in's first step) meets the same keyring.
        saveSessionRecord(rig().ClientId(), "", kTokenRecord);
        if (row.setAsideByNextSave) {
            ASSERT_EQ(SetAside().size(), 1u);
            EXPECT_EQ(ZpTest::ReadFileBytes(SetAside().front()), before);
        } else {
            EXPECT_TRUE(SetAside().empty()) << "a session the keyring may still open was set aside";
        }
        if (!row.signedIn && !row.setAsideByNextSave) {
            EXPECT_EQ(ZpTest::ReadFileBytes(sessionFilePath()), before) << "overwritten without its key";
        }
        for (const FakeKeyring* answering : {&keyring, restarted.get()}) {
            if (answering) {
                EXPECT_TRUE(answering->UnknownCalls().empty()) << testing::PrintToString(answering->UnknownCalls());
            }
        }
    }
}

// The keyring asks for its password when the application starts, and the user types it only
// later: until then nothing is asked of the servers and the stored session stays as it is; then
// it is read and the user signed in.
TEST_F(KeyringAnswers, ALockedKeyringIsWaitedForAndItsSessionUsedOnceItAnswers)
{
    PlaceAlicesSession(keyring);
    keyring.SetLocked(true);
    const std::string before = ZpTest::ReadFileBytes(sessionFilePath());

    // Started on a thread of its own: a client that waited for the keyring while being made
    // would hold the test up too.
    std::unique_ptr<Pellucor> client;
    std::optional<Details> outcome;
    std::thread starting([&] {
        client = std::make_unique<Pellucor>(rig().ClientId());
        AskDetails(*client, outcome);
    });
    ASSERT_TRUE(keyring.AwaitPrompts(1)) << "the keyring never asked for its password";

    EXPECT_EQ(UserInfoAsked(), 0) << "asked while the keyring had not given the key";
    EXPECT_EQ(ZpTest::ReadFileBytes(sessionFilePath()), before);
    EXPECT_TRUE(SetAside().empty());

    keyring.EndPrompt(true);
    starting.join();
    const Details answer = AwaitDetails(*client, outcome);
    EXPECT_TRUE(answer.response.isSuccess()) << answer.response.error;
    EXPECT_EQ(answer.details.email, "alice@example.test");
    EXPECT_EQ(keyring.PromptsShown(), 1);
    EXPECT_EQ(rig().CountLog("provider", "GET /userinfo 200"), 1);
    EXPECT_TRUE(SetAside().empty());
    EXPECT_EQ(readSessionRecord(rig().ClientId(), kTokenRecord), AlicesSession().token);
}

// A keyring that the bus starts on demand (the service still starting, or starting again after
// it went) is waited for in the same way.
TEST_F(KeyringAnswers, AKeyringStillStartingIsWaitedFor)
{
    keyring.ReleaseName();
    PlaceAlicesSession(keyring);
    const auto started = ZpTest::MakeScratchDir("activation") / "started";
    const auto release = started.parent_path() / "release";
    ASSERT_EQ(mkfifo(release.c_str(), 0600), 0);
    // The bus runs this to start the service; the test then plays the service that came up.
    PrivateBus::Get().SetActivation("touch '" + started.string() + "'\nexec timeout 120 cat '" + release.string() +
                                    "' >/dev/null\n");

    auto client = std::make_unique<Pellucor>(rig().ClientId());
    std::optional<Details> outcome;
    AskDetails(*client, outcome);
    const auto deadline = std::chrono::steady_clock::now() + KeyringTest::kBrokenTestBound;
    while (!std::filesystem::exists(started) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(started)) << "the bus never started the keyring";
    EXPECT_EQ(UserInfoAsked(), 0);
    EXPECT_FALSE(outcome.has_value());

    ASSERT_TRUE(keyring.TakeName());
    const Details answer = AwaitDetails(*client, outcome);
    EXPECT_TRUE(answer.response.isSuccess()) << answer.response.error;
    EXPECT_EQ(answer.details.email, "alice@example.test");
    EXPECT_TRUE(SetAside().empty());
    // The starter ends once the other end of its pipe has been opened and closed.
    const int writer = open(release.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0)
        close(writer);
}

// Storing, the last step of a sign-in, while the keyring keeps its key back: the sign-in fails
// and says so, and the session stored before it is still there, for when the keyring opens.
TEST_F(KeyringAnswers, ASignInTheKeyringWillNotStoreFailsAndKeepsTheStoredSession)
{
    PlaceAlicesSession(keyring);
    keyring.SetLocked(true);
    keyring.SetPrompts(FakeKeyring::Prompts::Dismissed);
    const std::string before = ZpTest::ReadFileBytes(sessionFilePath());

    auto client = std::make_unique<Pellucor>(rig().ClientId());
    rig().SetBrowser({ZpTest::OidcBrowserMode::Http, "bob", "", false});
    std::optional<Response> signedIn;
    client->loginFromBrowser([&](const Response& r, const UserDetails&) { signedIn = r; });
    ASSERT_TRUE(ZpTest::PumpUntil(*client, [&] { return signedIn.has_value(); }));
    client.reset();

    // Its first step, the sign-out of the session before it, cannot be stored: it ends there,
    // before the browser, as nothing it brought could be stored either.
    EXPECT_FALSE(signedIn->isSuccess());
    EXPECT_EQ(signedIn->error, kSessionNotEnded);
    EXPECT_EQ(rig().CountLog("browser", "/oauth2/auth?"), 0) << "the browser was asked";
    EXPECT_EQ(rig().CountLog("provider", "POST /oauth2/token"), 0) << "a code was exchanged";
    EXPECT_EQ(UserInfoAsked(), 0);
    EXPECT_EQ(ZpTest::ReadFileBytes(sessionFilePath()), before);
    EXPECT_TRUE(SetAside().empty());
    keyring.SetLocked(false);
    EXPECT_EQ(readSessionRecord(rig().ClientId(), kTokenRecord), AlicesSession().token);
}

// Signed in, the keyring locked meanwhile and its prompt dismissed at the sign-out: the sign-out
// cannot be stored, so it fails and the session goes on (a session ended here alone would come
// back from the store at the next start); with the keyring open again it is stored.
TEST_F(KeyringAnswers, ASignOutTheKeyringWillNotStoreFailsAndTheSessionGoesOn)
{
    PlaceAlicesSession(keyring);
    auto client = std::make_unique<Pellucor>(rig().ClientId());
    std::optional<Details> outcome;
    AskDetails(*client, outcome);
    ASSERT_TRUE(AwaitDetails(*client, outcome).response.isSuccess());
    keyring.SetLocked(true);
    keyring.SetPrompts(FakeKeyring::Prompts::Dismissed);
    const std::string before = ZpTest::ReadFileBytes(sessionFilePath());

    std::optional<Response> signedOut;
    client->logout([&](const Response& r) { signedOut = r; });
    ASSERT_TRUE(ZpTest::PumpUntil(*client, [&] { return signedOut.has_value(); }));
    EXPECT_FALSE(signedOut->isSuccess());
    EXPECT_EQ(signedOut->error, kSessionNotEnded);
    EXPECT_EQ(ZpTest::ReadFileBytes(sessionFilePath()), before);
    EXPECT_TRUE(SetAside().empty());

    keyring.SetLocked(false);
    EXPECT_EQ(readSessionRecord(rig().ClientId(), kTokenRecord), AlicesSession().token) << "the session went";
    signedOut.reset();
    client->logout([&](const Response& r) { signedOut = r; });
    ASSERT_TRUE(ZpTest::PumpUntil(*client, [&] { return signedOut.has_value(); }));
    EXPECT_NE(signedOut->error, kSessionNotEnded);
    EXPECT_EQ(readSessionRecord(rig().ClientId(), kTokenRecord), "null");
}

TEST_F(KeyringAnswers, DestroyingTheClientEndsAKeyringPromptOfItsSignIn)
{
    // A keyring without the key, whose every store waits behind a prompt nobody answers. Nothing
    // answers at the account server; a stored session (unreadable here) makes the sign-in's
    // sign-out rewrite the store, which asks the keyring to keep a new key.
    keyring.SetLocked(true);
    ZpTest::WriteLibraryPreferences({{kAuthBaseUrlKey, "https://127.0.0.1:9"}});
    ASSERT_TRUE(createDirectory(storageFolder()));
    ZpTest::WriteFileBytes(sessionFilePath(), "a session of an earlier run");

    auto client = std::make_unique<Pellucor>("keyring-wait-test");
    bool called = false;
    client->loginFromBrowser([&called](const Response&, const UserDetails&) { called = true; });
    ASSERT_TRUE(keyring.AwaitPrompts(1)) << "the sign-in never reached the keyring's prompt";

    // The application quits: the client goes while its worker waits for the prompt.
    std::promise<void> destroyed;
    std::thread quitting([&] {
        client.reset();
        destroyed.set_value();
    });
    auto joined = destroyed.get_future();
    const bool ended = joined.wait_for(KeyringTest::kBrokenTestBound) == std::future_status::ready;
    EXPECT_TRUE(ended) << "destroying the client waited for the keyring's prompt";
    if (!ended)
        keyring.EndPrompt(false); // only so that the broken test itself can end
    quitting.join();
    EXPECT_TRUE(keyring.DismissedByClient()) << "the prompt was left on screen";
    EXPECT_FALSE(called);
}

// A save that needs a new key (no store yet) while the keyring keeps its answer back: no key is
// made anywhere, neither a second item in the keyring nor a key file beside the store, and the
// save fails. A key made then would stand beside the one the keyring holds (or may yet hold), and
// a key file puts the session's key on the disk of a desktop whose keyring runs.
TEST_F(KeyringAnswers, NoKeyIsMadeWhileTheKeyringKeepsItsAnswer)
{
    const struct Row {
        const char* answer;
        bool keyHeld; // the keyring holds a key of ours (locked)
        FakeKeyring::Prompts prompts;
        bool failing;   // every call answered with an error
        bool cancelled; // the waiting thread's owner ends the wait (a quit)
    } rows[] = {
        {"its prompt dismissed, a key held", true, FakeKeyring::Prompts::Dismissed, false, false},
        {"its prompt dismissed, no key held yet", false, FakeKeyring::Prompts::Dismissed, false, false},
        {"not answering", true, FakeKeyring::Prompts::Dismissed, true, false},
        {"the wait cancelled, no key held yet", false, FakeKeyring::Prompts::WaitForTest, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.answer);
        keyring.Reset();
        std::filesystem::remove_all(storageFolder());
        if (row.keyHeld)
            keyring.PutItem(kKeyItem, AlicesSession().key);
        keyring.SetLocked(true);
        keyring.SetPrompts(row.prompts);
        keyring.SetFailing(row.failing);

        SecretServiceWaits waits;
        bool saved = true;
        std::thread saving([&] {
            const SecretServiceWaits::Scope scope(waits);
            saved = saveSessionRecord(rig().ClientId(), "{}", kTokenRecord);
        });
        if (row.cancelled) {
            EXPECT_TRUE(keyring.AwaitPrompts(1)) << "the keyring never asked";
            waits.cancel();
        }
        saving.join();

        EXPECT_FALSE(saved);
        EXPECT_FALSE(std::filesystem::exists(sessionKeyFilePath())) << "a key file beside a keyring";
        keyring.SetFailing(false);
        EXPECT_EQ(keyring.Secrets(kKeyItem).size(), row.keyHeld ? 1u : 0u) << "a key made in the keyring";
        EXPECT_EQ(ZpTest::ReadFileBytes(sessionFilePath()), "") << "a store written";
    }
}

} // namespace
