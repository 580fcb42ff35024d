// The loopback redirect listener: where it binds, what it answers, what it hands on.

#include "lib/vesmar/internal/LoopbackListener.h"
#include "lib/vesmar/internal/WebApi.h"
#include "lib/vesmar/internal/WebApiRequests.h"
#include "tests/vesmar/listener_client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using vantrix::vesmar::internal::LoopbackListener;

namespace {

// Runs a listener's serve loop on its own thread, as the worker would. It accepts every redirect
// whose text does not contain "state=refused".
class ServedListener {
public:
    ServedListener()
        : m_thread([this] {
              const auto accepts = [](const std::string& text) {
                  return text.find("state=refused") == std::string::npos;
              };
              while (!m_stop) {
                  auto got = m_listener.serve(20, accepts);
                  std::lock_guard lock(m_mutex);
                  for (auto& text : got)
                      m_redirects.push_back(std::move(text));
              }
          })
    {}
    ~ServedListener()
    {
        m_stop = true;
        m_thread.join();
    }
    int port() const { return m_listener.port(); }
    // What was handed on so far, once at least `count` requests were (or after 30 s).
    std::vector<std::string> redirects(size_t count = 0)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                if (m_redirects.size() >= count || std::chrono::steady_clock::now() > deadline)
                    return m_redirects;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

private:
    LoopbackListener m_listener;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<std::string> m_redirects;
    std::thread m_thread;
};

using ZpTest::ExchangeWithListener;

int connectTo(int port)
{
    const int fd = ZpTest::ConnectLoopback(port);
    EXPECT_GE(fd, 0);
    return fd;
}

std::string runCommand(const std::string& command)
{
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char buffer[512];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get()))
        out += buffer;
    return out;
}

std::string redirectRequest(int port, const std::string& query)
{
    return "GET /authorise?" + query + " HTTP/1.1\r\nHost: localhost:" + std::to_string(port) + "\r\n\r\n";
}

} // namespace

TEST(Listener, BindsOnlyLoopbackAddressesOnOnePort)
{
    ServedListener served;
    const int port = served.port();
    ASSERT_GE(port, LoopbackListener::kFirstPort);
    ASSERT_LE(port, LoopbackListener::kLastPort);

    const std::string listening = runCommand("ss -Hltn 'sport = :" + std::to_string(port) + "'");
    EXPECT_NE(listening.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << listening;
    for (const char* wildcard : {"0.0.0.0:", "*:", "[::]:"})
        EXPECT_EQ(listening.find(wildcard + std::to_string(port)), std::string::npos) << listening;

    // Both loopback families reach it when the machine has ::1.
    if (listening.find("[::1]") != std::string::npos) {
        const auto reply = ExchangeWithListener(port, redirectRequest(port, "code=6&state=x"), true);
        EXPECT_EQ(reply, LoopbackListener::okPage());
    }
}

TEST(Listener, SkipsPortsTakenByOthers)
{
    // Hold 41401..41410 on 127.0.0.1. Another program (a test running beside this one) may hold
    // some of them for a while, so only the ports this test holds are known to stay taken.
    std::vector<int> held;
    std::set<int> heldPorts;
    for (int port = 41401; port <= 41410; ++port) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1; // earlier tests leave connections in TIME_WAIT on these ports
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd, 1) == 0) {
            held.push_back(fd);
            heldPorts.insert(port);
        } else
            close(fd);
    }
    ASSERT_FALSE(heldPorts.empty());
    LoopbackListener listener;
    EXPECT_EQ(heldPorts.count(listener.port()), 0u);
    EXPECT_GE(listener.port(), 41401);
    EXPECT_LE(listener.port(), LoopbackListener::kLastPort);
    // The worker's listener does the same, and the sign-in's redirect address names its port.
    {
        vantrix::vesmar::internal::WebApi api("listener-app");
        EXPECT_EQ(heldPorts.count(api.listenerPort()), 0u);
        EXPECT_NE(api.listenerPort(), listener.port());
        EXPECT_GE(api.listenerPort(), 41401);
        EXPECT_LE(api.listenerPort(), LoopbackListener::kLastPort);
        EXPECT_EQ(vantrix::vesmar::internal::buildRedirectUri(api.listenerPort()),
                  "http://localhost:" + std::to_string(api.listenerPort()) + "/authorise");
    }
    for (int fd : held)
        close(fd);
}

