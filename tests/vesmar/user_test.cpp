// User details with the cached profile picture, and sign-out, against the rig.

#include "lib/vesmar/internal/Json.h"
#include "lib/vesmar/internal/UserDetailsStore.h"
#include "lib/vesmar/internal/WebApiRequest.h"
#include "tests/support/TestEnvironment.h"
#include "tests/vesmar/signin_fixture.h"

using namespace vantrix::vesmar;
using namespace vantrix::vesmar::internal;

namespace {

std::vector<std::string> pictureFiles()
{
    std::vector<std::string> found;
    for (const char* extension : {".gif", ".jpg", ".png"})
        if (std::filesystem::exists(avatarPath(extension)))
            found.push_back(extension);
    return found;
}

class User : public ZpTest::RigClientTest {
protected:
    ZpTest::SignInOutcome details()
    {
        std::optional<ZpTest::SignInOutcome> outcome;
        client->getUserDetails([&](const Response& r, const UserDetails& d) { outcome = ZpTest::SignInOutcome{r, d}; });
        EXPECT_TRUE(ZpTest::PumpUntil(*client, [&] { return outcome.has_value(); }));
        return outcome.value_or(ZpTest::SignInOutcome{});
    }

    Response signOut()
    {
        std::optional<Response> outcome;
        client->logout([&](const Response& r) { outcome = r; });
        EXPECT_TRUE(ZpTest::PumpUntil(*client, [&] { return outcome.has_value(); }));
        return outcome.value_or(Response{});
    }

    int pictureDownloads() const { return rig().CountLog("picture", "GET /avatars/"); }
};

} // namespace

TEST_F(User, ThePictureIsDownloadedOnlyWhenItChanged)
{
    const auto signedIn = signIn();
    ASSERT_EQ(signedIn.response.statusCode, 200) << signedIn.response.error;
    EXPECT_EQ(signedIn.details.cached_picture_path, avatarPath(".png"));
    EXPECT_EQ(signedIn.details.cached_picture_last_update_date, signedIn.details.picture_updated_at);
    EXPECT_EQ(pictureFiles(), std::vector<std::string>{".png"});
    EXPECT_EQ(pictureDownloads(), 1);
    EXPECT_EQ(loadUserDetails(rig().ClientId()), signedIn.details);

    // Unchanged on the server: nothing is downloaded.
    auto again = details();
    EXPECT_EQ(again.response.statusCode, 200);
    EXPECT_EQ(again.details, signedIn.details);
    EXPECT_EQ(pictureDownloads(), 1);

    // Removed by hand: fetched again.
    std::filesystem::remove(avatarPath(".png"));
    EXPECT_EQ(details().response.statusCode, 200);
    EXPECT_EQ(pictureDownloads(), 2);
    EXPECT_EQ(pictureFiles(), std::vector<std::string>{".png"});

    // A new picture of another type leaves only the new file.
    rig().SetPicture("alice", "image/jpeg");
    again = details();
    EXPECT_EQ(again.details.cached_picture_path, avatarPath(".jpg"));
    EXPECT_EQ(pictureFiles(), std::vector<std::string>{".jpg"});
    EXPECT_EQ(ZpTest::ReadFileBytes(avatarPath(".jpg")).substr(0, 2), "\xFF\xD8");

    // The cached picture of details stored for another account is not this user's.
    UserDetails someoneElse = loadUserDetails(rig().ClientId());
    someoneElse.sub = rig().Account("bob").sub;
    saveUserDetails(rig().ClientId(), someoneElse);
    const int before = pictureDownloads();
    again = details();
    EXPECT_EQ(pictureDownloads(), before + 1);
    EXPECT_EQ(again.details.sub, rig().Account("alice").sub);

    // No picture any more: the file goes, the answer is still the user's details.
    rig().SetPicture("alice", "");
    again = details();
    EXPECT_EQ(again.response.statusCode, 200);
    EXPECT_EQ(again.details.email, "alice@example.test");
    EXPECT_TRUE(pictureFiles().empty());
}

TEST_F(User, OnlyThePictureFilesOfTheStorageFolderAreEverDeleted)
{
    ASSERT_EQ(signIn().response.statusCode, 200);
    // A stored record (the store is shared with other programs) naming a file elsewhere.
    const auto outside = ZpTest::MakeScratchDir("outside") / "precious.png";
    ZpTest::WriteFileBytes(outside, "keep me");
    UserDetails planted = loadUserDetails(rig().ClientId());
    planted.cached_picture_path = outside.string();
    saveUserDetails(rig().ClientId(), planted);

    rig().SetPicture("alice", "image/gif");
    const auto updated = details();
    EXPECT_EQ(updated.details.cached_picture_path, avatarPath(".gif"));
    EXPECT_EQ(pictureFiles(), std::vector<std::string>{".gif"});
    planted.cached_picture_path = outside.string();
    saveUserDetails(rig().ClientId(), planted);
    EXPECT_TRUE(signOut().isSuccess());
    EXPECT_EQ(ZpTest::ReadFileBytes(outside), "keep me");
    EXPECT_TRUE(pictureFiles().empty());
}

