// The request transport against the loopback HTTPS rig: outcome rules, bodies, methods,
// content types, redirects and TLS policy, time-outs, cancellation and what reaches stderr.

#include "lib/vesmar/internal/Json.h"
#include "lib/vesmar/internal/Utils.h"
#include "lib/vesmar/internal/WebApiRequest.h"
#include "tests/support/HttpsRig.h"
#include "tests/support/TestEnvironment.h"
#include "tests/vesmar/util_prefs.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace vantrix::vesmar::internal;
using vantrix::vesmar::Response;

namespace {

// Runs real request objects against local servers and checks the Response each one ends with.
// RequestShape holds what TestRequest's overrides hand to the transport, so a test spells out just
// the fields that differ from a bodiless GET. Perform runs one request on the calling thread and
// returns its response; Echoed goes on to parse the content as JSON, for the page that reports
// back the request it received. The suite set-up has to store the rig and write the preference
// file before a test builds a URL. Transport limits outlive a request, so the tear-down puts the
// defaults back after each test.
struct RequestShape {
    HttpMethod method = HttpMethod::Get;
    std::string url;
    HeaderLines headers{};
    BodyFormat format = BodyFormat::Form;
    BodyParams params{};
    bool followRedirects = true;
};

class TestRequest : public WebApiRequest {
public:
    // The callback is empty because the tests read result() once perform() has returned.
    explicit TestRequest(RequestShape shape) : WebApiRequest([](const Response&) {}), m_shape(std::move(shape)) {}
    HttpMethod method() const override { return m_shape.method; }
    std::string url() const override { return m_shape.url; }
    // Works on a copy, so the shape's own lines stay as the test gave them. An empty token adds no
    // Authorization line at all, which is what Perform's default argument relies on.
    HeaderLines headers(const std::string& accessToken) const override
    {
        auto lines = m_shape.headers;
        if (!accessToken.empty())
            lines.push_back("Authorization: Bearer " + accessToken);
        return lines;
    }
    BodyFormat bodyFormat() const override { return m_shape.format; }
    BodyParams bodyParams() const override { return m_shape.params; }
    bool followRedirects() const override { return m_shape.followRedirects; }

private:
    RequestShape m_shape;
};

// Returns the Response by value, since the request that holds it is destroyed at the end of the
// call.
Response Perform(RequestShape shape, const std::string& accessToken = {})
{
    TestRequest request(std::move(shape));
    request.perform(accessToken);
    return request.result().response;
}

// EXPECT is used because the ASSERT macros need a function returning void; a failure prints the
// transport's error text and parsing still goes ahead.
nlohmann::json Echoed(const Response& response)
{
    EXPECT_TRUE(response.isSuccess()) << response.error;
    return parseJson(response.content);
}

// Gets a loopback port on which nobody listens, so that a connection to it is refused. The socket
// is bound but never put into listening state, and closing it gives the port back.
int ClosedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    // sin_port stays zero from the initialiser, which makes bind choose a free port; getsockname
    // then reads back which one it was, in network byte order.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

class VesmarTransport : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        rig = &ZpTest::HttpsRig::Get();
        // This replaces the whole preference file, so the CA entry is the one key in it and
        // addresses or switches from an earlier suite are gone.
        VesmarTest::WriteLibraryPreferences({{kCaFileKey, rig->CaFile().string()}});
    }
    // A test that shortens the limits would otherwise pass them on to the tests after it.
    void TearDown() override { setTransportLimits(TransportLimits{}); }

    // Static because SetUpTestSuite has no fixture object to store it in. The fixture does not own
    // the rig and never deletes it.
    static ZpTest::HttpsRig* rig;
};
ZpTest::HttpsRig* VesmarTransport::rig = nullptr;

TEST_F(VesmarTransport, OutcomeFollowsTheStatus)
{
    const auto ok = Perform({.url = rig->PyHttpsUrl("status/200?body=hello&type=text/html")});
    EXPECT_TRUE(ok.isSuccess());
    EXPECT_EQ(ok.content, "hello");
    EXPECT_EQ(ok.error, "");
    EXPECT_EQ(ok.contentType, "text/html");
    EXPECT_EQ(ok.statusCode, 200);

    const auto missing = Perform({.url = rig->PyHttpsUrl("status/404?body=no%20such%20thing")});
    EXPECT_FALSE(missing.isSuccess());
    EXPECT_EQ(missing.content, "");
    EXPECT_EQ(missing.error, "no such thing") << "an error body becomes the error text";
    EXPECT_EQ(missing.contentType, "text/plain");
    EXPECT_EQ(missing.statusCode, 404);
    EXPECT_FALSE(missing.serverNotReached) << "the server answered";

    const auto emptyError = Perform({.url = rig->PyHttpsUrl("status/500")});
    EXPECT_FALSE(emptyError.isSuccess()) << "a 500 without a body is still no success";
    EXPECT_EQ(emptyError.statusCode, 500);

    // A server that names no type leaves contentType empty; it is not filled with the "text/plain"
    // that local failures report.
    const auto untyped = Perform({.url = rig->PyHttpsUrl("no-content-type")});
    EXPECT_TRUE(untyped.isSuccess());
    EXPECT_EQ(untyped.contentType, "");
    EXPECT_EQ(untyped.content, R"({"ok":true})");
}

