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
        // A quoted value, as a shell or a form writes one, goes whole: quotes and all between.
        {R"(DB_PASSWORD="my secret words" ./run)", R"(DB_PASSWORD="[redacted]" ./run)"},
        {"export client_secret='abc def'; next", "export client_secret='[redacted]'; next"},
        {R"(a=1&code="c 3"&b=2)", R"(a=1&code="[redacted]"&b=2)"},
        {R"(state="paused" here)", R"(state="paused" here)"},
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
        // Authorization written as a parameter: the scheme stays, the credentials go.
        {"Authorization=Basic dXNlcjpwdw== next", "Authorization=Basic [redacted]"},
        {"Proxy-Authorization = Basic dXNlcjpwdw==", "Proxy-Authorization = Basic [redacted]"},
        // The password of an address runs from the first colon to the last "@"; a lone user part
        // is a token.
        {"https://user:p@ss@host/a.zip", "https://user:[redacted]@host/a.zip"},
        {"https://alice:s3:cr:et@host/a.zip", "https://alice:[redacted]@host/a.zip"},
        {"fetch https://ghp_T0ken@host/a.zip", "fetch https://[redacted]@host/a.zip"},
        // Signed and keyed addresses.
        {"/a.zip?Expires=9&Signature=s1&Key-Pair-Id=k", "/a.zip?Expires=9&Signature=[redacted]&Key-Pair-Id=k"},
        {"/a.zip?X-Amz-Date=20240101&X-Amz-Signature=f00d", "/a.zip?X-Amz-Date=20240101&X-Amz-Signature=[redacted]"},
        {"/a.zip?key=k1&lang=en", "/a.zip?key=[redacted]&lang=en"},
        // Keys and passwords by their other names.
        {"secret_key=s2 aws_secret_access_key = s3", "secret_key=[redacted] aws_secret_access_key = [redacted]"},
        {R"({"private_key": "pk", "private_key_id": "id1"})",
         R"({"private_key": "[redacted]", "private_key_id": "id1"})"},
        {"pass=p1&pw=p2&passphrase=p3", "pass=[redacted]&pw=[redacted]&passphrase=[redacted]"},
        {"-----BEGIN RSA PRIVATE KEY-----\nMIIEow\nAKCA\n-----END RSA PRIVATE KEY-----\nnext",
         "-----BEGIN RSA PRIVATE KEY-----[redacted]-----END RSA PRIVATE KEY-----\nnext"},
        {"cut -----BEGIN OPENSSH PRIVATE KEY-----\nb3Bl", "cut -----BEGIN OPENSSH PRIVATE KEY-----[redacted]"},
        {"curl -u bob:s3cr:et -O https://h/a", "curl -u bob:[redacted] -O https://h/a"},
        {"curl --user 'bob:two words' -O", "curl --user 'bob:[redacted]' -O"},
        {"curl --user=bob:x", "curl --user=bob:[redacted]"},
        {"Bearer: b1", "Bearer: [redacted]"},
        {"sent Bearer 9f8e7d", "sent Bearer [redacted]"},
        // A value ends at its own separator only: an encoded "&" inside a plain one is part of it.
        {"password=p%40ss%26w0rdTail&user=alice", "password=[redacted]&user=alice"},
        // A password written as text may hold spaces: it runs to the end of its line.
        {"passphrase: correct horse battery staple", "passphrase: [redacted]"},
        {"Password = two words, then more\nnext: line", "Password = [redacted]\nnext: line"},
        // Signed storage and session addresses.
        {"/c/a.zip?sv=2022-11-02&se=2030-01-01&sig=AbC%2Fd3%3D&sp=r",
         "/c/a.zip?sv=2022-11-02&se=2030-01-01&sig=[redacted]&sp=r"},
        {"https://shop/cart;jsessionid=1A2B3C4D5E6F", "https://shop/cart;jsessionid=[redacted]"},
        {"/a.zip?session=9f8e7d6c&lang=en", "/a.zip?session=[redacted]&lang=en"},
        {"/a.zip?auth=1712345678-0-0-abcd", "/a.zip?auth=[redacted]"},
        // More secret members and names.
        {R"({"device_code":"GmRh","otp":"123456","credentials":"alice:pw","interval":5})",
         R"({"device_code":"[redacted]","otp":"[redacted]","credentials":"[redacted]","interval":5})"},
        {"encryption_key=0123abcd license_key=L-1", "encryption_key=[redacted] license_key=[redacted]"},
        {"License key: ZP-1234-ABCD-5678", "License key: [redacted]"},
        {"api key: k-77 then", "api key: [redacted] then"},
        // Tokens known by their prefix, standing alone.
        {"token ghp_A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7r8 used", "token [redacted] used"},
        {"gho_16C7e42F292c6912E7710c838347Ae178B4a, github_pat_11ABCDEFG0123456789_abcdefghijKLMN",
         "[redacted], [redacted]"},
        {"key sk-proj-Xy12Ab34Cd56Ef78Gh90Ij12Kl34 and sk-T3BlbkFJabcdefghijklmnop", "key [redacted] and [redacted]"},
        {"slack xoxb-1234567890-0987654321-AbCdEfGh aws AKIAIOSFODNN7EXAMPLE.", "slack [redacted] aws [redacted]."},
        // Ordinary text keeps every word.
        {"Error code: 28", "Error code: 28"},
        {"state: downloading, key: F5, pass: 2 of 3, Signature: valid",
         "state: downloading, key: F5, pass: 2 of 3, Signature: valid"},
        {"The bearer of this Bearer Token", "The bearer of this Bearer Token"},
        {"-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----",
         "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----"},
        {"https://host/a@2x.png mail a@b.example, sort -u list",
         "https://host/a@2x.png mail a@b.example, sort -u list"},
        {"pwd: /home/u/Downloads", "pwd: /home/u/Downloads"},
        {"PWD=/home/u/Downloads state=paused", "PWD=/home/u/Downloads state=paused"},
        {"session: 2 of 3, auth: ok, sig: valid", "session: 2 of 3, auth: ok, sig: valid"},
        {"Enter key: F5, public key: ssh-ed25519 AAAAC3Nza, code signature: valid",
         "Enter key: F5, public key: ssh-ed25519 AAAAC3Nza, code signature: valid"},
        {"task-sk-lane, risk-free ghp_short AKIA sk-", "task-sk-lane, risk-free ghp_short AKIA sk-"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RedactSecrets(c.in), c.out) << c.in;
}

