// The account client's front door: the result pump, the error mapping and teardown.

#include "lib/vesmar/Pellucor.h"
#include "lib/vesmar/internal/WebApiRequest.h"
#include "tests/vesmar/client_fixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vantrix::vesmar;
using namespace vantrix::vesmar::internal;

namespace {

struct MapCase {
    const char* name;
    Response in;
    bool success;
    Response out; // what the error callback receives
};

// A loopback TCP port that accepts connections and never says a word, not even to a TLS hello.
class SilentServer {
public:
    SilentServer()
    {
        m_listening = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_listening, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(m_listening, 8) == 0 &&
            getsockname(m_listening, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~SilentServer()
    {
        for (const int fd : {m_accepted, m_listening})
            if (fd >= 0)
                close(fd);
    }
    std::string baseUrl() const { return "https://127.0.0.1:" + std::to_string(m_port); }
    // True once a client has connected; the connection is then held open and never read.
    bool awaitConnection(std::chrono::milliseconds timeout)
    {
        pollfd waiting{m_listening, POLLIN, 0};
        if (m_port == 0 || poll(&waiting, 1, static_cast<int>(timeout.count())) != 1)
            return false;
        m_accepted = accept4(m_listening, nullptr, nullptr, SOCK_CLOEXEC);
        return m_accepted >= 0;
    }

private:
    int m_listening = -1;
    int m_accepted = -1;
    int m_port = 0;
};

} // namespace

TEST(ClientErrorMapping, TurnsServerBodiesIntoReadableTexts)
{
    const Response connection{"", "Connection error", "text/plain", 0};
    const Response arrayBody{"", R"(["error"])", "application/json", 400};
    const Response numberError{"", R"({"error":42})", "application/json", 400};
    const MapCase cases[] = {
        {"204 no error", {"", "", "", 204}, true, {}},
        {"399 with body", {"x", "", "text/html", 399}, true, {}},
        {"invalid_token",
         {"", R"({"error":"invalid_token","error_description":"gone"})", "application/json", 401},
         false,
         {"", "User is not logged in", "text/plain", 401}},
        {"token_expired",
         {"", R"({"error":"token_expired"})", "application/json", 401},
         false,
         {"", "User is not logged in", "text/plain", 401}},
        {"case matters",
         {"", R"({"error":"Invalid_Token"})", "application/json", 401},
         false,
         {"", "Invalid_Token", "text/plain", 401}},
        {"description wins",
         {"", R"({"error":"invalid_grant","error_description":"grant revoked"})", "", 400},
         false,
         {"", "grant revoked", "text/plain", 400}},
        {"empty description",
         {"", R"({"error":"invalid_grant","error_description":""})", "", 400},
         false,
         {"", "invalid_grant", "text/plain", 400}},
        {"object message",
         {"", R"({"error":{"message":"Quota exceeded","status":"429"}})", "", 429},
         false,
         {"", "Quota exceeded", "text/plain", 429}},
        {"object status",
         {"", R"({"error":{"message":"","status":"NOT_FOUND"}})", "", 404},
         false,
         {"", "NOT_FOUND", "text/plain", 404}},
        {"object without texts", {"", R"({"error":{"message":1}})", "", 500}, false, {"", "", "text/plain", 500}},
        {"not json", connection, false, connection},
        {"array", arrayBody, false, arrayBody},
        {"error of another type", numberError, false, numberError},
        {"error text but status 0",
         {"", "Login failed", "text/plain", 0},
         false,
         {"", "Login failed", "text/plain", 0}},
        {"status 200 with error", {"", R"({"error":"x"})", "", 200}, false, {"", "x", "text/plain", 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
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
    mapErrorResponse({"", "", "", 200}, {}, [&] { ++calls; });
    mapErrorResponse({"", "x", "", 0}, [&](const Response&) { ++calls; }, {});
    EXPECT_EQ(calls, 0);
}

class ClientPump : public testing::Test {
protected:
    void SetUp() override
    {
        // Nothing listens on port 1: every request fails at once with a local error.
        ZpTest::WriteLibraryPreferences(
            {{kRegistrationsBaseUrlKey, "https://127.0.0.1:1"}, {kAuthBaseUrlKey, "https://127.0.0.1:1"}});
    }
};

TEST_F(ClientPump, RunsResultsInOrderOncePerPumpAndSurvivesThrowingCallbacks)
{
    Pellucor client("pump-app");
    EXPECT_EQ(client.hasPendingResults(), 0);
    client.processPendingResults();

    std::vector<std::string> order;
    Response first;
    client.getRegisteredSkus([&](const Response& r, const std::vector<RegistrationDetails>& list) {
        first = r;
        EXPECT_TRUE(list.empty());
        order.push_back("1");
        throw std::runtime_error("callback fault");
    });
    client.getRegisteredSkus([&](const Response&, const std::vector<RegistrationDetails>&) {
        order.push_back("2");
        // Queued during the pump: its result waits for a later pump call.
        client.getRegisteredSkus(
            [&](const Response&, const std::vector<RegistrationDetails>&) { order.push_back("4"); });
    });
    client.getRegisteredSkus([&](const Response&, const std::vector<RegistrationDetails>&) { order.push_back("3"); });

    // All three wait before one pump runs them (pumping while waiting would run them early).
    ASSERT_TRUE(ZpTest::AwaitPending(client, 3));
    client.processPendingResults();
    EXPECT_EQ(order, (std::vector<std::string>{"1", "2", "3"}));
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
    // Results come back in queue order: had any call above queued a request, its result would
    // be waiting before this one's.
    bool ran = false;
    client.getRegisteredSkus([&](const Response&, const std::vector<RegistrationDetails>&) { ran = true; });
    ASSERT_TRUE(ZpTest::AwaitPending(client, 1));
    const int waiting = client.hasPendingResults();
    client.processPendingResults();
    EXPECT_TRUE(ran);
    EXPECT_EQ(waiting, 1);
}

class ClientTeardown : public testing::Test {
protected:
    void TearDown() override { setTransportLimits(TransportLimits{}); }
};

TEST_F(ClientTeardown, CancelsATransferToAServerThatNeverAnswers)
{
    SilentServer silent;
    ZpTest::WriteLibraryPreferences(
        {{kRegistrationsBaseUrlKey, silent.baseUrl()}, {kAuthBaseUrlKey, silent.baseUrl()}});
    // Left alone, the transfer would wait two minutes for its TLS handshake: only a cancel ends it sooner.
    setTransportLimits({.connectTimeout = std::chrono::seconds(120),
                        .stallTime = std::chrono::seconds(120),
                        .totalTimeout = std::chrono::seconds(300)});
    bool called = false;
    auto callbacksAlive = std::make_shared<int>(0);
    std::chrono::steady_clock::duration teardown{};
    {
        auto client = std::make_unique<Pellucor>("teardown-app");
        // Sign-outs: they go out without a token (a request that needs one would not go at all).
        for (int i = 0; i < 2; ++i)
            client->logout([&called, callbacksAlive](const Response&) { called = true; });
        ASSERT_TRUE(silent.awaitConnection(std::chrono::seconds(60))) << "the first transfer never started";
        const auto start = std::chrono::steady_clock::now();
        client.reset();
        teardown = std::chrono::steady_clock::now() - start;
    }
    EXPECT_FALSE(called);
    EXPECT_EQ(callbacksAlive.use_count(), 1) << "a callback outlived the client";
    // Far below the transfer's own two minutes, with room for a slow, loaded machine.
    EXPECT_LT(teardown, std::chrono::seconds(15));
}
