// The account client's front door: the result pump, the error mapping and teardown.

#include "lib/vesmar/Pellucor.h"
#include "tests/support/HttpsRig.h"
#include "tests/vesmar/client_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vantrix::vesmar;
using namespace vantrix::vesmar::internal;

namespace {

// For a row with success set, out is ignored, because the error callback must not run at all.
struct MapCase {
    const char* name;
    Response in;
    bool success;
    Response out; // what the error callback receives
};

} // namespace

TEST(ClientErrorMapping, TurnsServerBodiesIntoReadableTexts)
{
    // These three serve both as input and as expected output: a body that does not yield an error
    // text must come through unchanged, content type included. Bodies that are understood come out
    // as text/plain instead.
    const Response connection{"", "Connection error", "text/plain", 0};
    const Response arrayBody{"", R"(["error"])", "application/json", 400};
    const Response numberError{"", R"({"error":42})", "application/json", 400};
    const MapCase cases[] = {
        {"204 no error", {"", "", "", 204}, true, {}},
        {"399 with body", {"x", "", "text/html", 399}, true, {}},
        {"invalid_token", {"", R"({"error":"invalid_token","error_description":"gone"})", "application/json", 401},
         false, {"", "User is not logged in", "text/plain", 401}},
        {"token_expired", {"", R"({"error":"token_expired"})", "application/json", 401}, false,
         {"", "User is not logged in", "text/plain", 401}},
        {"case matters", {"", R"({"error":"Invalid_Token"})", "application/json", 401}, false,
         {"", "Invalid_Token", "text/plain", 401}},
        {"description wins", {"", R"({"error":"invalid_grant","error_description":"grant revoked"})", "", 400},
         false, {"", "grant revoked", "text/plain", 400}},
        {"empty description", {"", R"({"error":"invalid_grant","error_description":""})", "", 400}, false,
         {"", "invalid_grant", "text/plain", 400}},
        {"object message", {"", R"({"error":{"message":"Quota exceeded","status":"429"}})", "", 429}, false,
         {"", "Quota exceeded", "text/plain", 429}},
        {"object status", {"", R"({"error":{"message":"","status":"NOT_FOUND"}})", "", 404}, false,
         {"", "NOT_FOUND", "text/plain", 404}},
        {"object without texts", {"", R"({"error":{"message":1}})", "", 500}, false, {"", "", "text/plain", 500}},
        {"not json", connection, false, connection},
        {"array", arrayBody, false, arrayBody},
        {"error of another type", numberError, false, numberError},
        {"error text but status 0", {"", "Login failed", "text/plain", 0}, false, {"", "Login failed", "text/plain", 0}},
        {"status 200 with error", {"", R"({"error":"x"})", "", 200}, false, {"", "x", "text/plain", 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counters rather than flags, so that a callback run twice, or both callbacks run for one
        // response, fails the case.
        int successes = 0, failures = 0;
        Response seen;
        mapErrorResponse(
            c.in,
            [&](const Response& r) {
                ++failures;
                seen = r;
            },
            [&] { ++successes; });
        EXPECT_EQ(successes, c.success ? 1 : 0);
        EXPECT_EQ(failures, c.success ? 0 : 1);
        if (!c.success) {
            EXPECT_EQ(seen.content, c.out.content);
            EXPECT_EQ(seen.error, c.out.error);
            EXPECT_EQ(seen.contentType, c.out.contentType);
            EXPECT_EQ(seen.statusCode, c.out.statusCode);
        }
    }
    // Either callable missing: nothing at all happens.
    int calls = 0;
    // One call would count as a success and the other as a failure, so both paths are tried with
    // their partner callable missing.
    mapErrorResponse({"", "", "", 200}, {}, [&] { ++calls; });
    mapErrorResponse({"", "x", "", 0}, [&](const Response&) { ++calls; }, {});
    EXPECT_EQ(calls, 0);
}

class ClientPump : public testing::Test {
protected:
    void SetUp() override
    {
        // Nothing listens on port 1: every request fails at once with a local error.
        ZpTest::WriteLibraryPreferences({{kRegistrationsBaseUrlKey, "https://127.0.0.1:1"},
                                         {kAuthBaseUrlKey, "https://127.0.0.1:1"}});
    }
};

TEST_F(ClientPump, RunsResultsInOrderOncePerPumpAndSurvivesThrowingCallbacks)
{
    Pellucor client("pump-app");
    EXPECT_EQ(client.hasPendingResults(), 0);
    // Pumping an empty queue must be harmless.
    client.processPendingResults();

    std::vector<std::string> order;
    Response first;
    client.getRegisteredSkus([&](const Response& r, const std::vector<RegistrationDetails>& list) {
        first = r;
        EXPECT_TRUE(list.empty());
        order.push_back("1");
        // Thrown after "1" has been noted, so the pump must contain the exception and still
        // deliver "2" and "3".
        throw std::runtime_error("callback fault");
    });
    client.getRegisteredSkus([&](const Response&, const std::vector<RegistrationDetails>&) {
        order.push_back("2");
        // Queued during the pump: its result waits for a later pump call.
        client.getRegisteredSkus([&](const Response&, const std::vector<RegistrationDetails>&) { order.push_back("4"); });
    });
    client.getRegisteredSkus([&](const Response&, const std::vector<RegistrationDetails>&) { order.push_back("3"); });

    // All three results must be waiting before the next line, so that a single pump call has to
    // deliver them in order. ASSERT ends the test here if they never arrive, since the checks
    // below would mean nothing.
    ASSERT_TRUE(ZpTest::PumpUntil(client, [&] { return client.hasPendingResults() == 3; }));
    client.processPendingResults();
    // The missing "4" shows that a request made inside a callback is not delivered by the same
    // pump call.
    EXPECT_EQ(order, (std::vector<std::string>{"1", "2", "3"}));
    // Status 0 with an error text marks a local failure: no HTTP response was received.
    EXPECT_EQ(first.statusCode, 0);
    EXPECT_FALSE(first.error.empty());

    ASSERT_TRUE(ZpTest::PumpUntil(client, [&] { return order.size() == 4; }));
    EXPECT_EQ(order.back(), "4");
}

TEST_F(ClientPump, EmptyCallbacksQueueNothing)
{
    Pellucor client("pump-app");
    client.getRegisteredSkus({});
    client.getUserDetails({});
    client.loginFromBrowser({});
    // Leaves time for a request started by mistake to fail and queue its result; checking at once
    // could pass merely because nothing had finished yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(client.hasPendingResults(), 0);
}

TEST(ClientTeardown, CancelsATransferToAServerThatNeverAnswers)
{
    auto& rig = ZpTest::HttpsRig::Get();
    std::string silent = rig.SilentUrl("");
    silent.pop_back(); // base addresses carry no final "/"
    ZpTest::WriteLibraryPreferences({{kRegistrationsBaseUrlKey, silent}, {kAuthBaseUrlKey, silent},
                                     {kCaFileKey, rig.CaFile().string()}});
    // Declared outside the block because the callbacks hold a reference to it and it must outlive
    // the client.
    bool called = false;
    std::chrono::steady_clock::duration teardown{};
    {
        auto client = std::make_unique<Pellucor>("teardown-app");
        client->getRegisteredSkus([&](const Response&, const std::vector<RegistrationDetails>&) { called = true; });
        // A second request, so that teardown has to deal with more than the transfer already
        // running.
        client->getRegisteredSkus([&](const Response&, const std::vector<RegistrationDetails>&) { called = true; });
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the first transfer is under way
        const auto start = std::chrono::steady_clock::now();
        // Destroys the client at a known point, so that the two clock readings enclose its
        // destructor and nothing else.
        client.reset();
        teardown = std::chrono::steady_clock::now() - start;
    }
    // Cancelled requests end silently: their callbacks must not run during or after the teardown.
    EXPECT_FALSE(called);
    // The server never answers, so a destructor that waited for a reply would go past this limit.
    // The margin leaves room for a slow machine.
    EXPECT_LT(teardown, std::chrono::milliseconds(2500));
}