namespace {

std::string Repeated(std::string_view piece, size_t bytes)
{
    std::string text;
    while (text.size() < bytes)
        text += piece;
    return text;
}

// The positions the filter looks at for one line.
size_t StepsFor(const std::string& line)
{
    const size_t before = RedactionStepsOnThisThread();
    RedactSecrets(line);
    return RedactionStepsOnThisThread() - before;
}

} // namespace

// A broken or hostile server answer reaches the filter on the GUI thread: each pass looks at a
// position a bounded number of times, whatever the line repeats, so the work grows with the
// line and not with its square.
TEST(LogRedaction, TheWorkGrowsWithTheLineOnly)
{
    constexpr size_t kBytes = 48 * 1024;
    constexpr size_t kStepsPerByte = 8;
    const struct {
        const char* what;
        std::string line;
    } cases[] = {
        {"inputs never closed", Repeated("<input ", kBytes)},
        {"inputs closed once at the end", Repeated("<input name=state ", kBytes) + ">"},
        {"an input value never closed", Repeated("<input value=\"", kBytes)},
        {"names before long gaps", Repeated("password" + std::string(64, ' '), kBytes)},
        {"quoted names without values", Repeated("\"state\"   ", kBytes)},
        {"token-like runs", Repeated("eyJ.", kBytes / 2) + " " + Repeated("eyJa", kBytes / 2)},
        {"bearer without credentials", Repeated("Bearer \t\n", kBytes)},
        {"addresses without credentials", Repeated("://user", kBytes)},
        {"encoded quotes", Repeated("%22code%22", kBytes)},
        {"private keys never ended", Repeated("-----BEGIN PRIVATE KEY-----", kBytes)},
        {"key labels never closed", Repeated("-----BEGIN PRIVATE KEY ", kBytes)},
        {"an address of many \"@\"", "://" + Repeated("a:@", kBytes)},
        {"users without passwords", Repeated(" -u ' --user \"", kBytes)},
        {"bearer words", Repeated("bearer of ", kBytes)},
        {"passwords to the end of one long line", Repeated("passphrase: a b ", kBytes)},
        {"second words of names", Repeated("license key:", kBytes)},
        {"working folders as text", Repeated("pwd: /a ", kBytes)},
        {"working folders as parameters", Repeated("PWD=/a/", kBytes)},
        {"token prefixes", Repeated("AKIA", kBytes / 2) + " " + Repeated("ghp_a sk-b xoxb-c ", kBytes / 2)},
        {"encoded separators in values", "password=" + Repeated("%26", kBytes)},
        {"common words outside queries", Repeated("state=p ", kBytes)},
        {"quoted values never closed", Repeated("state=\"p pwd='/a ", kBytes)},
    };
    for (const auto& c : cases)
        EXPECT_LE(StepsFor(c.line), kStepsPerByte * c.line.size()) << c.what;
}

