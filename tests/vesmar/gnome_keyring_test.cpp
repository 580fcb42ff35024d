// The stored session against GNOME's own keyring (gnome-keyring-daemon on the program's private
// bus, its password prompts answered by a prompter of the test's: gnome_keyring.h) and the OpenID
// Connect rig. The application starts with the keyring locked, locked while it ran or since it
// started (a desktop session that did not unlock it at login, whose search then finds none of its
// items): the keyring asks for its password once; typed, the stored session is used; cancelled,
// the start ends in the keyring's words, nothing is sent, and the session is there for the next
// start.

#include "lib/vesmar/Pellucor.h"
#include "lib/vesmar/internal/SessionKey.h"
#include "lib/vesmar/internal/SessionStore.h"
#include "lib/vesmar/internal/Utils.h"
#include "tests/support/OidcRig.h"
#include "tests/support/TestEnvironment.h"
#include "tests/vesmar/client_fixture.h"
#include "tests/vesmar/gnome_keyring.h"
#include "tests/vesmar/private_bus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

using namespace vantrix::vesmar;
using namespace vantrix::vesmar::internal;
using KeyringTest::DesktopPrompter;
using KeyringTest::GnomeKeyringDaemon;
using KeyringTest::PrivateBus;

namespace {

constexpr const char* kLoginPassword = "zp-login-password";
constexpr const char* kLoginKeyring = "login.keyring";

// What a desktop session leaves on disk once alice has signed in: the keyrings' files (the login
// keyring, the default collection, with the key of the session store, and a keyring of the user's
// beside it), and the store.
struct SignedInFiles {
    std::map<std::string, std::string> keyrings; // by file name
    std::string session;
};

std::filesystem::path KeyringsFolder() { return std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "keyrings"; }

// The login keyring's file as the daemon makes it at a first login: empty, locked by the login's
// password. A copy under another name is a keyring of the user's beside the login one, as a
// keyring the user made and left empty would be, without a prompt in the test's set-up.
std::string EmptyLoginKeyring() { return ZpTest::ReadFileBytes(KeyringsFolder() / kLoginKeyring); }

struct Details {
    Response response;
    UserDetails details;
};

class GnomeKeyringSession : public testing::Test {
protected:
    static ZpTest::OidcRig& rig() { return ZpTest::OidcRig::Get(); }

    void SetUp() override
    {
        ASSERT_FALSE(PrivateBus::Get().Address().empty()) << "dbus-daemon did not start";
        rig().Reset();
        ZpTest::WriteLibraryPreferences({{kAuthBaseUrlKey, rig().AuthBaseUrl()},
                                         {kRegistrationsBaseUrlKey, rig().ApiBaseUrl()},
                                         {kCaFileKey, rig().CaFile().string()}});
        ASSERT_EQ(AlicesSession().keyrings.size(), 2u) << "the login keyring and another";
        ASSERT_FALSE(AlicesSession().session.empty());
        rig().ClearLogs();
    }

    // Alice signed in once through the library, the login keyring unlocked at its start.
    static const SignedInFiles& AlicesSession()
    {
        static const SignedInFiles files = [] {
            GnomeKeyringDaemon keyring;
            std::filesystem::remove_all(KeyringsFolder());
            std::filesystem::remove_all(storageFolder());
            EXPECT_TRUE(keyring.Start(kLoginPassword)) << "gnome-keyring-daemon did not come up";
            const std::string otherKeyring = EmptyLoginKeyring();
            EXPECT_FALSE(otherKeyring.empty()) << "no login keyring at the daemon's start";
            auto client = std::make_unique<Pellucor>(rig().ClientId());
            rig().SetBrowser({ZpTest::OidcBrowserMode::Http, "alice", "", false});
            const std::optional<Response> signedIn = ZpTest::SignInThroughTheBrowser(*client);
            EXPECT_TRUE(signedIn && signedIn->isSuccess()) << (signedIn ? signedIn->error : "no answer");
            client.reset();
            keyring.Stop();
            EXPECT_FALSE(std::filesystem::exists(sessionKeyFilePath())) << "the key went to a file, not the keyring";
            SignedInFiles files{{}, ZpTest::ReadFileBytes(sessionFilePath())};
            for (const auto& entry : std::filesystem::directory_iterator(KeyringsFolder()))
                if (entry.path().extension() == ".keyring")
                    files.keyrings[entry.path().filename().string()] = ZpTest::ReadFileBytes(entry.path());
            files.keyrings["other.keyring"] = otherKeyring;
            return files;
        }();
        return files;
    }

    // The next desktop session's start, with alice's files as the last one left them (the other
    // keyring's too, or not).
    static void PlaceAlicesSession(bool otherKeyring)
    {
        std::filesystem::remove_all(storageFolder());
        ASSERT_TRUE(createDirectory(storageFolder()));
        ZpTest::WriteFileBytes(sessionFilePath(), AlicesSession().session);
        std::filesystem::remove_all(KeyringsFolder());
        std::filesystem::create_directories(KeyringsFolder());
        for (const auto& [name, bytes] : AlicesSession().keyrings)
            if (otherKeyring || name == kLoginKeyring)
                ZpTest::WriteFileBytes(KeyringsFolder() / name, bytes);
    }

