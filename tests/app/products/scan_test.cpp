// The scan of the local system on a real job server, with a stand-in shell whose account answers
// on the pumped main loop: which products the list keeps, the registry merge, the sort and its
// log, failures of the catalogue and of the account, cancellation and late answers.

#include "app/products/InstalledProductsRegistry.h"
#include "app/products/LocalSystem.h"
#include "app/products/LocalSystemScanJob.h"
#include "foundation/jobs/VJobServer.h"
#include "foundation/system/Preferences.h"
#include "tests/app/products/ProductsTestSupport.h"

#include <chrono>

namespace {

using namespace ZpTest;
namespace fs = std::filesystem;
using VFoundation::VJob;
using VFoundation::VJobServer;
using VFoundation::VObjectRef;

const std::string kFrame = "+-------------------------------------------------------------+";
const std::string kEnumerating = std::string(16, ' ') + "ENUMERATING INSTALLED PRODUCTS" + std::string(17, ' ');
const std::string kSorting = std::string(16, ' ') + "SORTING REGISTERED PRODUCTS" + std::string(19, ' ');

// A catalogue that names each code: {code, display name}.
std::string Catalogue(const std::vector<std::pair<std::string, std::string>>& names)
{
    std::string text = R"({"products": [)";
    for (size_t i = 0; i < names.size(); ++i) {
        text += (i ? "," : "") + std::string(R"({"vantrix_sku": ")") + names[i].first + R"(", "morvane_sku": ")" +
                names[i].first + R"(-OLD", "description": ")" + names[i].second + R"(", "downloads": []})";
    }
    return text + "]}";
}

std::vector<std::string> Skus(const std::vector<Software>& products)
{
    std::vector<std::string> skus;
    for (const Software& product : products)
        skus.push_back(product.sku.Str());
    return skus;
}

class ScanTest : public ContentServerTest {
protected:
    void SetUp() override
    {
        ContentServerTest::SetUp();
        // A fresh installed-products index (it shares its file with the application's settings).
        fs::remove(VFoundation::GetPreferenceFilePath(kApplicationDomain, true).c_str());
        SetBuiltInCatalogue(R"({"products": []})");
        server = new VJobServer("ScanningServer", 16, 1);
        ASSERT_TRUE(server->Start());
    }
    void TearDown() override
    {
        server->StopThreads();
        ContentServerTest::TearDown();
    }

    static void AddToIndex(const std::string& code, const std::string& registryPath)
    {
        VFoundation::SetPreferenceStringAtPath(std::string(kInstalledProductsIndexPath) + "/" + code, registryPath,
                                               true);
    }
    static void SetEntry(const std::string& registryPath, const std::string& key, const std::string& value)
    {
        VFoundation::SetPreferenceStringAtPath(registryPath + "/" + key, value, true);
    }

    VObjectRef<LocalSystemScanJob> StartScan()
    {
        VObjectRef<LocalSystemScanJob> job(new LocalSystemScanJob());
        job->Reset();
        VObjectRef<VJob> queued(job.Get());
        EXPECT_TRUE(server->AddJob(queued, true));
        return job;
    }
    VObjectRef<LocalSystemScanJob> RunScan()
    {
        VObjectRef<LocalSystemScanJob> job = StartScan();
        EXPECT_TRUE(PumpUntil([&] { return job->IsFinished(); }));
        return job;
    }

    VObjectRef<VJobServer> server;
    fs::path dir = MakeScratchDir("scan");
};

TEST_F(ScanTest, KeepsEachKnownAccountProductOnce)
{
    ServeCatalogue("known", Catalogue({{"A", "Alpha"}, {"B", "Bravo"}}));
    shell.SetAccountSkus({"B", "A", "C", "A", "B-OLD", "B"});
    const auto job = RunScan();

    ASSERT_TRUE(job->Succeeded());
    // C is in neither catalogue; B-OLD is known (a second code) and kept under its own code.
    EXPECT_EQ(Skus(job->GetProducts()), (std::vector<std::string>{"A", "B", "B-OLD"}));
    for (const Software& product : job->GetProducts()) {
        EXPECT_EQ(product.status, Software::kNotInstalled) << product.sku.c_str();
        EXPECT_TRUE(product.version.IsNone());
    }
    EXPECT_EQ(shell.AccountRequests(), 1);
}

