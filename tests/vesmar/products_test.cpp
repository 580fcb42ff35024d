// The account's registered products as the product API answers them.

#include "tests/support/HttpsRig.h"
#include "tests/support/TestEnvironment.h"
#include "tests/vesmar/signin_fixture.h"

#include <fstream>

using namespace vantrix::vesmar;

namespace {

// Checks the client's getRegisteredSkus against a rig whose product API answer a test can set:
// both the response and the parsed list. The fixture's products() turns the callback into a return
// value by pumping the client until the callback has run. A sign-in has to come first; without one
// the call ends with an error and no request reaches the API. The cancel test records its
// callbacks itself, because it needs several requests under way at once.
struct ProductsOutcome {
    Response response;
    std::vector<RegistrationDetails> list;
};

class Products : public ZpTest::RigClientTest {
protected:
    ProductsOutcome products()
    {
        // Stays empty until the callback runs, so the pump can tell "not answered yet" from an
        // answer whose fields are all defaults.
        std::optional<ProductsOutcome> outcome;
        client->getRegisteredSkus([&](const Response& r, const std::vector<RegistrationDetails>& list) {
            outcome = ProductsOutcome{r, list};
        });
        EXPECT_TRUE(ZpTest::PumpUntil(*client, [&] { return outcome.has_value(); }));
        // After a time-out the caller gets default values to compare, instead of an exception from
        // an empty optional.
        return outcome.value_or(ProductsOutcome{});
    }
};

} // namespace

