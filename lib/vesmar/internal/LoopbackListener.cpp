/*
 * Runs a small HTTP endpoint on loopback sockets, driven by repeated serve calls. The constructor
 * binds the listening sockets; serve polls them together with the open clients, lets readFrom
 * collect bytes until a request head is complete, and then takes in new connections. A connection
 * accepted in one call is therefore read in a later one. The answer step picks the reply and
 * passes on the requests that the check took. m_clients keeps connections in order of arrival and
 * owns their descriptors; there is no lock, so calls must not overlap.
 */
#include "lib/vesmar/internal/LoopbackListener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace vantrix::vesmar::internal {

namespace {

constexpr int kMaxClients = 8;
// Counted from the moment of accepting; bytes that arrive later do not extend it.
constexpr auto kClientIdleLimit = std::chrono::seconds(10);
constexpr auto kSendDeadline = std::chrono::seconds(2);
// The question mark is part of the match, so "GET /authorise" without a query gets the 404 reply.
constexpr char kRedirectPrefix[] = "GET /authorise?";

// Opens a non-blocking socket bound to the loopback address of the family at the port.
// Returns the descriptor, or -errno.
int bindLoopback(int family, int port)
{
    // Non-blocking mode is what ends the loop in acceptFrom once no connection is waiting.
    // Close-on-exec keeps programs started by this process from inheriting the socket and holding
    // the port.
    const int fd = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -errno;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    int rc;
    if (family == AF_INET) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        rc = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } else {
        // Without V6ONLY a v6 socket would also claim the v4 port on some systems.
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        sockaddr_in6 addr{};
        addr.sin6_family = AF_INET6;
        addr.sin6_port = htons(static_cast<uint16_t>(port));
        addr.sin6_addr = in6addr_loopback;
        rc = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    if (rc != 0 || listen(fd, 128) != 0) {
        // close may overwrite errno, so the cause is saved first.
        const int error = errno;
        close(fd);
        return -error;
    }
    return fd;
}

// Sends the whole reply, giving up at the deadline or on any error: a browser that stops
// reading must not hold up the worker.
void sendAll(int fd, const std::string& bytes)
{
    const auto deadline = std::chrono::steady_clock::now() + kSendDeadline;
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE could end the process.
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // Leaving at zero or below also matters for poll, which would wait without limit on a
            // negative timeout. If 1900 ms are used up, the wait below lasts at most 100 ms.
            if (left.count() <= 0)
                return;
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return;
            continue;
        }
        return;
    }
}

// Both errors concern this one port number, so the next number is worth trying.
bool isPortTaken(int error) { return error == -EADDRINUSE || error == -EACCES; }

} // namespace

const std::string& LoopbackListener::okPage()
{
    // The 131 is the byte count of the HTML below, written by hand: a change to the text needs a
    // new number, or the browser cuts the page short or waits for more.
    static const std::string page =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: 131\r\n\r\n"
        "<html><head><title>OK</title></head><body><p>Login operation finished. "
        "You can now safely close this browser tab.</p></body></html>";
    return page;
}