TEST_F(ScanTest, WithoutARemoteCatalogueEveryCodeIsKeptAndSortedByCode)
{
    shell.SetAccountSkus({"b2", "A1", "c3", "A1", "B1"});
    const auto job = RunScan();
    ASSERT_TRUE(job->Succeeded());
    EXPECT_EQ(Skus(job->GetProducts()), (std::vector<std::string>{"A1", "B1", "b2", "c3"}));
}

TEST_F(ScanTest, SortsByDisplayNameInByteOrder)
{
    ServeCatalogue("names", Catalogue({{"a1", "alpha"}, {"z1", "Zeta"}, {"m1", "Mike"}, {"e1", ""}}));
    shell.SetAccountSkus({"a1", "z1", "m1"});
    const auto job = RunScan();
    ASSERT_TRUE(job->Succeeded());
    EXPECT_EQ(Skus(job->GetProducts()), (std::vector<std::string>{"m1", "z1", "a1"}));
}

TEST_F(ScanTest, MergesTheRegistryIntoTheAccountsProducts)
{
    ServeCatalogue("merge", Catalogue({{"A", "Alpha"}, {"B", "Bravo"}, {"D", "Delta"}, {"E", "Echo"}}));
    const fs::path alphaModule = MakeBundle(dir, "Alpha", "1.5");
    SetEntry("zarnworks/alpha/registry", "binlocation_1", alphaModule.string());
    SetEntry("zarnworks/alpha/registry", "systemregistry", "alpha-system");
    SetEntry("zarnworks/alpha/registry", "userpathbase", (dir / "alpha-user").string());
    SetEntry("zarnworks/delta/registry", "binlocation_1", MakeBundle(dir, "Delta", "3.0").string());
    fs::create_directories(dir / "echo-user");
    SetEntry("zarnworks/echo/registry", "userpathbase", (dir / "echo-user").string()); // no version.xml
    // Letter case and every white space go, inside the path as well as at its ends.
    AddToIndex("A", "  Zarnworks / Alpha/Reg istry\t");
    AddToIndex("D", "zarnworks/delta/registry"); // installed here, not held by the account
    AddToIndex("E", "zarnworks/echo/registry");  // fails both tests
    shell.SetAccountSkus({"E", "B", "A"});

    const auto job = RunScan();
    ASSERT_TRUE(job->Succeeded());
    const auto& products = job->GetProducts();
    ASSERT_EQ(Skus(products), (std::vector<std::string>{"A", "B", "E"}));
    const Software& alpha = products[0];
    EXPECT_EQ(alpha.registryPath, "zarnworks/alpha/registry");
    EXPECT_EQ(alpha.systemRegistry, "alpha-system");
    EXPECT_EQ(alpha.userPathBase, (dir / "alpha-user").c_str());
    EXPECT_EQ(alpha.status, Software::kInstalled);
    EXPECT_EQ(alpha.version, (SoftwareVersion{1, 5, 0, 0}));
    ASSERT_EQ(alpha.modules.size(), 1u);
    for (const Software* other : {&products[1], &products[2]}) {
        EXPECT_EQ(other->status, Software::kNotInstalled) << other->sku.c_str();
        EXPECT_TRUE(other->registryPath.IsEmpty()) << other->sku.c_str();
    }

    const std::vector<std::string> expected = {
        kFrame, kEnumerating, kFrame, "A", "D", "E", "\tChecking module on path " + alphaModule.string(),
        kFrame, kSorting,     kFrame, "A", "B", "E",
    };
    EXPECT_EQ(shell.Lines(), expected);
}