// A huge answer costs what a long one does: the filter looks at its start only, and says what it
// left out.
TEST(LogRedaction, AHugeLineIsCutToItsStart)
{
    const std::string line = "password=" + std::string(64 * 1024, 'p') + "<input" + Repeated("<input ", 2 << 20);
    const size_t before = RedactionStepsOnThisThread();
    const std::string redacted = RedactSecrets(line);
    EXPECT_LE(RedactionStepsOnThisThread() - before, 8u * 64 * 1024);
    EXPECT_EQ(redacted, "password=[redacted] [" + std::to_string(line.size() - 64 * 1024) + " more bytes left out]");

    // A cut inside a character keeps the character whole or leaves it out whole.
    const std::string accents = "x" + Repeated("\xC3\xA9", 64 * 1024);
    const std::string cut = RedactSecrets(accents);
    EXPECT_EQ(cut.substr(0, cut.find(' ')), accents.substr(0, 64 * 1024 - 1));
}

// A report of many lines (the per-package error report) is redacted line by line; a private key
// spread over its lines goes whole, though no single line shows it as one.
TEST(LogRedaction, AReportOfManyLinesLosesAPrivateKeySpreadOverThem)
{
    const struct {
        const char* report;
        const char* redacted;
    } cases[] = {
        {"a.zip: Error code: 28\n-----BEGIN RSA PRIVATE KEY-----\nMIIEow\n\nAKCA\n-----END RSA PRIVATE KEY-----\n"
         "https://alice:s3:cr:et@host/b.zip: state: downloading\n",
         "a.zip: Error code: 28\n-----BEGIN RSA PRIVATE KEY-----\n[redacted]\n[redacted]\n[redacted]\n"
         "-----END RSA PRIVATE KEY-----\nhttps://alice:[redacted]@host/b.zip: state: downloading\n"},
        {"key: -----BEGIN PRIVATE KEY-----\nMIIE\nAKCA-----END PRIVATE KEY----- then password=p\nlast",
         "key: -----BEGIN PRIVATE KEY-----\n[redacted]\n[redacted]-----END PRIVATE KEY----- then password=[redacted]\nlast"},
        {"-----BEGIN PRIVATE KEY-----\nnever ended\nstill key", "-----BEGIN PRIVATE KEY-----\n[redacted]\n[redacted]"},
        {"-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----",
         "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RedactSecretLines(c.report), c.redacted) << c.report;
}
