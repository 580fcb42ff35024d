#pragma once

// Shared pieces of the products tests: a stand-in for the application shell that records log
// lines and message boxes and answers the account request on the pumped main loop, fixture
// builders for bundles and registry entries, and the main-loop pump.

#include "app/products/QuietShellServices.h"
#include "app/products/SkuCatalogue.h"
#include "foundation/internet/CurlClient.h"
#include "lib/vesmar/Pellucor.h"
#include "tests/support/HttpsRig.h"
#include "tests/support/TestEnvironment.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ZpTest {

struct MessageBox {
    std::string title;
    std::string text;
};

class FakeShell : public QuietShellServices {
public:
    FakeShell() { SetShellServices(this); }
    ~FakeShell() override { SetShellServices(nullptr); }
    FakeShell(const FakeShell&) = delete;
    FakeShell& operator=(const FakeShell&) = delete;

    // --- what the test sets up ---
    void SetContentServerUrl(const std::string& url)
    {
        Locked([&] { m_contentUrl = url; });
    }
    void SetResourcesPath(const std::string& path)
    {
        Locked([&] { m_resources = path; });
    }
    void SetDetailedErrorLogging(bool on)
    {
        Locked([&] { m_detailed = on; });
    }
    // The account's answer, delivered on a later turn of the main loop after each request.
    void SetAccountAnswer(vantrix::vesmar::Response response, std::vector<vantrix::vesmar::RegistrationDetails> skus)
    {
        Locked([&] {
            m_response = std::move(response);
            m_registrations = std::move(skus);
        });
    }
    void SetAccountSkus(const std::vector<std::string>& skus)
    {
        std::vector<vantrix::vesmar::RegistrationDetails> registrations;
        for (const auto& sku : skus)
            registrations.push_back({sku, "serial-" + sku});
        vantrix::vesmar::Response ok;
        ok.statusCode = 200;
        SetAccountAnswer(ok, registrations);
    }
    // Requests are kept unanswered until the test calls AnswerHeldRequests.
    void HoldAnswers(bool hold)
    {
        Locked([&] { m_hold = hold; });
    }
    void AnswerHeldRequests(const vantrix::vesmar::Response& response,
                            const std::vector<vantrix::vesmar::RegistrationDetails>& registrations)
    {
        std::vector<RegistrationsCallback> held;
        Locked([&] { held.swap(m_held); });
        for (auto& callback : held)
            callback(response, registrations);
    }

    // --- what the code under test left ---
    std::vector<std::string> Lines() const { return Copy(m_lines); }
    std::vector<MessageBox> Boxes() const { return Copy(m_boxes); }
    int AccountRequests() const { return Copy(m_requests); }
    int HeldRequests() const { return static_cast<int>(Copy(m_held).size()); }
    // The ids of the requests given up, in order.
    std::vector<AccountRequestId> CancelledRequests() const { return Copy(m_cancelled); }
    void ClearRecords()
    {
        Locked([&] {
            m_lines.clear();
            m_boxes.clear();
        });
    }
    bool HasLineContaining(const std::string& text) const
    {
        for (const auto& line : Lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    // --- IShellServices ---
    VFoundation::SString ContentServerUrl() override { return Copy(m_contentUrl); }
    // Requests are numbered from 1 in the order asked.
    AccountRequestId AskRegisteredSoftware(RegistrationsCallback callback) override
    {
        GetRegisteredSoftware(std::move(callback));
        return static_cast<AccountRequestId>(AccountRequests());
    }
    void GetRegisteredSoftware(RegistrationsCallback callback) override
    {
        EXPECT_EQ(std::this_thread::get_id(), m_mainThread) << "the account is asked off the main thread";
        bool hold = false;
        Locked([&] {
            ++m_requests;
            hold = m_hold;
            if (hold)
                m_held.push_back(callback);
        });
        if (hold)
            return;
        // Like the controller's timer pumping the account library's results: a later turn.
        auto* delivery = new std::function<void()>([this, callback] {
            vantrix::vesmar::Response response;
            std::vector<vantrix::vesmar::RegistrationDetails> registrations;
            Locked([&] {
                response = m_response;
                registrations = m_registrations;
            });
            callback(response, registrations);
        });
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            delivery, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }
    void CancelRegisteredSoftware(AccountRequestId id) override
    {
        EXPECT_EQ(std::this_thread::get_id(), m_mainThread) << "a request given up off the main thread";
        Locked([&] { m_cancelled.push_back(id); });
    }
    void WriteLogLine(const VFoundation::SString& line) override
    {
        Locked([&] { m_lines.push_back(line.Str()); });
    }
    bool IsDetailedErrorLoggingEnabled() override { return Copy(m_detailed); }
    void ShowMessageBox(const VFoundation::SString& title, const VFoundation::SString& text) override
    {
        EXPECT_EQ(std::this_thread::get_id(), m_mainThread) << "a message box off the main thread";
        Locked([&] { m_boxes.push_back({title.Str(), text.Str()}); });
    }
    VFoundation::SString Translate(const char* key) override { return key; }
    VFoundation::SString ResourcesPath() override { return Copy(m_resources); }

private:
    template <class F>
    void Locked(F&& f) const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        f();
    }
    template <class T>
    T Copy(const T& value) const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return value;
    }