TEST(Listener, AnswersRedirectsWithThePageAndEverythingElseWithA404)
{
    ServedListener served;
    const int port = served.port();
    ASSERT_GT(port, 0);

    const std::string redirect = redirectRequest(port, "error=access_denied&state=abc");
    EXPECT_EQ(ExchangeWithListener(port, redirect), LoopbackListener::okPage());
    // A redirect the sign-in does not accept is answered so, and not handed on.
    EXPECT_EQ(ExchangeWithListener(port, redirectRequest(port, "code=1&state=refused")),
              LoopbackListener::notAcceptedPage());

    // A real HTTP client accepts the 404 as a complete answer.
    const std::string status = runCommand("curl -sS --max-time 5 -o /dev/null -w '%{http_code}' "
                                          "http://127.0.0.1:" +
                                          std::to_string(port) + "/favicon.ico 2>&1");
    EXPECT_EQ(status, "404");
    EXPECT_EQ(ExchangeWithListener(port, "GET /authorise HTTP/1.1\r\nHost: localhost\r\n\r\n"),
              LoopbackListener::notFoundReply());
    EXPECT_EQ(ExchangeWithListener(port, "POST /authorise?code=1 HTTP/1.1\r\n\r\n"), LoopbackListener::notFoundReply());

    const auto redirects = served.redirects(1);
    ASSERT_EQ(redirects.size(), 1u);
    EXPECT_EQ(redirects[0], redirect);
}

TEST(Listener, ReadsRequestsInPiecesAndCapsTheirLength)
{
    ServedListener served;
    const int port = served.port();
    ASSERT_GT(port, 0);

    // A request head split over two sends, and a spare idle connection opened first (as browsers do).
    const int idle = connectTo(port);
    const int fd = connectTo(port);
    const std::string head = redirectRequest(port, "code=1&state=2");
    send(fd, head.data(), 10, MSG_NOSIGNAL);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    send(fd, head.data() + 10, head.size() - 10, MSG_NOSIGNAL);
    char buffer[512];
    EXPECT_GT(recv(fd, buffer, sizeof buffer, 0), 0);
    close(fd);
    close(idle);

    // A head longer than the buffer is cut at its size, never read past it.
    const std::string huge = "GET /authorise?code=" + std::string(10000, 'a');
    EXPECT_EQ(ExchangeWithListener(port, huge), LoopbackListener::okPage());

    const auto redirects = served.redirects(2);
    ASSERT_EQ(redirects.size(), 2u);
    EXPECT_EQ(redirects[0], head);
    EXPECT_EQ(redirects[1].size(), LoopbackListener::kMaxRequestBytes);
}

TEST(ListenerWorker, HandsRedirectsOnlyToAnInstalledHandlerUntilItIsCleared)
{
    using vantrix::vesmar::Response;
    vantrix::vesmar::internal::WebApi api("listener-app");
    const int port = api.listenerPort();
    ASSERT_GT(port, 0);
    const std::string redirect = redirectRequest(port, "code=1&state=2");
    const auto drain = [&api](size_t expected) {
        std::vector<Response> got;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (got.size() < expected && std::chrono::steady_clock::now() < deadline) {
            for (auto& entry : api.takeResults())
                got.push_back(entry.response);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // and nothing more
        for (auto& entry : api.takeResults())
            got.push_back(entry.response);
        return got;
    };

    // No handler: no sign-in waits, so the browser is not told one finished; nothing is posted.
    EXPECT_EQ(ExchangeWithListener(port, redirect), LoopbackListener::notAcceptedPage());
    EXPECT_TRUE(drain(0).empty());

    // Installed: the redirects its check accepts are handed on, with the finished page, until it
    // is cleared; the others get the not-accepted page.
    auto& worker = api.impl();
    const auto acceptsState2 = [](const std::string& text) { return text.find("state=2 ") != std::string::npos; };
    worker.setLoginHandler([](const Response&) {}, std::chrono::minutes(5), acceptsState2);
    EXPECT_EQ(ExchangeWithListener(port, redirect), LoopbackListener::okPage());
    EXPECT_EQ(ExchangeWithListener(port, redirectRequest(port, "code=1&state=3")), LoopbackListener::notAcceptedPage());
    ExchangeWithListener(port, redirect);
    auto got = drain(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].content, redirect);
    EXPECT_EQ(got[0].statusCode, 200);
    worker.clearLoginHandler();
    EXPECT_EQ(ExchangeWithListener(port, redirect), LoopbackListener::notAcceptedPage());
    EXPECT_TRUE(drain(0).empty());

    // A handler whose time runs out hears so once, and is gone.
    worker.setLoginHandler([](const Response&) {}, std::chrono::milliseconds(200), acceptsState2);
    got = drain(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].error, vantrix::vesmar::internal::WebApiImpl::kSignInTimedOut);
    EXPECT_EQ(got[0].statusCode, 0);
    ExchangeWithListener(port, redirect);
    EXPECT_TRUE(drain(0).empty());
}