TEST_F(ScanTest, ACatalogueThatCannotBeFetchedKeepsTheLastOneAndTheScanSucceeds)
{
    ServeCatalogue("first", Catalogue({{"A", "Zulu"}, {"B", "Bravo"}}));
    shell.SetAccountSkus({"A", "B", "C"});
    ASSERT_TRUE(RunScan()->Succeeded());

    rig->PutFile("html-page/products/zarn_skus.json", "<html><body>Down for maintenance</body></html>");
    rig->PutFile("empty-body/products/zarn_skus.json", "");
    for (const char* base : {"not-there", "error", "html-page", "empty-body"}) {
        shell.ClearRecords();
        shell.SetContentServerUrl(rig->HttpsUrl(base));
        const auto job = RunScan();
        EXPECT_TRUE(job->Succeeded()) << base;
        // Still named and filtered by the first catalogue: B (Bravo) before A (Zulu), C unknown.
        EXPECT_EQ(Skus(job->GetProducts()), (std::vector<std::string>{"B", "A"})) << base;
        EXPECT_TRUE(shell.HasLineContaining(rig->HttpsUrl(base) + "/products/zarn_skus.json")) << base;
    }
}

TEST_F(ScanTest, AnAccountErrorFailsTheScanAndKeepsTheList)
{
    ServeCatalogue("account", Catalogue({{"A", "Alpha"}}));
    LocalSystem current;
    current.products.emplace_back();
    current.products.back().sku = "KEPT";
    const struct {
        const char* error;
        int status;
        bool detailed;
        bool reported = true;     // false: the answer says nobody is signed in, which the shell handles
        bool serversWords = true; // the box blames the server; false: the keyring, which kept its key back
    } cases[] = {
        {"Token expired", 401, true, false},
        {"User is not logged in", 400, true, false},
        {"", 500, false},
        {"", 0, true},
        {"Refused", 200, false},
        {"", 99, false},
        {"Token expired", 403, true},
        {vantrix::vesmar::Pellucor::kKeyringRefused, 0, false, true, false},
    };
    for (const auto& c : cases) {
        shell.ClearRecords();
        shell.SetDetailedErrorLogging(c.detailed);
        vantrix::vesmar::Response response;
        response.error = c.error;
        response.statusCode = c.status;
        shell.SetAccountAnswer(response, {{"A", "1"}});
        const auto job = RunScan();

        EXPECT_FALSE(job->Succeeded()) << c.status;
        EXPECT_TRUE(job->GetProducts().empty());
        if (job->Succeeded()) // what the scan dialog does
            current.products = job->GetProducts();
        ASSERT_EQ(Skus(current.products), std::vector<std::string>{"KEPT"});

        const auto boxes = shell.Boxes();
        if (!c.reported) {
            EXPECT_TRUE(boxes.empty()) << c.status;
            EXPECT_TRUE(shell.Lines().empty()) << c.status;
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u) << c.status;
        EXPECT_EQ(boxes[0].title, "There was an issue retrieving your list of products");
        const std::string serversWords = "Our server was unable to process the request. Please try again shortly. "
                                         "Server message: ";
        EXPECT_EQ(boxes[0].text, c.serversWords ? serversWords + c.error
                                                : std::string(c.error) + ". Please unlock the keyring and try again.");
        const std::string tildes = "+" + std::string(61, '~') + "+";
        const std::vector<std::string> details = {tildes, "Failed to get registered software. Error details: ", c.error,
                                                  tildes};
        EXPECT_EQ(shell.Lines(), c.detailed ? details : std::vector<std::string>{}) << c.status;
    }
}

TEST_F(ScanTest, ACancelDuringTheWaitFailsTheScanWithinAStep)
{
    shell.HoldAnswers(true);
    const auto job = StartScan();
    ASSERT_TRUE(PumpUntil([&] { return shell.HeldRequests() == 1; }));

    const auto cancelled = std::chrono::steady_clock::now();
    server->CancelAllJobs();
    ASSERT_TRUE(PumpUntil([&] { return job->IsFinished(); }));
    // One wait step is 200 ms; the bound leaves room for a slow, busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(3));
    EXPECT_FALSE(job->Succeeded());
    EXPECT_TRUE(job->GetProducts().empty());
    // The enumeration and the sort still run on what there is.
    EXPECT_TRUE(shell.HasLineContaining("SORTING REGISTERED PRODUCTS"));
}

