// The NTRIP client against a scripted caster on loopback: the request it sends, the answers
// it accepts (chunked, plain, the old "ICY 200 OK"), the refusals it explains, and a stream
// cut short.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GnDecoder/rtcm/NtripClient.h"
#include "LoopbackCaster.h"

namespace gn::test {
namespace {

// Bytes that look like nothing in particular, the line ends of the coding among them.
std::string Body() {
    std::string body;
    for (int i = 0; i < 3000; ++i) {
        // 37 is odd, so 256 consecutive steps run through each byte value once, zero, CR and LF
        // included. The sequence starts 11, 48, 85.
        body += static_cast<char>((i * 37 + 11) % 256);
    }
    // The tail looks like the end of a chunked stream. A client that searched for that pattern
    // instead of counting chunk lengths would stop too early. The body is 3007 bytes in all.
    return body + "\r\n0\r\n\r\n";
}

rtcm::NtripUrl UrlOf(const LoopbackCaster& caster) {
    rtcm::NtripUrl url;
    url.user = "user";
    url.password = "s3cret";
    url.host = "127.0.0.1";
    url.port = caster.Port();
    url.mount = "MOUNT";
    return url;
}

// Everything the client reads until the end of the stream; false on a read error.
bool ReadAll(rtcm::NtripClient& client, std::string& stream) {
    // Smaller than the test body, so a whole stream takes several reads.
    std::vector<unsigned char> buffer(1000);
    // The limit ends the test with a failure if the client never reports the end of the stream.
    for (int read = 0; read < 100000; ++read) {
        const long n = client.Read(buffer);
        // Read gives a byte count above zero, zero at the end of the stream, and a negative value
        // on an error.
        if (n <= 0) {
            return n == 0;
        }
        stream.append(buffer.begin(), buffer.begin() + n);
    }
    return false;
}

TEST(NtripClient, SendsAnNtrip2RequestWithBasicAuthentication) {
    LoopbackCaster caster("HTTP/1.1 200 OK\r\n\r\n");
    ASSERT_NE(caster.Port(), 0);
    rtcm::NtripClient client;
    std::string error;
    ASSERT_TRUE(client.Connect(UrlOf(caster), &error)) << error;
    const std::string& request = caster.Request();
    // rfind from position 0 can match only at the start, so this checks the first line of the
    // request.
    EXPECT_EQ(request.rfind("GET /MOUNT HTTP/1.1\r\n", 0), 0u) << request;
    // The line ends on both sides make each match a complete header line.
    for (const char* line :
         {"\r\nNtrip-Version: Ntrip/2.0\r\n", "\r\nAuthorization: Basic dXNlcjpzM2NyZXQ=\r\n"}) {
        EXPECT_NE(request.find(line), std::string::npos) << line << " in\n" << request;
    }
}

TEST(NtripClient, ReadsTheStreamOfEveryAcceptedAnswer) {
    const std::string body = Body();
    // Chunks of 7 bytes put many boundaries inside one read, while chunks of 1000 leave a last one
    // of 7 bytes. The second case also spells the header name in lower case, and the old caster's
    // answer has no blank line before the data.
    const struct {
        const char* name;
        std::string answer;
    } kCases[] = {
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + Chunked(body, 7)},
        {"chunked in large chunks",
         "HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n" + Chunked(body, 1000)},
        {"plain", "HTTP/1.1 200 OK\r\nContent-Type: gnss/data\r\n\r\n" + body},
        {"old caster", "ICY 200 OK\r\n" + body},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LoopbackCaster caster(c.answer);
        ASSERT_NE(caster.Port(), 0);
        rtcm::NtripClient client;
        std::string error;
        ASSERT_TRUE(client.Connect(UrlOf(caster), &error)) << error;
        std::string stream;
        EXPECT_TRUE(ReadAll(client, stream)) << client.Error();
        EXPECT_EQ(stream, body);
    }
}

TEST(NtripClient, RefusalsSayWhyWithoutThePassword) {
    // A caster may answer a request for an unknown mount point with its source table, so that "200
    // OK" has to count as a refusal too. A status without an explanation of its own is reported by
    // its number.
    const struct {
        const char* answer;
        const char* reason;
    } kCases[] = {
        {"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic\r\n\r\n", "refused the credentials"},
        {"HTTP/1.1 404 Not Found\r\n\r\n", "no such mount point"},
        {"SOURCETABLE 200 OK\r\n\r\nSTR;OTHER;\r\nENDSOURCETABLE\r\n", "no such mount point"},
        {"HTTP/1.1 503 Service Unavailable\r\n\r\n", "503"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.answer);
        LoopbackCaster caster(c.answer);
        ASSERT_NE(caster.Port(), 0);
        rtcm::NtripClient client;
        std::string error;
        EXPECT_FALSE(client.Connect(UrlOf(caster), &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
    }
}

TEST(NtripClient, AChunkedStreamCutShortIsAnError) {
    const std::string coded = Chunked(Body(), 100);
    // Closed in the middle of a chunk, and between chunks before the last one.
    for (const std::size_t cut : {coded.size() / 2, coded.find("\r\n64\r\n") + 2}) {
        SCOPED_TRACE(cut);
        LoopbackCaster caster("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
                              coded.substr(0, cut));
        ASSERT_NE(caster.Port(), 0);
        rtcm::NtripClient client;
        std::string error;
        ASSERT_TRUE(client.Connect(UrlOf(caster), &error)) << error;
        std::string stream;
        EXPECT_FALSE(ReadAll(client, stream));
        EXPECT_NE(client.Error().find("last chunk"), std::string::npos) << client.Error();
        // Data received before the cut still reaches the caller, ahead of the error.
        EXPECT_FALSE(stream.empty());
    }
}

}  // namespace
}  // namespace gn::test
