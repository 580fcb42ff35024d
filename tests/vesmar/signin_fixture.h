#pragma once

// Account-client tests against the OpenID Connect rig: the library configured for the rig, a
// fresh session store per test, and a full browser sign-in through the test browser.

#include "lib/vesmar/Pellucor.h"
#include "lib/vesmar/internal/OAuth.h"
#include "lib/vesmar/internal/SessionStore.h"
#include "lib/vesmar/internal/Utils.h"
#include "tests/support/OidcRig.h"
#include "tests/vesmar/client_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace ZpTest {

struct SignInOutcome {
    vantrix::vesmar::Response response;
    vantrix::vesmar::UserDetails details;
};

class RigClientTest : public testing::Test {
protected:
    static OidcRig& rig() { return OidcRig::Get(); }

    void SetUp() override
    {
        using namespace vantrix::vesmar::internal;
        rig().Reset();
        configure("");
        std::filesystem::remove_all(storageFolder());
        client = std::make_unique<vantrix::vesmar::Pellucor>(rig().ClientId());
    }
    void TearDown() override { client.reset(); }

    // The library's preferences for the rig; timeoutSeconds ("" for the default) bounds a sign-in.
    void configure(const std::string& timeoutSeconds)
    {
        using namespace vantrix::vesmar::internal;
        std::map<std::string, std::string> values{{kAuthBaseUrlKey, rig().AuthBaseUrl()},
                                                  {kRegistrationsBaseUrlKey, rig().ApiBaseUrl()},
                                                  {kCaFileKey, rig().CaFile().string()}};
        if (!timeoutSeconds.empty())
            values[kSignInTimeoutKey] = timeoutSeconds;
        WriteLibraryPreferences(values);
    }

    void startSignIn(std::optional<SignInOutcome>& outcome)
    {
        client->loginFromBrowser([&outcome](const vantrix::vesmar::Response& r, const vantrix::vesmar::UserDetails& d) {
            EXPECT_FALSE(outcome.has_value()) << "a sign-in reported twice";
            outcome = SignInOutcome{r, d};
        });
    }

    SignInOutcome awaitSignIn(std::optional<SignInOutcome>& outcome,
                              std::chrono::seconds timeout = std::chrono::seconds(60))
    {
        EXPECT_TRUE(PumpUntil(
            *client, [&] { return outcome.has_value(); }, timeout))
            << "the sign-in never ended";
        return outcome.value_or(SignInOutcome{});
    }

    // A complete sign-in with the test browser walking the provider's pages over HTTP.
    SignInOutcome signIn(const std::string& login = "alice")
    {
        OidcBrowserSettings browser;
        browser.mode = OidcBrowserMode::Http;
        browser.login = login;
        rig().SetBrowser(browser);
        std::optional<SignInOutcome> outcome;
        startSignIn(outcome);
        return awaitSignIn(outcome);
    }

    std::unique_ptr<vantrix::vesmar::Pellucor> client;
};

} // namespace ZpTest