TEST_F(ScanTest, AnAnswerAfterTheJobWasCancelledAndReleasedIsHarmless)
{
    ServeCatalogue("late", Catalogue({{"A", "Alpha"}}));
    VFoundation::VClass* jobClass = LocalSystemScanJob::GetStaticClass();
    const int existingBefore = jobClass->GetExistingCount();
    shell.HoldAnswers(true);
    {
        auto job = StartScan();
        ASSERT_TRUE(PumpUntil([&] { return shell.HeldRequests() == 1; }));
        server->CancelAllJobs();
        ASSERT_TRUE(PumpUntil([&] { return job->IsFinished(); }));
        EXPECT_FALSE(job->Succeeded());
    }
    server->StopThreads();
    server = nullptr;
    ASSERT_EQ(jobClass->GetExistingCount(), existingBefore); // the job is gone

    vantrix::vesmar::Response ok;
    ok.statusCode = 200;
    shell.AnswerHeldRequests(ok, {{"A", "1"}, {"A", "2"}});
    EXPECT_TRUE(shell.Boxes().empty());

    // A scan afterwards is not disturbed by the late answer.
    server = new VJobServer("ScanningServer", 16, 1);
    ASSERT_TRUE(server->Start());
    shell.HoldAnswers(false);
    shell.SetAccountSkus({"A"});
    const auto next = RunScan();
    ASSERT_TRUE(next->Succeeded());
    EXPECT_EQ(Skus(next->GetProducts()), std::vector<std::string>{"A"});
}

// A scan given up before its question to the account has left (here while the catalogue's
// server keeps it waiting) asks nothing: a request asked after the give-up could no longer be
// given up, and would hold the account library's one worker for nobody.
TEST_F(ScanTest, AScanGivenUpBeforeItAsksTheAccountAsksNothing)
{
    shell.SetContentServerUrl(rig->PyHttpsUrl("never-answer"));
    const auto job = StartScan();
    ASSERT_TRUE(rig->WaitForRequest("/never-answer/products/zarn_skus.json", [](const AccessEntry&) { return true; }));
    job->Abandon();
    ASSERT_TRUE(PumpUntil([&] { return job->IsFinished(); }));
    EXPECT_FALSE(job->Succeeded());
    // The question would have been posted to the main loop before the job ended: turn it once.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(shell.AccountRequests(), 0);
    EXPECT_TRUE(shell.CancelledRequests().empty());
}

// The owner gives a scan up while its question waits for the account: the request is given up
// in the account library, and its late answer, a failure or not, shows nothing.
TEST_F(ScanTest, AnAbandonedScansRequestIsGivenUpAndItsAnswerShowsNothing)
{
    ServeCatalogue("abandoned", Catalogue({{"A", "Alpha"}}));
    shell.HoldAnswers(true);
    const auto job = StartScan();
    ASSERT_TRUE(PumpUntil([&] { return shell.HeldRequests() == 1; }));
    job->Abandon();
    EXPECT_EQ(shell.CancelledRequests(), std::vector<IShellServices::AccountRequestId>{1});
    ASSERT_TRUE(PumpUntil([&] { return job->IsFinished(); }));
    EXPECT_FALSE(job->Succeeded());
    vantrix::vesmar::Response cancelled;
    cancelled.error = "Cancelled";
    shell.AnswerHeldRequests(cancelled, {});
    EXPECT_TRUE(shell.Boxes().empty());
    job->Abandon(); // again: nothing more to give up
    EXPECT_EQ(shell.CancelledRequests().size(), 1u);
}

// Abandon raises the job's cancel flag before it gives the request up, and the job's worker may
// see the flag and stop waiting in between: the request must still be given up in the account
// library, or it holds the library's one worker for nobody. The two steps are held apart here.
TEST_F(ScanTest, ARequestStillUnansweredWhenTheScanHasStoppedIsGivenUp)
{
    ServeCatalogue("stopped", Catalogue({{"A", "Alpha"}}));
    shell.HoldAnswers(true);
    const auto job = StartScan();
    ASSERT_TRUE(PumpUntil([&] { return shell.HeldRequests() == 1; }));
    job->SetCancelFlag();
    ASSERT_TRUE(PumpUntil([&] { return job->IsFinished(); }));
    job->Abandon();
    EXPECT_EQ(shell.CancelledRequests(), std::vector<IShellServices::AccountRequestId>{1});
}

} // namespace
