// The account's registered products as the product API answers them.

#include "tests/vesmar/signin_fixture.h"

using namespace vantrix::vesmar;

namespace {

struct ProductsOutcome {
    Response response;
    std::vector<RegistrationDetails> list;
};

class Products : public ZpTest::RigClientTest {
protected:
    ProductsOutcome products()
    {
        std::optional<ProductsOutcome> outcome;
        client->getRegisteredSkus([&](const Response& r, const std::vector<RegistrationDetails>& list) {
            outcome = ProductsOutcome{r, list};
        });
        EXPECT_TRUE(ZpTest::PumpUntil(*client, [&] { return outcome.has_value(); }));
        return outcome.value_or(ProductsOutcome{});
    }
};

} // namespace

TEST_F(Products, TheDataArrayBecomesTheList)
{
    ASSERT_EQ(signIn().response.statusCode, 200);
    using List = std::vector<RegistrationDetails>;
    const struct {
        const char* name;
        int status;
        const char* body;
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
    EXPECT_EQ(rig().CountLog("api", "/v1/product_registrations"), 0) << "asked without a token";

    // An empty callback sends nothing: the next request is the API's first, not its second.
    ASSERT_EQ(signIn().response.statusCode, 200);
    client->getRegisteredSkus({});
    EXPECT_TRUE(products().response.isSuccess());
    EXPECT_EQ(rig().CountLog("api", "/v1/product_registrations"), 1);
}
