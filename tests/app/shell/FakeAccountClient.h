#pragma once

// An account client whose requests wait until the test answers them; answered requests wait
// again, like the library's result queue, until the controller's timer pumps them.

#include "app/AccountClient.h"

#include <functional>
#include <string>
#include <vector>

namespace ShellTest {

// An account library's result as the tests hand it to a waiting request.
inline vantrix::vesmar::Response MakeResponse(int status, const std::string& error = "",
                                              const std::string& content = "")
{
    vantrix::vesmar::Response response;
    response.statusCode = status;
    response.error = error;
    response.content = content;
    return response;
}

class FakeAccountClient : public IAccountClient {
public:
    enum class Kind { Login, Logout, UserDetails, Registrations };

    struct Request {
        Kind kind;
        std::function<void(const vantrix::vesmar::Response&, const vantrix::vesmar::UserDetails&)> answer;
    };

    void LoginFromBrowser(vantrix::vesmar::UserDetailsCallback callback) override
    {
        m_requests.push_back({Kind::Login, std::move(callback)});
    }
    void Logout(vantrix::vesmar::ResponseCallback callback) override
    {
        m_requests.push_back({Kind::Logout, [callback = std::move(callback)](const auto& response, const auto&) {
                                  callback(response);
                              }});
    }
    void GetUserDetails(vantrix::vesmar::UserDetailsCallback callback) override
    {
        m_requests.push_back({Kind::UserDetails, std::move(callback)});
    }
    vantrix::vesmar::RequestId GetRegisteredSkus(vantrix::vesmar::RegistrationsCallback callback) override
    {
        m_requests.push_back({Kind::Registrations,
                              [callback = std::move(callback),
                               held = registrations](const auto& response, const auto&) { callback(response, held); }});
        return IdOf(m_requests.size() - 1);
    }
    // Recorded only: the test answers a given-up request when it chooses, as late as it likes.
    void CancelLoginFromBrowser() override { ++m_signInCancels; }
    void CancelRequest(vantrix::vesmar::RequestId id) override { m_cancelledRequests.push_back(id); }

    int HasPendingResults() override { return static_cast<int>(m_results.size()); }
    void ProcessPendingResults() override
    {
        auto results = std::move(m_results);
        m_results.clear();
        for (auto& result : results)
            result();
    }
    bool WaitsForKeyring() const override { return waitsForKeyring; }

    // --- The test's side ---
    // What the client says of the keyring: its requests wait for its password prompt.
    bool waitsForKeyring = false;
    // The products the account holds, as a products request made from now on answers them.
    std::vector<vantrix::vesmar::RegistrationDetails> registrations{{"ZW-QUELLAN", "serial-1"}};
    size_t RequestCount() const { return m_requests.size(); }
    // The id a products request made as the index-th request got.
    static vantrix::vesmar::RequestId IdOf(size_t index) { return index + 1; }
    int SignInCancels() const { return m_signInCancels; }
    const std::vector<vantrix::vesmar::RequestId>& CancelledRequests() const { return m_cancelledRequests; }
    Kind KindOf(size_t index) const { return m_requests.at(index).kind; }
    // Finishes a request: its result waits for the pump.
    void Answer(size_t index, const vantrix::vesmar::Response& response,
                const vantrix::vesmar::UserDetails& details = {})
    {
        auto answer = m_requests.at(index).answer;
        m_results.push_back([answer, response, details] { answer(response, details); });
    }

private:
    std::vector<Request> m_requests;
    std::vector<std::function<void()>> m_results;
    int m_signInCancels = 0;
    std::vector<vantrix::vesmar::RequestId> m_cancelledRequests;
};

} // namespace ShellTest