TEST_F(User, IncompleteDetailsAreAnError)
{
    ASSERT_EQ(signIn().response.statusCode, 200);
    const UserDetails stored = loadUserDetails(rig().ClientId());
    rig().SetAccountClaims("alice", R"({"family_name":""})");
    const auto result = details();
    EXPECT_EQ(result.response.error, "Error retrieving user details");
    EXPECT_EQ(result.response.statusCode, 0);
    EXPECT_EQ(result.details, UserDetails{});
    EXPECT_EQ(loadUserDetails(rig().ClientId()), stored);
}

// The stored details stand in for the server's answer only while it cannot be reached, and only
// for the account whose session is stored; a refused token takes its user's details with it.
TEST_F(User, StoredDetailsAnswerOnlyForTheStoredSessionsAccountWhileTheServerIsUnreachable)
{
    const auto signedIn = signIn();
    ASSERT_EQ(signedIn.response.statusCode, 200);

    rig().StopProvider();
    auto result = details();
    EXPECT_EQ(result.response.statusCode, 0);
    EXPECT_TRUE(result.response.error.empty());
    EXPECT_EQ(result.details, signedIn.details);

    // Details of another account beside alice's session (left by an earlier sign-in) name nobody.
    UserDetails carol = signedIn.details;
    carol.sub = rig().Account("carol").sub;
    carol.email = "carol@example.test";
    saveUserDetails(rig().ClientId(), carol);
    result = details();
    rig().StartProvider();
    EXPECT_EQ(result.response.statusCode, 0);
    EXPECT_FALSE(result.response.error.empty()) << "the transport's failure is the answer";
    EXPECT_EQ(result.details.email, "");

    // A refused token ("Login failed" from the worker) ends the session, and its user's details.
    saveUserDetails(rig().ClientId(), signedIn.details);
    rig().RevokeGrants("alice");
    result = details();
    EXPECT_EQ(result.response.error, "Login failed");
    EXPECT_EQ(result.details.email, "");
    EXPECT_EQ(loadUserDetails(rig().ClientId()).email, "");
    EXPECT_TRUE(pictureFiles().empty());
}

TEST_F(User, SignOutWipesTheSessionAndOpensTheSignOutPage)
{
    ASSERT_EQ(signIn().response.statusCode, 200);
    ASSERT_FALSE(pictureFiles().empty());

    const Response response = signOut();
    EXPECT_TRUE(response.isSuccess()) << response.error;
    EXPECT_TRUE(pictureFiles().empty());
    // Nothing of the session is left in the store (token, keys, details): holding nothing else, it
    // is gone, and the next start has nothing to open.
    EXPECT_FALSE(std::filesystem::exists(sessionFilePath()));
    EXPECT_EQ(loadUserDetails(rig().ClientId()), UserDetails{});
    ASSERT_TRUE(rig().WaitForLog("browser", "/oauth2/sessions/logout"));
    EXPECT_EQ(rig().OpenedUrls().back(), rig().AuthBaseUrl() + "/oauth2/sessions/logout");
    // Signed out: details now need a new sign-in, and nothing is asked without a token.
    const int asked = rig().CountLog("provider", "GET /userinfo");
    EXPECT_EQ(details().response.error, kNotSignedIn);
    EXPECT_EQ(rig().CountLog("provider", "GET /userinfo"), asked);
}

TEST_F(User, SignOutWithTheServerDownStillWipesLocally)
{
    ASSERT_EQ(signIn().response.statusCode, 200);
    rig().StopProvider();
    const Response response = signOut();
    rig().StartProvider();
    EXPECT_EQ(response.statusCode, 0);
    EXPECT_FALSE(response.error.empty());
    EXPECT_TRUE(response.serverNotReached) << "the boxes' words rest on it";
    EXPECT_TRUE(pictureFiles().empty());
    EXPECT_FALSE(std::filesystem::exists(sessionFilePath()));
    EXPECT_EQ(loadUserDetails(rig().ClientId()), UserDetails{});
    EXPECT_EQ(rig().CountLog("browser", "/oauth2/sessions/logout"), 0);
}