TEST_F(Products, TheDataArrayBecomesTheList)
{
    ASSERT_EQ(signIn().response.statusCode, 200);
    using List = std::vector<RegistrationDetails>;
    // In the "odd members" row an element needs an id, a sku and a serial to be listed, but not of
    // the right type. The string id "7" passes, B has no id and is dropped, sku 5 and the null
    // serial become "", and "text", [1] and D (no serial) are dropped. Three entries remain.
    const struct {
        const char* name;
        int status;
        const char* body;
        // Differs from `status` where a 200 body holds no array under "data": those rows expect
        // 500 and the library's fixed text.
        int expectedStatus;
        const char* expectedError;
        List expected;
    } cases[] = {
        {"two products, extra members ignored",
         200,
         R"({"data":[{"id":1,"sku":"A","serial":"S1","x":true},{"id":2,"sku":"B","serial":"S2"}],"meta":{}})",
         200,
         "",
         {{"A", "S1"}, {"B", "S2"}}},
        {"empty array", 200, R"({"data":[]})", 200, "", {}},
        {"order kept, duplicates kept",
         200,
         R"({"data":[{"id":3,"sku":"Z","serial":"1"},{"id":1,"sku":"A","serial":"2"},{"id":3,"sku":"Z","serial":"1"}]})",
         200,
         "",
         {{"Z", "1"}, {"A", "2"}, {"Z", "1"}}},
        {"odd members",
         200,
         R"({"data":[{"id":"7","sku":"A","serial":"s"},{"sku":"B","serial":"s"},{"id":1,"sku":5,"serial":"t"},)"
         R"({"id":1.9,"sku":"C","serial":null},"text",[1],{"id":1,"sku":"D"}]})",
         200,
         "",
         {{"A", "s"}, {"", "t"}, {"C", ""}}},
        {"status 201", 201, R"({"data":[{"id":1,"sku":"A","serial":"s"}]})", 201, "", {{"A", "s"}}},
        {"data an object",
         200,
         R"({"data":{"id":1,"sku":"A","serial":"s"}})",
         500,
         "Could not retrieve registered SKUs",
         {}},
        {"no data", 200, R"({"items":[]})", 500, "Could not retrieve registered SKUs", {}},
        {"not json", 200, "<html>", 500, "Could not retrieve registered SKUs", {}},
        {"server error with message",
         503,
         R"({"error":{"message":"Down for maintenance"}})",
         503,
         "Down for maintenance",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig().SetProductsAnswer(c.status, c.body);
        const auto outcome = products();
        EXPECT_EQ(outcome.response.statusCode, c.expectedStatus);
        EXPECT_EQ(outcome.response.error, c.expectedError);
        // Success and failure look alike here: the server's JSON is not handed on as content, and
        // the products arrive through the list.
        EXPECT_EQ(outcome.response.contentType, "text/plain");
        EXPECT_TRUE(outcome.response.content.empty());
        EXPECT_EQ(outcome.list, c.expected);
    }
}

TEST_F(Products, WithoutASignInTheUserIsNotLoggedInAndNothingIsAsked)
{
    const auto outcome = products();
    EXPECT_EQ(outcome.response.statusCode, 0);
    EXPECT_EQ(outcome.response.error, "User is not logged in");
    EXPECT_TRUE(outcome.list.empty());
    // The error text alone would not show that no request went out; the rig's log does.
    EXPECT_EQ(rig().CountLog("api", "/v1/product_registrations"), 0) << "asked without a token";

    // An empty callback sends nothing: the next request is the API's first, not its second.
    ASSERT_EQ(signIn().response.statusCode, 200);
    // Had this call sent a request, the log would count 2 once the products() call below has
    // finished.
    client->getRegisteredSkus({});
    EXPECT_TRUE(products().response.isSuccess());
    EXPECT_EQ(rig().CountLog("api", "/v1/product_registrations"), 1);
}

// A products request given up ends at once, once, whether it was still queued or its server had
// taken it and says nothing: the library's one worker is free for the next request at once, not
// after the silent server's stall limit (30 s).
TEST_F(Products, ACancelledRequestAnswersOnceAndFreesTheWorker)
{
    ASSERT_EQ(signIn().response.statusCode, 200);
    using namespace vantrix::vesmar::internal;
    // The product API becomes a server that takes a request and never answers (the HTTPS rig's,
    // trusted beside the account rig's).
    ZpTest::HttpsRig& silent = ZpTest::HttpsRig::Get();
    // One setting names the CA file, so it must hold both authorities: user details still come
    // from the account rig, products from the silent server.
    const std::filesystem::path authorities = ZpTest::MakeScratchDir("cancel") / "both-ca.pem";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // preferences name it.
    std::ofstream(authorities) << ZpTest::ReadFileBytes(rig().CaFile()) << ZpTest::ReadFileBytes(silent.CaFile());
    ZpTest::WriteLibraryPreferences({{kAuthBaseUrlKey, rig().AuthBaseUrl()},
                                     {kRegistrationsBaseUrlKey, silent.PyHttpsUrl("never-answer")},
                                     {kCaFileKey, authorities.string()}});

    std::vector<std::string> answered;
    // Adds one line per callback run, such as "queued: Cancelled 0", so a second answer to the
    // same request would show as an extra entry.
    const auto record = [&answered](const std::string& name) {
        return [&answered, name](const Response& response, const std::vector<RegistrationDetails>& list) {
            answered.push_back(name + ": " + response.error + " " + std::to_string(response.statusCode) +
                               (list.empty() ? "" : " with products"));
        };
    };
    const RequestId taken = client->getRegisteredSkus(record("taken"));
    // Waits until the server has logged the request; otherwise the cancel could find it still
    // queued and the "taken" case would go untested.
    ASSERT_TRUE(silent.WaitForRequest("/never-answer/v1/product_registrations",
                                      [](const ZpTest::AccessEntry&) { return true; }));
    const RequestId queued = client->getRegisteredSkus(record("queued"));
    std::optional<Response> details;
    // Stands behind both product requests, so its answer shows that the worker came free.
    client->getUserDetails([&details](const Response& response, const UserDetails&) { details = response; });
    ASSERT_NE(taken, queued);

    client->cancelRequest(queued);
    client->cancelRequest(taken);
    const auto cancelled = std::chrono::steady_clock::now();
    ASSERT_TRUE(ZpTest::PumpUntil(*client, [&] { return details.has_value(); }));
    // 15 s leaves room for a slow machine, yet lies well below the 30 s stall limit.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(15))
        << "the request behind waited for the silent server's limit";
    EXPECT_EQ(details->statusCode, 200) << details->error;
    // The answers come in the order of the cancel calls, not in the order the requests were made.
    EXPECT_EQ(answered, (std::vector<std::string>{"queued: Cancelled 0", "taken: Cancelled 0"}));

    // Ids that have answered, and 0, change nothing.
    client->cancelRequest(taken);
    client->cancelRequest(0);
    EXPECT_EQ(client->hasPendingResults(), 0);
}
