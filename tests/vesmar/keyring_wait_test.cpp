// The session store against a keyring in each of its answers, on a Secret Service stand-in on a
// private session bus (tests/vesmar/fake_keyring.h), with the OpenID Connect rig behind: a key not
// given yet (locked, its prompt open or dismissed, a service starting or failing) never costs the
// stored session, and nothing is asked of the servers without a token meanwhile; only a keyring
// that answered that the key is gone (or that there is none) has the session set aside. A sign-in
// after one the keyring refused is stored whole, and the session file stays free for other programs
// while a prompt is up. Also: a client that goes away while its worker waits for a prompt ends that
// wait.

#include "lib/vesmar/Pellucor.h"
#include "lib/vesmar/internal/FileUtils.h"
#include "lib/vesmar/internal/SessionKey.h"
#include "lib/vesmar/internal/SessionStore.h"
#include "lib/vesmar/internal/UserDetailsStore.h"
#include "lib/vesmar/internal/Utils.h"
#include "lib/vesmar/internal/WebApiRequest.h"
#include "tests/support/OidcRig.h"
#include "tests/support/TestEnvironment.h"
#include "tests/vesmar/client_fixture.h"
#include "tests/vesmar/fake_keyring.h"
#include "tests/vesmar/store_drive.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace vantrix::vesmar;
using namespace vantrix::vesmar::internal;
using KeyringTest::FakeKeyring;
using KeyringTest::PrivateBus;

namespace {

const auto* const kOwnMounts = testing::AddGlobalTestEnvironment(new ZpTest::OwnMountNamespace);

// The attributes the library's key item carries.
const std::map<std::string, std::string> kKeyItem = {{"library", "com.zarnworks.vesmar"},
                                                     {"xdg:schema", "com.zarnworks.vesmar.SessionKey"}};
constexpr const char* kNotSignedInAnswer = "User is not logged in";

struct Details {
    Response response;
    UserDetails details;
};

// The window's thread (the test's, which pumps the client) and the keyring's prompts. The window's
// thread answers each prompt once it sees it, which shows that it ran while the prompt was up. A
// prompt it has not seen within the bound (it waits in the prompt itself, frozen) is dismissed by
// the watch, so that the broken test can end, and counted as a freeze.
class PromptWatch {
public:
    // What the user (or the keyring) does with a prompt on screen.
    using Answer = std::function<void(FakeKeyring&)>;