    mutable std::mutex m_lock;
    const std::thread::id m_mainThread = std::this_thread::get_id();
    std::string m_contentUrl;
    std::string m_resources;
    bool m_detailed = false;
    bool m_hold = false;
    int m_requests = 0;
    vantrix::vesmar::Response m_response;
    std::vector<vantrix::vesmar::RegistrationDetails> m_registrations;
    std::vector<RegistrationsCallback> m_held;
    std::vector<AccountRequestId> m_cancelled;
    std::vector<std::string> m_lines;
    std::vector<MessageBox> m_boxes;
};

// Turns the default main context (the application's main loop) until the condition holds.
inline bool PumpUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A bundle folder "<folder>/<name>.app" whose Info.plist (XML form) carries the version, or no
// "CFBundleVersion" key when version is null.
inline std::filesystem::path MakeBundle(const std::filesystem::path& folder, const std::string& name,
                                        const char* version)
{
    const auto bundle = folder / (name + ".app");
    std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                        "<plist version=\"1.0\">\n<dict>\n"
                        "    <key>CFBundleIdentifier</key>\n    <string>com.zarnworks." +
                        name + "</string>\n";
    if (version)
        plist += "    <!-- the build -->\n    <key>CFBundleVersion</key>\n    <string>" + std::string(version) +
                 "</string>\n";
    plist += "</dict>\n</plist>\n";
    WriteFileBytes(bundle / "Contents/Info.plist", plist);
    WriteFileBytes(bundle / "Contents/MacOS" / name, "#!/bin/sh\n");
    return bundle;
}

// The application's preference domain: where the staging switch lives.
inline constexpr const char* kApplicationDomain = "com.zarnworks.zarnpellucor";

// Tests that reach the content server: the rig with its CA trusted, a fresh stand-in shell and
// no catalogue loaded yet.
class ContentServerTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        rig = &HttpsRig::Get();
        VInternet::SetCertificateAuthorityFile(rig->CaFile().string());
        VFoundation::SetApplicationIdentifier(kApplicationDomain);
    }
    void SetUp() override
    {
        ForgetSkuCatalogues();
        shell.SetContentServerUrl(rig->HttpsUrl("no-catalogue-here"));
    }
    void TearDown() override { ForgetSkuCatalogues(); }

    // Serves a catalogue at "<folder>/products/zarn_skus.json" and makes "<folder>" the content
    // server's base address.
    void ServeCatalogue(const std::string& folder, const std::string& body)
    {
        rig->PutFile(folder + "/products/zarn_skus.json", body);
        shell.SetContentServerUrl(rig->HttpsUrl(folder));
    }
    // Writes the built-in catalogue into a fresh resources folder.
    void SetBuiltInCatalogue(const std::string& body)
    {
        const auto resources = MakeScratchDir("resources");
        WriteFileBytes(resources / "skus.json", body);
        shell.SetResourcesPath(resources.string());
    }

    static inline HttpsRig* rig = nullptr;
    FakeShell shell;
};

} // namespace ZpTest