    // The application's start: its window asks for the details, and asks again once the
    // connection check is done, both before the keyring has answered. The two answers agree.
    static Details StartAndAskDetails()
    {
        auto client = std::make_unique<Pellucor>(rig().ClientId());
        std::optional<Details> window, afterCheck;
        client->getUserDetails([&](const Response& r, const UserDetails& d) { window = Details{r, d}; });
        client->getUserDetails([&](const Response& r, const UserDetails& d) { afterCheck = Details{r, d}; });
        EXPECT_TRUE(ZpTest::PumpUntil(*client, [&] { return window && afterCheck; })) << "no details answer";
        if (!window || !afterCheck)
            return {};
        EXPECT_EQ(afterCheck->response.error, window->response.error);
        EXPECT_EQ(afterCheck->details.email, window->details.email);
        return *window;
    }

    static bool SetAsideAny()
    {
        for (const auto& entry : std::filesystem::directory_iterator(storageFolder()))
            if (entry.path().filename().string().starts_with("SESSION.unreadable-"))
                return true;
        return false;
    }
};

TEST_F(GnomeKeyringSession, ALockedKeyringAsksOnceAndItsAnswerDecidesTheStart)
{
    const struct Row {
        const char* keyring;
        bool lockedSinceStart;            // else unlocked at its start and locked while it ran
        bool otherKeyring;                // another keyring of the user's beside the login one, locked too
        std::optional<std::string> typed; // nullopt: the prompt cancelled
    } rows[] = {
        {"locked while it ran, the password typed", false, false, kLoginPassword},
        {"locked since it started, the password typed", true, false, kLoginPassword},
        {"locked since it started, the prompt cancelled", true, false, std::nullopt},
        {"locked since it started, another keyring locked beside it, the password typed", true, true, kLoginPassword},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keyring);
        rig().ClearLogs();
        PlaceAlicesSession(row.otherKeyring);
        GnomeKeyringDaemon keyring;
        if (row.lockedSinceStart) {
            ASSERT_TRUE(keyring.Start(std::nullopt));
        } else {
            ASSERT_TRUE(keyring.Start(kLoginPassword));
            ASSERT_TRUE(keyring.LockDefaultCollection());
        }
        DesktopPrompter prompter(row.typed);
        ASSERT_TRUE(prompter.Ready()) << "the prompter did not take its name";

        const Details answer = StartAndAskDetails();
        EXPECT_EQ(prompter.End(), 1) << "one start, one prompt";
        if (row.typed) {
            EXPECT_TRUE(answer.response.isSuccess()) << answer.response.error;
            EXPECT_EQ(answer.details.email, "alice@example.test");
            EXPECT_EQ(rig().CountLog("provider", "GET /userinfo 200"), 2) << "the window's and the check's";
            continue;
        }
        EXPECT_EQ(answer.response.error, Pellucor::kKeyringRefused);
        EXPECT_EQ(rig().CountLog("provider", "GET /userinfo"), 0) << "asked without the session's token";
        EXPECT_EQ(ZpTest::ReadFileBytes(sessionFilePath()), AlicesSession().session);
        EXPECT_FALSE(SetAsideAny());

        // The next start, the password typed: the session is still there.
        DesktopPrompter typing(kLoginPassword);
        const Details next = StartAndAskDetails();
        EXPECT_EQ(typing.End(), 1);
        EXPECT_EQ(next.details.email, "alice@example.test") << next.response.error;
    }
}

// Nothing stored, the login keyring locked since it started: the first sign-in's prompt cancelled,
// the second's password typed. The second sign-in's session is stored whole, and the next desktop
// session's start (the keyring unlocked at its login) is signed in with it.
TEST_F(GnomeKeyringSession, ASignInAfterOneWhosePromptWasCancelledIsKeptForTheNextStart)
{
    PlaceAlicesSession(false);
    std::filesystem::remove(sessionFilePath());
    GnomeKeyringDaemon keyring;
    ASSERT_TRUE(keyring.Start(std::nullopt));
    rig().SetBrowser({ZpTest::OidcBrowserMode::Http, "alice", "", false});
    auto client = std::make_unique<Pellucor>(rig().ClientId());
    {
        DesktopPrompter cancelling(std::nullopt);
        ASSERT_TRUE(cancelling.Ready());
        const std::optional<Response> refused = ZpTest::SignInThroughTheBrowser(*client);
        ASSERT_TRUE(refused.has_value());
        EXPECT_EQ(refused->error, Pellucor::kSignInNeedsKeyring);
        EXPECT_EQ(cancelling.End(), 1);
    }
    {
        DesktopPrompter typing(kLoginPassword);
        ASSERT_TRUE(typing.Ready());
        const std::optional<Response> signedIn = ZpTest::SignInThroughTheBrowser(*client);
        ASSERT_TRUE(signedIn && signedIn->isSuccess()) << (signedIn ? signedIn->error : "no answer");
        EXPECT_EQ(typing.End(), 1);
    }
    client.reset();

    keyring.Stop();
    ASSERT_TRUE(keyring.Start(kLoginPassword));
    const Details next = StartAndAskDetails();
    EXPECT_EQ(next.details.email, "alice@example.test") << next.response.error;
}

} // namespace