    PromptWatch(FakeKeyring& keyring, Answer answer) : m_keyring(keyring), m_answer(std::move(answer))
    {
        keyring.OnPromptShown([this] {
            std::lock_guard lock(m_mutex);
            ++m_shown;
            m_changed.notify_all();
        });
        m_thread = std::thread([this] { Watch(); });
    }
    ~PromptWatch()
    {
        m_keyring.OnPromptShown({});
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    PromptWatch(const PromptWatch&) = delete;
    PromptWatch& operator=(const PromptWatch&) = delete;

    // On the window's thread, between pumps: answers each prompt up now, after whileUp().
    void Tend(const std::function<void()>& whileUp)
    {
        for (int up = Claim(m_answered); up > 0; --up) {
            whileUp();
            m_answer(m_keyring);
        }
    }
    int Answered() const
    {
        std::lock_guard lock(m_mutex);
        return m_answered;
    }
    int Freezes() const
    {
        std::lock_guard lock(m_mutex);
        return m_freezes;
    }

private:
    // Takes the prompts shown and not yet claimed, counting them in `by`; how many.
    int Claim(int& by)
    {
        std::lock_guard lock(m_mutex);
        const int claimed = m_shown - m_claimed;
        m_claimed = m_shown;
        by += claimed;
        m_changed.notify_all();
        return claimed;
    }
    void Watch()
    {
        std::unique_lock lock(m_mutex);
        while (true) {
            m_changed.wait(lock, [&] { return m_stop || m_shown > m_claimed; });
            if (m_stop)
                return;
            const int up = m_shown;
            if (m_changed.wait_for(lock, KeyringTest::kBrokenTestBound, [&] { return m_stop || m_claimed >= up; }))
                continue;
            lock.unlock();
            for (int frozen = Claim(m_freezes); frozen > 0; --frozen) {
                if (!m_keyring.OwnsName())
                    m_keyring.TakeName();
                m_keyring.EndPrompt(false);
            }
            lock.lock();
        }
    }

    FakeKeyring& m_keyring;
    const Answer m_answer;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_shown = 0, m_claimed = 0, m_answered = 0, m_freezes = 0; // with m_mutex held
    bool m_stop = false;
    std::thread m_thread;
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
            const std::optional<Response> signedIn = ZpTest::SignInThroughTheBrowser(*client);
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
    // Everything asked of the servers (and of the browser) since the logs were cleared.
    static std::vector<std::string> ServerRequests()
    {
        std::vector<std::string> asked;
        for (const char* log : {"provider", "api", "picture", "browser"})
            for (const std::string& entry : rig().Log(log))
                asked.push_back(std::string(log) + ": " + entry);
        return asked;
    }

    // Pumps the client on this thread, the window's, until done() holds, tending every prompt: the
    // library is to say that it waits for the keyring while one is up.
    static bool PumpTending(Pellucor& client, PromptWatch& watch, const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + 3 * KeyringTest::kBrokenTestBound;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            watch.Tend([&client] { EXPECT_TRUE(client.waitsForKeyring()) << "a prompt up, and no word of the wait"; });
            if (client.hasPendingResults())
                client.processPendingResults();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Whether the work ends while the keyring's prompt is up, with what is done meanwhile on this
    // thread. A wait that does not end is ended by the prompt going, only so that the broken test
    // itself can end.
    static bool EndsWhileThePromptIsUp(FakeKeyring& service, const std::function<void()>& work,
                                       const std::function<void()>& meanwhile = {})
    {
        auto done = std::async(std::launch::async, work);
        if (meanwhile)
            meanwhile();
        if (done.wait_for(KeyringTest::kBrokenTestBound) == std::future_status::ready)
            return true;
        service.TakeName();
        service.EndPrompt(false);
        return false;
    }

    // Alice signed in through the browser by a new client, whose next request renews her session
    // (issued for less than the renewal's margin); the renewal is not due again. Null where the
    // sign-in failed.
    static std::unique_ptr<Pellucor> SignedInForOneRenewal()
    {
        rig().SetBrowser({ZpTest::OidcBrowserMode::Http, "alice", "", false});
        rig().SetAccessTokenLifetime(std::chrono::seconds(120));
        auto client = std::make_unique<Pellucor>(rig().ClientId());
        const std::optional<Response> signedIn = ZpTest::SignInThroughTheBrowser(*client);
        EXPECT_TRUE(signedIn && signedIn->isSuccess()) << (signedIn ? signedIn->error : "no answer");
        rig().SetAccessTokenLifetime(std::chrono::hours(1));
        return signedIn && signedIn->isSuccess() ? std::move(client) : nullptr;
    }
    // The next start is signed in with the session stored, never sending a spent refresh token.
    static void ExpectTheNextStartSignedIn()
    {
        Pellucor client(rig().ClientId());
        std::optional<Details> outcome;
        AskDetails(client, outcome);
        const Details next = AwaitDetails(client, outcome);
        EXPECT_TRUE(next.response.isSuccess()) << next.response.error;
        EXPECT_EQ(rig().CountLog("provider", "refresh_token 400"), 0) << "a spent refresh token was sent";
    }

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
        {"locked since the keyring started (its search finds nothing), the password typed",
         [](FakeKeyring& keyring) {
             keyring.SetLockedSinceStart();
             keyring.SetPrompts(FakeKeyring::Prompts::Answered);
             return nullptr;
         },
         true, false},
        {"locked since the keyring started, the prompt dismissed",
         [](FakeKeyring& keyring) {
             keyring.SetLockedSinceStart();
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
            // A keyring that has not answered ends the request and says so; one that has settled
            // that no key reads the store leaves nobody signed in.
            EXPECT_EQ(answer.response.error, row.setAsideByNextSave ? kNotSignedInAnswer : Pellucor::kKeyringRefused);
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
    const std::optional<Response> signedIn = ZpTest::SignInThroughTheBrowser(*client);
    ASSERT_TRUE(signedIn.has_value());
    client.reset();

    // Its first step, the sign-out of the session before it, cannot be stored: it ends there,
    // before the browser, as nothing it brought could be stored either, saying what it needs.
    EXPECT_FALSE(signedIn->isSuccess());
    EXPECT_EQ(signedIn->error, Pellucor::kSignInNeedsKeyring);
    EXPECT_EQ(rig().CountLog("browser", "/oauth2/auth?"), 0) << "the browser was asked";
    EXPECT_EQ(rig().CountLog("provider", "POST /oauth2/token"), 0) << "a code was exchanged";
    EXPECT_EQ(UserInfoAsked(), 0);
    EXPECT_EQ(ZpTest::ReadFileBytes(sessionFilePath()), before);
    EXPECT_TRUE(SetAside().empty());
    keyring.SetLocked(false);
    EXPECT_EQ(readSessionRecord(rig().ClientId(), kTokenRecord), AlicesSession().token);
}

// Nothing stored and the keyring not open: a sign-in whose store the keyring refuses fails in its
// words, and the next one, the keyring open, stores the whole session: its token with the server's
// keys that check it, which the refused one had fetched already. The next start is signed in, and
// asks the keyring nothing more.
TEST_F(KeyringAnswers, ASignInAfterOneTheKeyringRefusedIsKeptForTheNextStart)
{
    const struct Row {
        const char* refused;
        std::function<void(FakeKeyring&)> prepare;
    } rows[] = {
        {"locked, its prompt cancelled", [](FakeKeyring& locked) { locked.SetLocked(true); }},
        {"locked since it started, its prompt cancelled", [](FakeKeyring& locked) { locked.SetLockedSinceStart(); }},
        {"open, the new key's store asked and cancelled (done, nothing kept)",
         [](FakeKeyring& asking) { asking.PromptAtEveryStore(true); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.refused);
        keyring.Reset();
        std::filesystem::remove_all(storageFolder());
        rig().SetBrowser({ZpTest::OidcBrowserMode::Http, "alice", "", false});
        row.prepare(keyring);
        keyring.SetPrompts(FakeKeyring::Prompts::Dismissed);
        auto client = std::make_unique<Pellucor>(rig().ClientId());
        const std::optional<Response> refused = ZpTest::SignInThroughTheBrowser(*client);
        ASSERT_TRUE(refused.has_value());
        EXPECT_EQ(refused->error, Pellucor::kSignInNeedsKeyring);

        keyring.PromptAtEveryStore(false);
        keyring.SetPrompts(FakeKeyring::Prompts::Answered);
        const std::optional<Response> signedIn = ZpTest::SignInThroughTheBrowser(*client);
        ASSERT_TRUE(signedIn && signedIn->isSuccess()) << (signedIn ? signedIn->error : "no answer");
        client.reset();

        const int promptsBefore = keyring.PromptsShown();
        client = std::make_unique<Pellucor>(rig().ClientId());
        std::optional<Details> outcome;
        AskDetails(*client, outcome);
        const Details next = AwaitDetails(*client, outcome);
        EXPECT_TRUE(next.response.isSuccess()) << next.response.error;
        EXPECT_EQ(next.details.email, "alice@example.test");
        EXPECT_EQ(keyring.PromptsShown(), promptsBefore) << "the next start asked the keyring";
    }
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
    EXPECT_EQ(readSessionRecord(rig().ClientId(), kTokenRecord), "");
    // The sign-out opens the server's sign-out page in the browser, a program of its own that
    // tells the rig once it has started, which takes long on a busy machine: its word is awaited
    // here, or it would land among what a later test counts as asked of the servers.
    EXPECT_TRUE(rig().WaitForLog("browser", "/oauth2/sessions/logout", KeyringTest::kBrokenTestBound))
        << "the server's sign-out page was never opened";
}

// Signed out, however the session ended, the next start asks the keyring nothing, locked as it
// may be since the desktop's login: nothing of the session is left in the store for it to open,
// and the start finds nobody signed in without a prompt. A store an earlier version left at its
// sign-out (the server's keys and empty details kept) costs one prompt, the first start's, after
// which nothing of it is left either.
TEST_F(KeyringAnswers, SignedOutTheNextStartAsksTheKeyringNothing)
{
    const auto signedInClient = [] {
        auto client = std::make_unique<Pellucor>(rig().ClientId());
        std::optional<Details> first;
        AskDetails(*client, first);
        EXPECT_TRUE(AwaitDetails(*client, first).response.isSuccess());
        return client;
    };
    const struct Row {
        const char* ended;
        std::function<void()> signOut; // from alice's stored session, the keyring open
        int promptsAtFirstStart;       // the keyring locked, the password typed
    } rows[] = {
        {"Log Out",
         [&] {
             auto client = signedInClient();
             std::optional<Response> signedOut;
             client->logout([&](const Response& r) { signedOut = r; });
             ASSERT_TRUE(ZpTest::PumpUntil(*client, [&] { return signedOut.has_value(); }));
             EXPECT_TRUE(signedOut->isSuccess()) << signedOut->error;
             EXPECT_TRUE(rig().WaitForLog("browser", "/oauth2/sessions/logout", KeyringTest::kBrokenTestBound));
         },
         0},
        {"the server refused the user information",
         [&] {
             rig().SetFault("/userinfo", 401);
             auto client = std::make_unique<Pellucor>(rig().ClientId());
             std::optional<Details> refused;
             AskDetails(*client, refused);
             EXPECT_EQ(AwaitDetails(*client, refused).response.error, "Login failed");
             rig().SetFault("/userinfo", 0);
         },
         0},
        {"a sign-in given up before the browser answered (it signs out first)",
         [&] {
             rig().SetBrowser({ZpTest::OidcBrowserMode::Record, "alice", "", false});
             auto client = signedInClient();
             std::optional<Response> given;
             client->loginFromBrowser([&](const Response& r, const UserDetails&) { given = r; });
             EXPECT_TRUE(ZpTest::PumpUntil(*client, [] { return rig().CountLog("browser", "/oauth2/auth?") > 0; }))
                 << "the browser was never opened";
             client->cancelLoginFromBrowser();
             ASSERT_TRUE(ZpTest::PumpUntil(*client, [&] { return given.has_value(); }));
             EXPECT_EQ(given->error, Pellucor::kSignInCancelled);
         },
         0},
        {"an earlier version's Log Out",
         [] {
             ASSERT_TRUE(saveSessionRecord(rig().ClientId(), "", kTokenRecord));
             ASSERT_TRUE(saveSessionRecord(rig().ClientId(), userDetailsJson(UserDetails{}), kUserDetailsRecord));
         },
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ended);
        keyring.Reset();
        rig().Reset();
        PlaceAlicesSession(keyring);
        keyring.SetPrompts(FakeKeyring::Prompts::Answered);
        row.signOut();
        ASSERT_EQ(keyring.PromptsShown(), 0);
        rig().ClearLogs();

        for (const int start : {1, 2}) {
            SCOPED_TRACE(start == 1 ? "the first start" : "the next start");
            keyring.SetLocked(true);
            keyring.SetPrompts(start == 1 ? FakeKeyring::Prompts::Answered : FakeKeyring::Prompts::Dismissed);
            const int promptsBefore = keyring.PromptsShown();
            auto client = std::make_unique<Pellucor>(rig().ClientId());
            std::optional<Details> outcome;
            AskDetails(*client, outcome);
            const Details answer = AwaitDetails(*client, outcome);
            client.reset();
            EXPECT_EQ(answer.response.error, kNotSignedInAnswer);
            EXPECT_EQ(keyring.PromptsShown() - promptsBefore, start == 1 ? row.promptsAtFirstStart : 0)
                << "signed out, the start asked the keyring";
            EXPECT_EQ(ServerRequests(), std::vector<std::string>{}) << "asked without a session";
        }
    }
}

// A renewal that a full disk refused is stored at the quit, once there is room again, with the key
// the keyring gives unasked, slow as it may be: the next start is signed in. A keyring locked since
// then is not asked for its password at the quit, when nobody is there to answer: no prompt comes
// up, the quit does not wait, and the store keeps what it held. A keyring gone from the bus (a
// desktop session ending) has nothing made or moved at the quit: the store, which the vendor's other
// programs share, stays as it was for the keyring's return, and no key file comes beside it.
TEST_F(KeyringAnswers, AtTheQuitARenewalTheDiskRefusedIsStoredWithoutAPrompt)
{
    const auto nothing = [](FakeKeyring&) {};
    const struct Row {
        const char* keyringAtTheQuit;
        std::function<void(FakeKeyring&)> beforeTheQuit;
        std::function<void(FakeKeyring&)> whileItQuits;
        bool stored; // the renewal, and the next start signed in with it
    } rows[] = {
        {"open", nothing, nothing, true},
        {"slow to answer", [](FakeKeyring& slow) { slow.HoldAnswers(); },
         [](FakeKeyring& slow) {
             EXPECT_TRUE(slow.AwaitHeldCall()) << "the quit never asked the keyring";
             slow.ReleaseAnswers();
         },
         true},
        {"locked since the renewal", [](FakeKeyring& locked) { locked.SetLocked(true); }, nothing, false},
        {"gone from the bus", [](FakeKeyring& gone) { gone.ReleaseName(); }, nothing, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keyringAtTheQuit);
        keyring.Reset();
        rig().Reset();
        std::filesystem::remove_all(storageFolder());
        ZpTest::StoreDrive drive;
        if (!drive.WhyNot().empty())
            GTEST_SKIP() << drive.WhyNot();
        auto client = SignedInForOneRenewal();
        ASSERT_TRUE(client);
        drive.Fill();
        const std::string before = ZpTest::ReadFileBytes(sessionFilePath());
        const int renewed = rig().CountLog("provider", "refresh_token 200");
        std::optional<Details> outcome;
        AskDetails(*client, outcome);
        ASSERT_TRUE(AwaitDetails(*client, outcome).response.isSuccess());
        ASSERT_EQ(rig().CountLog("provider", "refresh_token 200"), renewed + 1);
        ASSERT_EQ(ZpTest::ReadFileBytes(sessionFilePath()), before) << "the full disk took the renewal";
        drive.Free();

        const std::vector<std::string> keys = keyring.Secrets(kKeyItem);
        row.beforeTheQuit(keyring);
        keyring.SetPrompts(FakeKeyring::Prompts::Dismissed);
        const int prompts = keyring.PromptsShown();
        EXPECT_TRUE(EndsWhileThePromptIsUp(
            keyring, [&] { client.reset(); }, [&] { row.whileItQuits(keyring); }))
            << "the quit waited for a prompt";
        EXPECT_EQ(keyring.PromptsShown(), prompts) << "a prompt at the quit";
        if (!row.stored) {
            EXPECT_TRUE(ZpTest::ReadFileBytes(sessionFilePath()) == before) << "the store changed at the quit";
            EXPECT_TRUE(SetAside().empty()) << "the store set aside at the quit";
            EXPECT_FALSE(std::filesystem::exists(sessionKeyFilePath())) << "a key file made at the quit";
            EXPECT_EQ(keyring.Secrets(kKeyItem), keys) << "a key made at the quit";
            continue;
        }
        ExpectTheNextStartSignedIn();
    }
}

// The quit comes while a renewal's answer is being stored, the keyring slow to give its key: no
// prompt is let up at the quit, but what the keyring gives unasked is waited for (for a bound, of
// some seconds: a busy machine's keyring may take that long), and the renewal is stored. The
// session in the store before it has its refresh token spent: with the renewal lost, the next start
// would find nobody signed in.
TEST_F(KeyringAnswers, AQuitWhileARenewalIsBeingStoredWaitsForASlowKeyring)
{
    using namespace std::chrono_literals;
    const struct Row {
        const char* keyringAnswers;
        std::chrono::seconds intoTheQuit;
    } rows[] = {
        {"as the quit begins", 0s},
        {"two seconds into the quit", 2s},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keyringAnswers);
        keyring.Reset();
        rig().Reset();
        std::filesystem::remove_all(storageFolder());
        auto client = SignedInForOneRenewal();
        ASSERT_TRUE(client);
        const int renewed = rig().CountLog("provider", "refresh_token 200");

        // The keyring gives the stored session's key (the request's read of the store), then slows
        // down: the renewal's answer waits for it on its way into the store.
        keyring.HoldAnswers(1);
        std::optional<Details> outcome;
        AskDetails(*client, outcome);
        ASSERT_TRUE(keyring.AwaitHeldCall()) << "the keyring was never asked";
        ASSERT_EQ(rig().CountLog("provider", "refresh_token 200"), renewed + 1) << "not the renewal's store";

        // The request queued behind it is dropped as the quit begins; the keyring answers then.
        std::promise<void> quitBegun;
        struct DroppedAtTheQuit {
            explicit DroppedAtTheQuit(std::promise<void>& begun) : begun(begun) {}
            ~DroppedAtTheQuit() { begun.set_value(); }
            std::promise<void>& begun;
        };
        client->getRegisteredSkus(
            [dropped = std::make_shared<DroppedAtTheQuit>(quitBegun)](const Response&, const auto&) {});
        EXPECT_TRUE(EndsWhileThePromptIsUp(
            keyring, [&] { client.reset(); },
            [&] {
                EXPECT_EQ(quitBegun.get_future().wait_for(KeyringTest::kBrokenTestBound), std::future_status::ready);
                std::this_thread::sleep_for(row.intoTheQuit);
                keyring.ReleaseAnswers();
            }));
        EXPECT_EQ(keyring.PromptsShown(), 0);
        ExpectTheNextStartSignedIn();
    }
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
    EXPECT_TRUE(keyring.AwaitDismissedByClient()) << "the prompt was left on screen";
    EXPECT_FALSE(called);
}

// A save that needs a new key (no store yet) while the keyring keeps its answer back: no key is
// made anywhere, neither a second item in the keyring nor a key file beside the store, and the
// save fails. A key made then would stand beside the one the keyring holds (or may yet hold), and
// a key file puts the session's key on the disk of a desktop whose keyring runs. A store of the new
// key that the keyring answers as done while keeping nothing (its prompt dismissed) is no key kept:
// the session written with it could be read by nobody.
TEST_F(KeyringAnswers, NoKeyIsMadeWhileTheKeyringKeepsItsAnswer)
{
    const struct Row {
        const char* answer;
        bool keyHeld; // the keyring holds a key of ours (locked)
        FakeKeyring::Prompts prompts;
        bool failing;   // every call answered with an error
        bool cancelled; // the waiting thread's owner ends the wait (a quit)
        bool storeAsks; // open, but every store asks first: dismissed, the store ends as done, nothing kept
    } rows[] = {
        {"its prompt dismissed, a key held", true, FakeKeyring::Prompts::Dismissed, false, false, false},
        {"its prompt dismissed, no key held yet", false, FakeKeyring::Prompts::Dismissed, false, false, false},
        {"not answering", true, FakeKeyring::Prompts::Dismissed, true, false, false},
        {"the wait cancelled, no key held yet", false, FakeKeyring::Prompts::WaitForTest, false, true, false},
        {"open, the new key's store asked and dismissed (done, nothing kept)", false, FakeKeyring::Prompts::Dismissed,
         false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.answer);
        keyring.Reset();
        std::filesystem::remove_all(storageFolder());
        if (row.keyHeld)
            keyring.PutItem(kKeyItem, AlicesSession().key);
        keyring.SetLocked(!row.storeAsks);
        keyring.PromptAtEveryStore(row.storeAsks);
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

// A keyring locked since it started finds no item of ours until it is unlocked, though it may
// hold our key: the first session's save opens it (the one prompt that storing a key brings
// anyway) and uses the key it holds, rather than making a second one beside it.
TEST_F(KeyringAnswers, TheFirstSaveOpensAKeyringLockedSinceItStartedBeforeMakingAKey)
{
    for (const bool keyHeld : {true, false}) {
        SCOPED_TRACE(keyHeld ? "a key of ours held" : "no key of ours held");
        keyring.Reset();
        std::filesystem::remove_all(storageFolder());
        if (keyHeld)
            keyring.PutItem(kKeyItem, AlicesSession().key);
        keyring.SetLockedSinceStart();
        keyring.SetPrompts(FakeKeyring::Prompts::Answered);

        EXPECT_TRUE(saveSessionRecord(rig().ClientId(), "{}", kTokenRecord));
        EXPECT_EQ(keyring.PromptsShown(), 1);
        const auto held = keyring.Secrets(kKeyItem);
        ASSERT_EQ(held.size(), 1u) << "a second key beside the first";
        if (keyHeld) {
            EXPECT_EQ(held.front(), AlicesSession().key);
        }
        EXPECT_EQ(readSessionRecord(rig().ClientId(), kTokenRecord), "{}");
        EXPECT_FALSE(std::filesystem::exists(sessionKeyFilePath()));
    }
}

// A read whose file needs no key of the keyring asks it for nothing: with no session stored (the
// library's folder there all the same) there is nothing to open, and a session written with a key
// file is read with that key.
TEST_F(KeyringAnswers, AReadThatNeedsNoKeyOfTheKeyringBringsNoPrompt)
{
    const std::string record = R"({"access_token":"kept in a key file's session"})";
    const struct Row {
        const char* stored;
        bool lockedSinceStart;
        bool sessionInKeyFile; // written while no keyring ran
        const char* read;
    } rows[] = {
        {"no session stored, our key locked in the keyring", false, false, ""},
        {"no session stored, our key in a keyring locked since it started", true, false, ""},
        {"a session whose key is in a key file, the keyring locked since it started", true, true, record.c_str()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored);
        keyring.Reset();
        std::filesystem::remove_all(storageFolder());
        ASSERT_TRUE(createDirectory(storageFolder()));
        if (row.sessionInKeyFile) {
            keyring.ReleaseName();
            ASSERT_TRUE(saveSessionRecord(rig().ClientId(), record, kTokenRecord));
            ASSERT_TRUE(std::filesystem::exists(sessionKeyFilePath()));
            ASSERT_TRUE(keyring.TakeName());
        } else {
            keyring.PutItem(kKeyItem, AlicesSession().key);
        }
        if (row.lockedSinceStart)
            keyring.SetLockedSinceStart();
        else
            keyring.SetLocked(true);
        keyring.SetPrompts(FakeKeyring::Prompts::Dismissed);

        EXPECT_EQ(readSessionRecord(rig().ClientId(), kTokenRecord), row.read);
        EXPECT_EQ(keyring.PromptsShown(), 0);
    }
}

// Each way the window meets the keyring, with the keyring locked just before (or while it waits):
// every prompt comes while the window's thread goes on, the action brings up one prompt, and
// that prompt's Cancel ends the action there, in words that name the keyring, with nothing more
// asked of the servers and the stored session as it was.
TEST_F(KeyringAnswers, ALockedKeyringsPromptLeavesTheWindowFreeAndEndsItsAction)
{
    using Ask = std::function<void(Pellucor&, std::optional<Response>&)>;
    const Ask details = [](Pellucor& client, std::optional<Response>& answer) {
        client.getUserDetails([&answer](const Response& r, const UserDetails&) { answer = r; });
    };
    const Ask signIn = [](Pellucor& client, std::optional<Response>& answer) {
        client.loginFromBrowser([&answer](const Response& r, const UserDetails&) { answer = r; });
    };
    const Ask scan = [](Pellucor& client, std::optional<Response>& answer) {
        client.getRegisteredSkus([&answer](const Response& r, const auto&) { answer = r; });
    };
    const Ask logOut = [](Pellucor& client, std::optional<Response>& answer) {
        client.logout([&answer](const Response& r) { answer = r; });
    };
    // 0: locked just before the action; above 0: it locks on the action's way, once it has given
    // that many secrets; kSinceStart: locked since the keyring started, so that its search finds
    // nothing (a desktop session that did not unlock it at login).
    constexpr int kSinceStart = -1;
    const struct Path {
        const char* path;
        bool signedInFirst; // signed in (details fetched) while the keyring was open
        int locked;
        Ask ask;
        const char* refused; // the action's words for the keyring's refusal
        size_t askedBefore;  // what the servers are asked before the prompt
    } paths[] = {
        {"the details again, signed in (Retry after an outage)", true, 0, details, Pellucor::kKeyringRefused, 0},
        {"a restart's details", false, 0, details, Pellucor::kKeyringRefused, 0},
        {"a restart's details, the keyring locking while they are awaited", false, 2, details,
         Pellucor::kKeyringRefused, 1},
        {"Login via browser", false, 0, signIn, Pellucor::kSignInNeedsKeyring, 0},
        {"a scan after the server ended the session", true, 0,
         [&scan](Pellucor& client, std::optional<Response>& answer) {
             rig().SetProductsAnswer(401, R"({"error":"invalid_token"})");
             scan(client, answer);
         },
         Pellucor::kKeyringRefused, 0},
        {"Log Out", true, 0, logOut, Pellucor::kSignOutNotStored, 0},
        {"a restart's details, locked since the keyring started", false, kSinceStart, details,
         Pellucor::kKeyringRefused, 0},
        {"Login via browser, locked since the keyring started", false, kSinceStart, signIn,
         Pellucor::kSignInNeedsKeyring, 0},
        {"a scan, locked since the keyring started", false, kSinceStart, scan, Pellucor::kKeyringRefused, 0},
        {"Log Out, locked since the keyring started", false, kSinceStart, logOut, Pellucor::kSignOutNotStored, 0},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.path);
        keyring.Reset();
        rig().Reset();
        rig().SetBrowser({ZpTest::OidcBrowserMode::Http, "alice", "", false});
        PlaceAlicesSession(keyring);
        auto client = std::make_unique<Pellucor>(rig().ClientId());
        if (path.signedInFirst) {
            std::optional<Details> first;
            AskDetails(*client, first);
            ASSERT_TRUE(AwaitDetails(*client, first).response.isSuccess());
        }
        const std::string before = ZpTest::ReadFileBytes(sessionFilePath());
        rig().ClearLogs();
        if (path.locked == kSinceStart)
            keyring.SetLockedSinceStart();
        else if (path.locked > 0)
            keyring.LockAfterSecretsGiven(path.locked);
        else
            keyring.SetLocked(true);

        PromptWatch watch(keyring, [](FakeKeyring& cancelled) { cancelled.EndPrompt(false); });
        std::optional<Response> answer;
        path.ask(*client, answer);
        ASSERT_TRUE(PumpTending(*client, watch, [&] { return answer.has_value(); })) << "no answer";
        EXPECT_EQ(watch.Freezes(), 0) << "the window's thread waited in the keyring's prompt";
        EXPECT_EQ(keyring.PromptsShown(), 1) << "one action, one prompt";
        EXPECT_EQ(answer->error, path.refused);
        EXPECT_FALSE(client->waitsForKeyring());
        const std::vector<std::string> asked = ServerRequests();
        EXPECT_EQ(asked.size(), path.askedBefore)
            << "asked after the keyring's answer: " << testing::PrintToString(asked);
        client.reset();
        EXPECT_EQ(ZpTest::ReadFileBytes(sessionFilePath()), before) << "the stored session changed";
    }
}

// The session file is shared with the vendor's other programs and the other clients of this one:
// while the keyring's prompt waits for its user (as long as the user leaves it up), the file's lock
// is not held, so that they read and write the store meanwhile. What was asked ends once the
// password is typed.
TEST_F(KeyringAnswers, AKeyringPromptLeavesTheSessionFileFreeForOtherPrograms)
{
    const struct Row {
        const char* asking;
        bool sessionStored;        // the prompt opens our key's item, else the collection for a new key
        std::function<bool()> ask; // whether it did what was asked
    } rows[] = {
        {"the stored session read", true,
         [] { return readSessionRecord(rig().ClientId(), kTokenRecord) == AlicesSession().token; }},
        {"the stored session written", true,
         [] { return saveSessionRecord(rig().ClientId(), R"({"n":1})", kUserDetailsRecord); }},
        {"the first session written, with a new key", false,
         [] { return saveSessionRecord(rig().ClientId(), R"({"n":1})", kUserDetailsRecord); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.asking);
        keyring.Reset();
        std::filesystem::remove_all(storageFolder());
        ASSERT_TRUE(createDirectory(storageFolder()));
        if (row.sessionStored)
            PlaceAlicesSession(keyring);
        keyring.SetLocked(true);
        auto asked = std::async(std::launch::async, row.ask);
        ASSERT_TRUE(keyring.AwaitPrompts(1)) << "the keyring never asked";

        // Another program takes the file's lock (its own open of the lock file).
        const int lock = open((sessionFilePath() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(lock, 0);
        EXPECT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0) << "another program waits for the keyring's prompt";
        close(lock);
        EXPECT_TRUE(EndsWhileThePromptIsUp(keyring, [] { file_utils::loadFileContentsLocked(sessionFilePath()); }))
            << "another client of this program waits for the keyring's prompt";

        keyring.EndPrompt(true);
        EXPECT_TRUE(asked.get());
        EXPECT_EQ(keyring.PromptsShown(), 1);
    }
}

// The keyring locks while a restart's details are awaited and the user types its password: the
// details, and the picture fetched for them, are stored with that one prompt, the window's thread
// running on meanwhile.
TEST_F(KeyringAnswers, APromptAnsweredMidwayLetsTheActionFinishWithThatOnePrompt)
{
    PlaceAlicesSession(keyring);
    auto client = std::make_unique<Pellucor>(rig().ClientId());
    keyring.LockAfterSecretsGiven(2);
    PromptWatch watch(keyring, [](FakeKeyring& typed) { typed.EndPrompt(true); });
    std::optional<Details> outcome;
    AskDetails(*client, outcome);
    ASSERT_TRUE(PumpTending(*client, watch, [&] { return outcome.has_value(); }));
    EXPECT_EQ(watch.Freezes(), 0) << "the window's thread waited in the keyring's prompt";
    EXPECT_EQ(keyring.PromptsShown(), 1);
    EXPECT_TRUE(outcome->response.isSuccess()) << outcome->response.error;
    EXPECT_EQ(outcome->details.email, "alice@example.test");
    EXPECT_TRUE(std::filesystem::is_regular_file(outcome->details.cached_picture_path));
    client.reset();
    EXPECT_EQ(loadUserDetails(rig().ClientId()), outcome->details);
}

// The keyring service goes away (or stops answering) while its prompt is up: the window's thread
// runs on throughout; a keyring gone from the bus ends the action, in the keyring's words, and one
// that hangs holds it until the quit (the client going), which ends the wait. Either way the
// session file's lock is free afterwards.
TEST_F(KeyringAnswers, AKeyringGoneWhileItsPromptIsUpHoldsNeitherTheWindowNorTheQuit)
{
    const struct Row {
        const char* way;
        PromptWatch::Answer goes;
        bool actionEnds; // the action ends before the quit
    } rows[] = {
        {"it crashed", [](FakeKeyring& service) { service.Crash(); }, true},
        {"it left the bus, its process still running", [](FakeKeyring& service) { service.ReleaseName(); }, true},
        {"it hangs", [](FakeKeyring& service) { service.Hang(); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.way);
        {
            // A service of its own, which the row ends; the program's keyring comes back once it is
            // gone.
            keyring.ReleaseName();
            FakeKeyring service(FakeKeyring::Present::Later);
            ASSERT_TRUE(service.TakeName());
            PlaceAlicesSession(service);
            auto client = std::make_unique<Pellucor>(rig().ClientId());
            service.LockAfterSecretsGiven(2); // it locks while the restart's details are awaited
            PromptWatch watch(service, row.goes);
            std::optional<Details> outcome;
            AskDetails(*client, outcome);
            ASSERT_TRUE(PumpTending(*client, watch, [&] { return watch.Answered() + watch.Freezes() > 0; }));
            EXPECT_EQ(watch.Freezes(), 0) << "the window's thread waited in the keyring's prompt";
            if (row.actionEnds) {
                EXPECT_EQ(AwaitDetails(*client, outcome).response.error, Pellucor::kKeyringRefused);
                EXPECT_FALSE(client->waitsForKeyring());
            }

            EXPECT_TRUE(EndsWhileThePromptIsUp(service, [&] { client.reset(); })) << "the quit waited for the keyring";
            EXPECT_TRUE(EndsWhileThePromptIsUp(service, [] { file_utils::withFileLock(sessionFilePath(), [] {}); }))
                << "the session file's lock is still held";
        }
        ASSERT_TRUE(keyring.TakeName());
    }
}

} // namespace
