// The filter between account answers and the detailed log.

#include "app/LogRedaction.h"

#include <gtest/gtest.h>

#include <string>

TEST(LogRedaction, SecretsGoAndEverythingElseStays)
{
    const std::string jwt = "eyJhbGciOiJSUzI1NiIsImtpZCI6IjEifQ.eyJzdWIiOiIxMjMifQ.SGVsbG8tV29ybGRfMTIz";
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        // JSON members, with and without spaces, and inside an escaped JSON text.
        {R"({"access_token":"abc","expires_in":3600})", R"({"access_token":"[redacted]","expires_in":3600})"},
        {R"({ "refresh_token" : "r-1", "scope": "openid" })",
         R"({ "refresh_token" : "[redacted]", "scope": "openid" })"},
        {R"({"code_verifier":"v\"x","nonce":"n1","state":"s1"})",
         R"({"code_verifier":"[redacted]","nonce":"[redacted]","state":"[redacted]"})"},
        {R"("{\"id_token\":\"opaque\",\"x\":1}")", R"("{\"id_token\":\"[redacted]\",\"x\":1}")"},
        {R"({"ID_TOKEN":"t"})", R"({"ID_TOKEN":"[redacted]"})"},
        {R"({"code":null,"state":42})", R"({"code":null,"state":42})"},
        // Form and query parameters.
        {"/authorise?code=c1&state=s1&iss=https%3A%2F%2Fissuer",
         "/authorise?code=[redacted]&state=[redacted]&iss=https%3A%2F%2Fissuer"},
        {"grant_type=authorization_code&code=c2&code_verifier=v2",
         "grant_type=authorization_code&code=[redacted]&code_verifier=[redacted]"},
        // Longer names that merely end like a secret stay.
        {"error_code=7 statecode=3 {\"zip_code\":\"12345\"}", "error_code=7 statecode=3 {\"zip_code\":\"12345\"}"},
        // JWTs anywhere, Bearer credentials.
        {"token " + jwt + " ends", "token [redacted] ends"},
        {"(" + jwt + ")", "([redacted])"},
        {"eyJhbGciOiJub25lIn0.eyJhIjoxfQ.", "[redacted]"},
        {"Authorization: Bearer abc.def-ghi", "Authorization: Bearer [redacted]"},
        {"authorization: bearer\topaque", "authorization: bearer\t[redacted]"},
        {"www.example.com 1.2.3 eyJ-not-a-token", "www.example.com 1.2.3 eyJ-not-a-token"},
        {"", ""},
        {R"({"state":"unterminated)", R"({"state":"[redacted]")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RedactSecrets(c.in), c.out) << c.in;
}