const std::string& LoopbackListener::notAcceptedPage()
{
    static const std::string page = [] {
        const std::string body = "<html><head><title>Not accepted</title></head><body><p>This sign-in answer was "
                                 "not accepted. Please return to the application and sign in again.</p></body></html>";
        return "HTTP/1.1 400 Bad Request\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    }();
    return page;
}

const std::string& LoopbackListener::notFoundReply()
{
    static const std::string reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    return reply;
}

LoopbackListener::LoopbackListener()
{
    for (int port = kFirstPort; port <= kLastPort; ++port) {
        const int v4 = bindLoopback(AF_INET, port);
        if (isPortTaken(v4))
            continue;
        const int v6 = bindLoopback(AF_INET6, port);
        if (isPortTaken(v6)) {
            if (v4 >= 0)
                close(v4);
            continue;
        }
        // Any other failure means the machine lacks that family; the other one will do.
        if (v4 >= 0)
            m_listenFds.push_back(v4);
        if (v6 >= 0)
            m_listenFds.push_back(v6);
        if (!m_listenFds.empty())
            m_port = port;
        return;
    }
}

LoopbackListener::~LoopbackListener()
{
    for (auto& client : m_clients)
        closeFd(client.fd);
    for (int& fd : m_listenFds)
        closeFd(fd);
}

// Takes the descriptor by reference to mark it closed. A second close of the same number could hit
// an unrelated descriptor that has since been given that number.
void LoopbackListener::closeFd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

std::vector<std::string> LoopbackListener::serve(int timeoutMs, const RedirectCheck& accepts, int wakeFd)
{
    std::vector<std::string> redirects;
    // Done before the poll list is built, so that no closed descriptor gets into it.
    dropExpiredClients();

    // The order is listeners, clients, wake descriptor, and the loops below rely on it: with two
    // listeners and three clients, the clients sit at 2 to 4 and wakeFd at 5.
    std::vector<pollfd> fds;
    for (int fd : m_listenFds)
        fds.push_back({fd, POLLIN, 0});
    for (const auto& client : m_clients)
        fds.push_back({client.fd, POLLIN, 0});
    if (wakeFd >= 0)
        fds.push_back({wakeFd, POLLIN, 0});
    if (fds.empty())
        return redirects;

    // The timeout limits this wait alone; replies sent afterwards have their own deadline. A
    // timeout or an interrupted poll leaves the clients as they are for the next call.
    const int ready = poll(fds.data(), fds.size(), timeoutMs);
    if (ready <= 0)
        return redirects;

    const size_t listenCount = m_listenFds.size();
    const size_t clientCount = m_clients.size();
    // Clients first (their indices shift once new ones are accepted).
    std::vector<int> finished;
    for (size_t i = 0; i < clientCount; ++i) {
        // Hang-ups and errors go to readFrom too, since recv reports them and the connection is
        // closed there.
        if (fds[listenCount + i].revents & (POLLIN | POLLHUP | POLLERR)) {
            if (readFrom(m_clients[i], accepts, redirects))
                finished.push_back(static_cast<int>(i));
        }
    }
    // Erasing from the back keeps the remaining indices right: with 0 and 2 finished, removing 0
    // first would move client 2 to index 1.
    for (auto it = finished.rbegin(); it != finished.rend(); ++it)
        m_clients.erase(m_clients.begin() + *it);

    for (size_t i = 0; i < listenCount; ++i) {
        if (fds[i].revents & POLLIN)
            acceptFrom(m_listenFds[i]);
    }
    return redirects;
}

void LoopbackListener::acceptFrom(int listenFd)
{
    for (;;) {
        const int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        // Browsers open spare connections; keep a few, dropping the oldest beyond that.
        if (static_cast<int>(m_clients.size()) >= kMaxClients) {
            closeFd(m_clients.front().fd);
            m_clients.erase(m_clients.begin());
        }
        // Appending keeps the oldest connection at the front, which is the one dropped when the
        // list is full.
        m_clients.push_back({fd, {}, std::chrono::steady_clock::now() + kClientIdleLimit});
    }
}

bool LoopbackListener::readFrom(Client& client, const RedirectCheck& accepts, std::vector<std::string>& redirects)
{
    char buffer[kMaxRequestBytes];
    // Room is above zero because a client that reaches the limit is answered and removed: with
    // 4000 bytes held, 96 may follow. A recv of zero bytes would return 0 and look like a closed
    // connection.
    const size_t room = kMaxRequestBytes - client.received.size();
    const ssize_t n = recv(client.fd, buffer, room, MSG_DONTWAIT);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return false;
        closeFd(client.fd);
        return true;
    }
    if (n == 0) {
        // The peer closed: answer what came, if anything, and let the connection go.
        if (!client.received.empty())
            answer(client, accepts, redirects);
        closeFd(client.fd);
        return true;
    }
    client.received.append(buffer, static_cast<size_t>(n));
    // The search covers all the bytes collected so far, so an empty line split between two reads
    // is still found.
    const bool headerComplete =
        client.received.find("\r\n\r\n") != std::string::npos || client.received.find("\n\n") != std::string::npos;
    // A head that fills the limit without ending is answered as it stands, which bounds the memory
    // held for a connection.
    if (!headerComplete && client.received.size() < kMaxRequestBytes)
        return false;
    answer(client, accepts, redirects);
    shutdown(client.fd, SHUT_WR);
    closeFd(client.fd);
    return true;
}

void LoopbackListener::answer(Client& client, const RedirectCheck& accepts, std::vector<std::string>& redirects)
{
    // Only the request head matters; a zero byte would end it for every later reader.
    std::string text = client.received.substr(0, client.received.find('\0'));
    if (text.rfind(kRedirectPrefix, 0) == 0) {
        // The browser is told the sign-in finished only when the sign-in takes this answer.
        if (accepts && accepts(text)) {
            sendAll(client.fd, okPage());
            redirects.push_back(std::move(text));
        } else {
            sendAll(client.fd, notAcceptedPage());
        }
    } else {
        sendAll(client.fd, notFoundReply());
    }
    client.received.clear();
}

void LoopbackListener::dropExpiredClients()
{
    const auto now = std::chrono::steady_clock::now();
    // Client has no destructor that closes its descriptor, so the predicate closes it before the
    // entry is erased.
    std::erase_if(m_clients, [now](Client& client) {
        if (client.deadline > now)
            return false;
        closeFd(client.fd);
        return true;
    });
}

} // namespace vantrix::vesmar::internal
