#pragma once

// The account client as the controller uses it: the four account requests, giving up a
// sign-in or a products request, and the pump of their results. VesmarAccountClient is the real
// one (the account library's client); tests give the controller a fake. Every callback runs
// inside ProcessPendingResults, on the thread that calls it.

#include "lib/vesmar/Pellucor.h"

#include <string>

class IAccountClient {
public:
    virtual ~IAccountClient() = default;

    virtual void LoginFromBrowser(vantrix::vesmar::UserDetailsCallback callback) = 0;
    virtual void Logout(vantrix::vesmar::ResponseCallback callback) = 0;
    virtual void GetUserDetails(vantrix::vesmar::UserDetailsCallback callback) = 0;
    virtual vantrix::vesmar::RequestId GetRegisteredSkus(vantrix::vesmar::RegistrationsCallback callback) = 0;
    // Giving up, as the account library does it (vantrix::vesmar::Pellucor): the given-up
    // request still answers once, with a failure.
    virtual void CancelLoginFromBrowser() = 0;
    virtual void CancelRequest(vantrix::vesmar::RequestId id) = 0;

    // Number of finished requests whose callbacks wait for ProcessPendingResults.
    virtual int HasPendingResults() = 0;
    virtual void ProcessPendingResults() = 0;
    // Whether the requests wait for the keyring (its password prompt, a keyring not answering).
    virtual bool WaitsForKeyring() const = 0;
};

class VesmarAccountClient : public IAccountClient {
public:
    // The client id is the application identifier.
    explicit VesmarAccountClient(const std::string& applicationIdentifier) : m_client(applicationIdentifier) {}

    void LoginFromBrowser(vantrix::vesmar::UserDetailsCallback callback) override
    {
        m_client.loginFromBrowser(std::move(callback));
    }
    void Logout(vantrix::vesmar::ResponseCallback callback) override { m_client.logout(std::move(callback)); }
    void GetUserDetails(vantrix::vesmar::UserDetailsCallback callback) override
    {
        m_client.getUserDetails(std::move(callback));
    }
    vantrix::vesmar::RequestId GetRegisteredSkus(vantrix::vesmar::RegistrationsCallback callback) override
    {
        return m_client.getRegisteredSkus(std::move(callback));
    }
    void CancelLoginFromBrowser() override { m_client.cancelLoginFromBrowser(); }
    void CancelRequest(vantrix::vesmar::RequestId id) override { m_client.cancelRequest(id); }
    int HasPendingResults() override { return m_client.hasPendingResults(); }
    void ProcessPendingResults() override { m_client.processPendingResults(); }
    bool WaitsForKeyring() const override { return m_client.waitsForKeyring(); }

private:
    vantrix::vesmar::Pellucor m_client;
};