TEST_F(VesmarTransport, ContentTypeIsTheValueBeforeItsParameters)
{
    // The %20 reaches the server as a space. For "text/plain ;charset=x" both the parameters and
    // the space before the semicolon must go, leaving "text/plain", while "Image/PNG" shows that
    // the letters keep their case.
    const struct {
        std::string sent, captured;
    } cases[] = {
        {"application/json;%20charset=utf-8", "application/json"},
        {"Image/PNG", "Image/PNG"},
        {"text/plain%20;charset=x", "text/plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Perform({.url = rig->PyHttpsUrl("status/200?type=" + c.sent)}).contentType, c.captured);
    // nginx spells the header its own way; the name is matched without regard to case.
    rig->PutFile("vesmar-typed.json", "{}");
    EXPECT_EQ(Perform({.url = rig->HttpsUrl("vesmar-typed.json")}).contentType, "application/json");
}

TEST_F(VesmarTransport, FormAndJsonBodies)
{
    const auto form = Echoed(Perform({.method = HttpMethod::Post,
                                      .url = rig->PyHttpsUrl("echo"),
                                      .params = {{"grant_type", "refresh token"}, {"scope", "a+b/c é~"}}}));
    EXPECT_EQ(form["method"], "POST");
    // A space becomes %20 and not '+', a real '+' becomes %2B, and é is encoded as its two UTF-8
    // bytes C3 A9. The '~' is unreserved and stays. The length header must count these encoded
    // bytes, 52 here, and not the characters of the raw values.
    const std::string expected = "grant_type=refresh%20token&scope=a%2Bb%2Fc%20%C3%A9~";
    EXPECT_EQ(form["body"], expected);
    EXPECT_EQ(form["headers"]["content-length"], std::to_string(expected.size())) << "the exact length";
    EXPECT_EQ(form["headers"]["user-agent"], "vesmar/0x10000");

    const auto json = Echoed(Perform({.method = HttpMethod::Post,
                                      .url = rig->PyHttpsUrl("echo"),
                                      .format = BodyFormat::Json,
                                      .params = {{"b", "2"}, {"a", "\"1\""}}}));
    // Values are sent as JSON strings even when they look like numbers, the quotes inside a value
    // are escaped, and the keys come out sorted although "b" was given first.
    EXPECT_EQ(json["body"], R"({"a":"\"1\"","b":"2"})");

    const auto empty = Echoed(Perform({.method = HttpMethod::Post, .url = rig->PyHttpsUrl("echo")}));
    EXPECT_EQ(empty["body"], "");
    // An empty POST still announces a length of zero instead of leaving the header out.
    EXPECT_EQ(empty["headers"]["content-length"], "0");

    const auto del =
        Echoed(Perform({.method = HttpMethod::Delete, .url = rig->PyHttpsUrl("echo"), .params = {{"id", "7"}}}));
    EXPECT_EQ(del["method"], "DELETE");
    EXPECT_EQ(del["body"], "id=7") << "a DELETE carries its body";
}

TEST_F(VesmarTransport, ChunkedPostSendsExactlyTheBody)
{
    const auto echoed =
        Echoed(Perform({.method = HttpMethod::ChunkedPost, .url = rig->PyHttpsUrl("echo"), .params = {{"a", "b c"}}}));
    EXPECT_EQ(echoed["method"], "POST");
    // HTTP allows either a chunked encoding or a stated length, so the absence of content-length
    // is checked along with it. The server sees a plain POST, as chunking changes only how the
    // body travels.
    EXPECT_EQ(echoed["headers"]["transfer-encoding"], "chunked");
    EXPECT_FALSE(echoed["headers"].contains("content-length"));
    EXPECT_EQ(echoed["body"], "a=b%20c");

    // The letter x needs no encoding, so the body must come back as exactly 100002 bytes: "k=" and
    // the 100000 letters.
    std::string big(100000, 'x');
    const auto large =
        Echoed(Perform({.method = HttpMethod::ChunkedPost, .url = rig->PyHttpsUrl("echo"), .params = {{"k", big}}}));
    EXPECT_EQ(large["body"], "k=" + big) << "a body larger than one read buffer arrives whole";
}

TEST_F(VesmarTransport, HeadAndGetSendTheirHeaders)
{
    const auto head = Perform({.method = HttpMethod::Head, .url = rig->PyHttpsUrl("status/200?body=abc")});
    EXPECT_TRUE(head.isSuccess());
    EXPECT_EQ(head.content, "");
    // A HEAD answer has no body that could echo the method, so the method is looked up on the
    // server's side.
    EXPECT_TRUE(rig->WaitForRequest("/status/200", [](const ZpTest::AccessEntry& e) { return e.method == "HEAD"; }));

    const auto get = Echoed(Perform(
        {.url = rig->PyHttpsUrl("echo?x=1"), .headers = {"Accept: application/json", "X-Injected: a\r\nEvil: b"}},
        "ACCESS-TOKEN"));
    EXPECT_EQ(get["method"], "GET");
    EXPECT_EQ(get["path"], "/echo?x=1");
    EXPECT_EQ(get["headers"]["accept"], "application/json");
    EXPECT_EQ(get["headers"]["authorization"], "Bearer ACCESS-TOKEN");
    EXPECT_FALSE(get["headers"].contains("evil")) << "a header line with a line break is dropped";
    // The line is dropped whole: the part before the break is not sent either.
    EXPECT_FALSE(get["headers"].contains("x-injected"));
}

TEST_F(VesmarTransport, LocalFailuresHaveStatusZero)
{
    const auto refused = Perform({.url = "https://127.0.0.1:" + std::to_string(ClosedPort()) + "/x"});
    EXPECT_EQ(refused.statusCode, 0);
    EXPECT_EQ(refused.error, "Connection refused");
    EXPECT_EQ(refused.contentType, "text/plain");
    EXPECT_TRUE(refused.serverNotReached);

    // No whole answer of a server the library may speak to: none counts as reached.
    const struct {
        const char* what;
        std::string url;
    } refusedByPolicy[] = {
        {"plain http", rig->HttpUrl("vesmar-typed.json")},
        {"untrusted certificate", rig->UntrustedUrl("vesmar-typed.json")},
        {"redirect to http", rig->PyHttpsUrl("redirect-to?location=" + urlEncode(rig->HttpUrl("vesmar-typed.json")))},
        {"redirect to an untrusted server",
         rig->PyHttpsUrl("redirect-to?location=" + urlEncode(rig->UntrustedUrl("vesmar-typed.json")))},
        {"redirects without end", rig->PyHttpsUrl("redirect-loop")},
    };
    // The URLs above are only built, not fetched, so writing the file here is early enough. It
    // must be in place for the followed redirect further down to end in a real answer.
    rig->PutFile("vesmar-typed.json", "{}");
    for (const auto& c : refusedByPolicy) {
        const auto response = Perform({.url = c.url});
        EXPECT_FALSE(response.isSuccess()) << c.what;
        EXPECT_EQ(response.statusCode, 0) << c.what;
        EXPECT_FALSE(response.error.empty()) << c.what;
        EXPECT_EQ(response.content, "") << c.what;
        // This holds for the redirect cases too, although the first server did answer with a
        // redirect: what counts is whether the chain ended in an acceptable answer. Compare the
        // 404 above, which does count as reached.
        EXPECT_TRUE(response.serverNotReached) << c.what;
    }

    const auto followed =
        Perform({.url = rig->PyHttpsUrl("redirect-to?location=" + urlEncode(rig->HttpsUrl("vesmar-typed.json")))});
    EXPECT_TRUE(followed.isSuccess()) << "an https redirect to a trusted server is followed";
    EXPECT_EQ(followed.content, "{}");
    EXPECT_EQ(followed.contentType, "application/json") << "the type of the last answer";

    // With following switched off the redirect is itself the final answer, so its own status is
    // reported.
    const auto notFollowed = Perform({.url = rig->PyHttpsUrl("redirect-to?location=/x"), .followRedirects = false});
    EXPECT_EQ(notFollowed.statusCode, 302);
}

TEST_F(VesmarTransport, StalledOrOversizedTransfersFailInsteadOfSucceeding)
{
    setTransportLimits({.connectTimeout = std::chrono::seconds(2),
                        .stallTime = std::chrono::seconds(2),
                        .totalTimeout = std::chrono::seconds(20),
                        .maxResponseBytes = 4096});
    const auto start = std::chrono::steady_clock::now();
    const auto stalled = Perform({.url = rig->PyHttpsUrl("stall-after-headers/100")});
    // Ten seconds lies between the 2 second stall limit and the 20 second total, so passing shows
    // that the stall limit ended the transfer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_FALSE(stalled.isSuccess()) << "16 of 100 announced bytes are no answer";
    EXPECT_EQ(stalled.statusCode, 0);
    EXPECT_EQ(stalled.content, "");
    EXPECT_TRUE(stalled.serverNotReached) << "the answer never came whole";

    const auto silent = Perform({.url = rig->SilentUrl("x")});
    EXPECT_FALSE(silent.isSuccess());
    EXPECT_EQ(silent.statusCode, 0);

    // 5000 bytes exceed the limit of 4096 set above, while the 4000 requested at the end of the
    // test fit. Nothing of an oversized body is handed out, not even the first 4096 bytes.
    for (const char* path : {"no-length/5000", "no-last-modified/5000"}) {
        const auto large = Perform({.url = rig->PyHttpsUrl(path)});
        EXPECT_FALSE(large.isSuccess()) << path;
        EXPECT_EQ(large.statusCode, 0) << path;
        EXPECT_EQ(large.content, "") << path;
        // Status zero alone does not mean the server was out of reach; this flag separates an
        // answer that was too large from the stall above.
        EXPECT_FALSE(large.serverNotReached) << path << ": the server answered, too much";
    }
    EXPECT_TRUE(Perform({.url = rig->PyHttpsUrl("no-length/4000")}).isSuccess());
}

TEST_F(VesmarTransport, CancelBeforePerformSendsNothing)
{
    TestRequest request({.url = rig->PyHttpsUrl("status/200?body=cancelled-early")});
    // The cancel has to be remembered by the request, as no transfer exists yet that it could
    // stop.
    request.cancel();
    request.perform("");
    const auto& response = request.result().response;
    EXPECT_EQ(response.error, "Not executed");
    EXPECT_EQ(response.statusCode, 0);
    EXPECT_EQ(response.contentType, "text/plain");
    EXPECT_FALSE(response.serverNotReached);
    // Gives a request sent by mistake time to show up in the server's log. The body text in its
    // query tells it from requests other tests make to the same path.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (const auto& entry : rig->RequestsFor("/status/200"))
        EXPECT_EQ(entry.uri.find("cancelled-early"), std::string::npos);
}

TEST_F(VesmarTransport, CancelFromAnotherThreadEndsATransferPromptly)
{
    // Left alone, each of these transfers would wait a minute: only the cancel ends them sooner.
    setTransportLimits({.connectTimeout = std::chrono::seconds(60),
                        .stallTime = std::chrono::seconds(60),
                        .totalTimeout = std::chrono::seconds(120)});
    for (const auto& url :
         {rig->SilentUrl("x"), rig->PyHttpsUrl("never-answer"), rig->PyHttpsUrl("stall-after-headers")}) {
        TestRequest request({.url = url});
        std::atomic<bool> performing{false};
        std::thread canceller([&] {
            // Starts the 300 ms count when the main thread is about to perform, so a slow thread
            // start or set-up does not eat into it.
            while (!performing.load())
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the transfer is under way
            request.cancel();
        });
        const auto start = std::chrono::steady_clock::now();
        performing.store(true);
        request.perform("");
        const auto elapsed = std::chrono::steady_clock::now() - start;
        // The thread holds references to request and performing, so it must end before they leave
        // scope in this round of the loop.
        canceller.join();
        // Room for a slow, loaded machine, yet far below the transfer's own minute.
        EXPECT_LT(elapsed, std::chrono::seconds(15)) << url;
        EXPECT_EQ(request.result().response.error, "Cancelled") << url;
        EXPECT_EQ(request.result().response.statusCode, 0) << url;
        EXPECT_FALSE(request.result().response.serverNotReached) << url << ": our own cancel";
    }
}

TEST_F(VesmarTransport, NothingReachesStandardErrorAboutTheToken)
{
    const auto capture = ZpTest::MakeScratchDir("stderr") / "stderr.txt";
    // Keeps a second descriptor for the real stderr, so that it can be put back after the capture.
    // Swapping the descriptor itself also catches writes that bypass the C and C++ streams.
    const int saved = dup(STDERR_FILENO);
    const int file = open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, STDERR_FILENO);
    const auto response = Perform({.method = HttpMethod::Post, .url = rig->PyHttpsUrl("echo")}, "SECRET-BEARER");
    // A refused request is included because failures take a different path through the transport
    // than successes.
    const auto failed = Perform({.url = rig->PyHttpsUrl("status/401?body=denied")}, "SECRET-BEARER");
    // Has to come before the descriptor is restored, or text still buffered would go to the real
    // stderr and escape the check.
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(file);
    EXPECT_TRUE(response.isSuccess());
    EXPECT_EQ(failed.statusCode, 401);
    const auto text = ZpTest::ReadFileBytes(capture);
    // Looking for the header name as well catches a header dump that leaves out the token itself.
    EXPECT_EQ(text.find("Authorization"), std::string::npos) << text;
    EXPECT_EQ(text.find("SECRET-BEARER"), std::string::npos) << text;
}

} // namespace
