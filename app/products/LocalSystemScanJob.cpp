#include "app/products/LocalSystemScanJob.h"

#include "app/products/LocalSystem.h"
#include "app/products/ShellServices.h"
#include "app/products/SkuCatalogue.h"
#include "lib/vesmar/Pellucor.h"

#include <glib.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>

using VFoundation::SString;

// What the account callback, the waiting job and its owner share. The callback holds its own
// reference, so an answer that comes after the job stopped waiting (or was released) finds this
// alive, sees that nobody waits any more and drops the answer, box and all.
struct LocalSystemScanJob::AccountRequest {
    std::mutex lock;
    std::condition_variable arrived;
    bool answered = false;      // with lock held
    bool accountFailed = false; // with lock held
    bool abandoned = false;     // with lock held: nobody waits for the answer any more
    std::vector<Software> products;
    IShellServices::AccountRequestId id = 0; // with lock held: the request once asked

    bool IsAbandoned()
    {
        std::lock_guard<std::mutex> hold(lock);
        return abandoned;
    }
    void Asked(IShellServices::AccountRequestId asked)
    {
        std::lock_guard<std::mutex> hold(lock);
        id = asked;
    }
    void Deliver(bool failed, std::vector<Software> list)
    {
        std::lock_guard<std::mutex> hold(lock);
        if (abandoned)
            return;
        accountFailed = failed;
        products = std::move(list);
        answered = true;
        arrived.notify_one();
    }
    // Nobody waits from now on; returns the request still to be given up in the account library
    // (asked, not answered, not handed out before), else 0. The job may have stopped waiting
    // already (it saw the cancel flag first): its request is still outstanding then.
    IShellServices::AccountRequestId Abandon()
    {
        std::lock_guard<std::mutex> hold(lock);
        abandoned = true;
        arrived.notify_one();
        return answered ? 0 : std::exchange(id, 0);
    }
};

namespace {

using AccountRequest = LocalSystemScanJob::AccountRequest;

constexpr const char* kAccountErrorFrame = "+~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~+";

bool IsAccountError(const vantrix::vesmar::Response& response)
{
    return !response.error.empty() || response.statusCode < 100 || response.statusCode > 399;
}

// The box's words: a keyring that kept the key of the stored session back is no server's doing.
SString AccountErrorText(const std::string& error)
{
    if (error == vantrix::vesmar::Pellucor::kKeyringRefused)
        return KeyringRefusedText();
    return SString("Our server was unable to process the request. Please try again shortly. Server message: ") +
           SString(error);
}

void ReportAccountError(const std::string& error)
{
    IShellServices& shell = ShellServices();
    shell.ShowMessageBox("There was an issue retrieving your list of products", AccountErrorText(error));
    if (!shell.IsDetailedErrorLoggingEnabled())
        return;
    shell.WriteLogLine(kAccountErrorFrame);
    shell.WriteLogLine("Failed to get registered software. Error details: ");
    shell.WriteLogLine(SString(error));
    shell.WriteLogLine(kAccountErrorFrame);
}

// Each product of the account that the catalogue knows, once, in the order of first appearance.
std::vector<Software> KnownProducts(const std::vector<vantrix::vesmar::RegistrationDetails>& registrations)
{
    std::vector<Software> products;
    for (const auto& registration : registrations) {
        const SString sku(registration.sku);
        if (!IsKnownSku(sku))
            continue;
        const bool listed =
            std::any_of(products.begin(), products.end(), [&](const Software& product) { return product.sku == sku; });
        if (listed)
            continue;
        Software product;
        product.sku = sku;
        products.push_back(product);
    }
    return products;
}

// On the main thread.
void AnswerArrived(const std::shared_ptr<AccountRequest>& answer, const vantrix::vesmar::Response& response,
                   const std::vector<vantrix::vesmar::RegistrationDetails>& registrations)
{
    // A scan given up (at its time limit, or for a newer one) has nobody to tell: its request's
    // late failure, or the account library's word that it was cancelled, is no news.
    if (answer->IsAbandoned())
        return;
    if (IsAccountError(response)) {
        // Delivered before the box: a box waits for its OK in a loop of its own, where the scan's
        // time limit goes on running, and the scan is over (and must be seen to be) before then.
        answer->Deliver(true, {});
        // An ended session is no error: the shell signs the user out and asks for a sign-in.
        if (!IsSignedOutAnswer(response))
            ReportAccountError(response.error);
        return;
    }
    answer->Deliver(false, KnownProducts(registrations));
}

// The account library is driven from the main thread only: the request goes there through the
// main loop's default context, whichever thread asks. A scan given up before then asks nothing.
void AskAccountOnMainThread(const std::shared_ptr<AccountRequest>& answer)
{
    auto* request = new std::function<void()>([answer] {
        if (answer->IsAbandoned())
            return;
        answer->Asked(ShellServices().AskRegisteredSoftware(
            [answer](const vantrix::vesmar::Response& response,
                     const std::vector<vantrix::vesmar::RegistrationDetails>& registrations) {
                AnswerArrived(answer, response, registrations);
            }));
    });
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        request, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

} // namespace

V_IMPLEMENT_CREATABLE_CLASS(LocalSystemScanJob, VFoundation::VJob)

LocalSystemScanJob::LocalSystemScanJob(VFoundation::IVJobDelegate* delegate, VFoundation::VClass* cls)
    : VJob(delegate, ThisClassOr(cls)),
      m_account(std::make_shared<AccountRequest>())
{}

LocalSystemScanJob::~LocalSystemScanJob() = default;

void LocalSystemScanJob::Reset()
{
    ClearCancel();
    m_progress.store(0.0f);
    m_products.clear();
    m_account = std::make_shared<AccountRequest>();
}

void LocalSystemScanJob::Abandon()
{
    SetCancelFlag();
    Cancel();
    if (const IShellServices::AccountRequestId outstanding = m_account->Abandon())
        ShellServices().CancelRegisteredSoftware(outstanding);
}

bool LocalSystemScanJob::HasAccountAnswered() const
{
    std::lock_guard<std::mutex> hold(m_account->lock);
    return m_account->answered;
}

bool LocalSystemScanJob::HasAccountFailed() const
{
    std::lock_guard<std::mutex> hold(m_account->lock);
    return m_account->answered && m_account->accountFailed;
}

bool LocalSystemScanJob::DoJob()
{
    // A catalogue that cannot be fetched keeps the previous one; the scan goes on either way.
    LoadSkuCatalogue(&m_cancel);

    const std::shared_ptr<AccountRequest> answer = m_account;
    if (!IsCancelled())
        AskAccountOnMainThread(answer);
    bool accountFailed = false;
    {
        // Only a cancel or the owner's give-up (Abandon) ends the wait without an answer.
        std::unique_lock<std::mutex> hold(answer->lock);
        while (!IsCancelled() && !answer->answered && !answer->abandoned)
            answer->arrived.wait_for(hold, kAnswerWaitStep);
        answer->abandoned = true;
        accountFailed = answer->accountFailed;
        m_products = std::move(answer->products);
    }
    // A failed account request must not empty the application's list: the job fails.
    if (accountFailed)
        return false;
    LocalSystem::EnumerateInstalledProducts(m_products, m_cancel);
    return !IsCancelled();
}
