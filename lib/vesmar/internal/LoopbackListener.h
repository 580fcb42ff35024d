#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vantrix::vesmar::internal {

// Receives the browser's redirect at the end of a browser sign-in. Listens on the loopback
// addresses only (127.0.0.1 and, where the machine has it, ::1) on the first port of
// 41401..41499 that is free on both, so that "localhost" reaches it whichever address the
// browser picks. Driven by the worker thread: each serve() call polls for a bounded time.
class LoopbackListener {
public:
    static constexpr int kFirstPort = 41401;
    static constexpr int kLastPort = 41499;
    static constexpr size_t kMaxRequestBytes = 4096;

    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    // The bound port, or -1 when no port could be bound.
    int port() const { return m_port; }
    // Whether a browser connection is open: until it closes or expires, the listener has to be
    // served again within its idle limit even when nothing arrives.
    bool hasClients() const { return !m_clients.empty(); }

    // Whether a "GET /authorise?" request is the redirect a waiting sign-in expects.
    using RedirectCheck = std::function<bool(const std::string& requestText)>;

    // Serves the listening and client sockets for at most timeoutMs milliseconds and returns
    // the text of every complete "GET /authorise?" request received that `accepts` took
    // (normally none or one); those get the finished page, the refused ones the not-accepted
    // page. Returns early as soon as wakeFd (if >= 0) becomes readable; the caller drains it.
    std::vector<std::string> serve(int timeoutMs, const RedirectCheck& accepts, int wakeFd = -1);

    // The reply sent to an accepted redirect request.
    static const std::string& okPage();
    // The reply sent to a redirect request that no waiting sign-in accepts.
    static const std::string& notAcceptedPage();
    // The reply sent to every other request.
    static const std::string& notFoundReply();

private:
    struct Client {
        int fd = -1;
        std::string received;
        std::chrono::steady_clock::time_point deadline;
    };

    void acceptFrom(int listenFd);
    // Reads what is waiting; returns true when the connection is finished with (and closed).
    bool readFrom(Client& client, const RedirectCheck& accepts, std::vector<std::string>& redirects);
    void answer(Client& client, const RedirectCheck& accepts, std::vector<std::string>& redirects);
    void dropExpiredClients();
    static void closeFd(int& fd);

    std::vector<int> m_listenFds;
    std::vector<Client> m_clients;
    int m_port = -1;
};

} // namespace vantrix::vesmar::internal
