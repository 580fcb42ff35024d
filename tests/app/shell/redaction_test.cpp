// The filter every line of the application log passes on its way to the file.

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
        // camelCase and single-quoted members, client secrets and passwords.
        {R"({"accessToken":"a1","refreshToken":"r1","codeVerifier":"v1","idToken":"i1"})",
         R"({"accessToken":"[redacted]","refreshToken":"[redacted]","codeVerifier":"[redacted]","idToken":"[redacted]"})"},
        {"{'access_token': 'a2', 'expires_in': 3600}", "{'access_token': '[redacted]', 'expires_in': 3600}"},
        {R"({'clientSecret': "it's"})", R"({'clientSecret': "[redacted]"})"},
        {"client_id=zp&client_secret=s3&password=hunter2&user=alice",
         "client_id=zp&client_secret=[redacted]&password=[redacted]&user=alice"},
        // A query encoded inside another parameter.
        {"next=%2Fcb%3Fcode%3Dc3%26state%3Ds3%26lang%3Den",
         "next=%2Fcb%3Fcode%3D[redacted]%26state%3D[redacted]%26lang%3Den"},
        // "key: value" text, quoted or not.
        {"password: hunter2\nuser: alice", "password: [redacted]\nuser: alice"},
        {R"(Refresh_Token : "r4", scope: openid)", R"(Refresh_Token : "[redacted]", scope: openid)"},
        // Hidden inputs of a form page, attributes in any order; other inputs stay.
        {R"(<input type="hidden" name="state" value="s5"><input name="login" value="alice">)",
         R"(<input type="hidden" name="state" value="[redacted]"><input name="login" value="alice">)"},
        {"<INPUT value='p6' type=password name=password>", "<INPUT value='[redacted]' type=password name=password>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RedactSecrets(c.in), c.out) << c.in;
}
