#include "app/products/ShellServices.h"

#include "app/products/QuietShellServices.h"
#include "foundation/logging/VLog.h"
#include "lib/vesmar/Pellucor.h"

#include <atomic>

namespace {

// In use until the shell sets its own: log lines go to the diagnostic log, everything else is
// empty, and an account request is never answered (no account client exists to ask).
class NoShellServices final : public QuietShellServices {
public:
    void WriteLogLine(const VFoundation::SString& line) override { VFoundation::LogPrintf("%s\n", line.c_str()); }
    void ShowMessageBox(const VFoundation::SString& title, const VFoundation::SString& text) override
    {
        VFoundation::LogPrintf("%s: %s\n", title.c_str(), text.c_str());
    }
    bool ConfirmYesNo(const VFoundation::SString& question) override
    {
        VFoundation::LogPrintf("Question answered No (no shell to ask): %s\n", question.c_str());
        // No is the answer that keeps the caller from going ahead unasked.
        return false;
    }
    bool ChooseFolder(const VFoundation::SString& message, const VFoundation::SString&, const VFoundation::SString&,
                      VFoundation::SString&) override
    {
        VFoundation::LogPrintf("Folder choice cancelled (no shell to ask): %s\n", message.c_str());
        // The output folder is left unchanged.
        return false;
    }
};

std::atomic<IShellServices*> g_services{nullptr};

} // namespace

IShellServices& ShellServices()
{
    if (IShellServices* services = g_services.load(std::memory_order_acquire))
        return *services;
    // Built on first use, and thread-safe as a local static.
    static NoShellServices none;
    return none;
}

void SetShellServices(IShellServices* services) { g_services.store(services, std::memory_order_release); }

bool IsSignedOutAnswer(const vantrix::vesmar::Response& response)
{
    constexpr int kUnauthorised = 401;
    if (response.statusCode == kUnauthorised)
        return true;
    // An index of 0 is a match too, hence >= 0.
    return VFoundation::SString(response.error).FindNoCase("not logged in") >= 0;
}

bool SignOutEndedTheSession(const vantrix::vesmar::Response& response)
{
    // Of the failures, only the kSignOutNotStored error can mean the session goes on; any other
    // error text counts as ended.
    return response.isSuccess() || IsSignedOutAnswer(response) ||
           response.error != vantrix::vesmar::Pellucor::kSignOutNotStored;
}

VFoundation::SString KeyringRefusedText()
{
    return VFoundation::SString(vantrix::vesmar::Pellucor::kKeyringRefused) +
           ". Please unlock the keyring and try again.";
}

VFoundation::SString ServerNotReachedText(const vantrix::vesmar::Response& response)
{
    const char* said = response.error.empty() ? "no answer" : response.error.c_str();
    return VFoundation::SString("The account server could not be reached (") + said + ")";
}
