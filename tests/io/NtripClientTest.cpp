// The NTRIP client against a scripted caster on loopback: the request it sends, the answers
// it accepts (chunked, plain, of a length, the old "ICY 200 OK"), the refusals it explains,
// broken or cut-short bodies, its deadline and its stop request; and the URLs it parses.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "GnDecoder/io/NtripClient.h"
#include "support/LoopbackCaster.h"

namespace gn::test {
namespace {

// Bytes that look like nothing in particular, the line ends of the coding among them.
std::string Body() {
    // 37 is odd, so the formula passes through all 256 byte values in each run of 256 steps, zero
    // bytes and line ends included, and the order is the same on every run.
    std::string body;
    for (int i = 0; i < 3000; ++i) {
        body += static_cast<char>((i * 37 + 11) % 256);
    }
    // The tail has the shape of the end of a chunked stream, but here it is data. A reader that
    // looks for that pattern instead of counting the bytes of each chunk would lose these 7 bytes,
    // and the comparison with the 3007-byte body would fail.
    return body + "\r\n0\r\n\r\n";
}

// The port comes from the running caster, so each caster needs its own URL. The tests for refusals
// search the error text for this password; if it changes, their search text and the Authorization
// line expected below must change with it.
io::NtripUrl UrlOf(const LoopbackCaster& caster) {
    io::NtripUrl url;
    url.user = "user";
    url.password = "s3cret";
    url.host = "127.0.0.1";
    url.port = caster.Port();
    url.mount = "MOUNT";
    return url;
}

// Everything the client reads until the end of the stream; false on a read error.
bool ReadAll(io::NtripClient& client, std::string& stream) {
    // Read gives a positive count for data, 0 at the end of the stream and a negative number on an
    // error. Only the n bytes just read are appended, since a read may fill less than the buffer.
    // What arrived before an error stays in the stream, and the tests of broken bodies compare it.
    std::vector<unsigned char> buffer(1000);
    for (int read = 0; read < 100000; ++read) {
        const long n = client.Read(buffer);
        if (n <= 0) {
            return n == 0;
        }
        stream.append(buffer.begin(), buffer.begin() + n);
    }
    // Running out of the 100000 reads counts as a failure, so a client that never reports an end
    // fails the test instead of hanging it.
    return false;
}

TEST(NtripClient, SendsAnNtrip2RequestWithBasicAuthentication) {
    LoopbackCaster caster("HTTP/1.1 200 OK\r\n\r\n");
    ASSERT_NE(caster.Port(), 0);
    io::NtripClient client;
    std::string error;
    ASSERT_TRUE(client.Connect(UrlOf(caster), &error)) << error;
    const std::string& request = caster.Request();
    // Searching backwards from position 0 can match only there, so this checks that the request
    // begins with the GET line.
    EXPECT_EQ(request.rfind("GET /MOUNT HTTP/1.1\r\n", 0), 0u) << request;
    // The line ends on both sides of each text make it match a whole header line, not a part of a
    // longer one.
    for (const char* line :
         {"\r\nNtrip-Version: Ntrip/2.0\r\n", "\r\nAuthorization: Basic dXNlcjpzM2NyZXQ=\r\n"}) {
        EXPECT_NE(request.find(line), std::string::npos) << line << " in\n" << request;
    }
}

TEST(NtripClient, ReadsTheStreamOfEveryAcceptedAnswer) {
    const std::string body = Body();
    // Chunks of 7 bytes put many size lines within one 1000-byte read, and the lower-case field
    // name must be recognised as well. The plain answer has no length, so its body ends when the
    // caster closes. The old caster sends no blank line: its body starts right after the first
    // line end.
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
        io::NtripClient client;
        std::string error;
        ASSERT_TRUE(client.Connect(UrlOf(caster), &error)) << error;
        std::string stream;
        EXPECT_TRUE(ReadAll(client, stream)) << client.Error();
        EXPECT_EQ(stream, body);
    }
}

TEST(NtripClient, RefusalsSayWhyWithoutThePassword) {
    // A source table also says "200 OK", yet it must be refused, with the same reason as a 404:
    // the caster sends its list in place of the stream. For the 503 it is enough that the code
    // appears in the error.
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
        io::NtripClient client;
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
        io::NtripClient client;
        std::string error;
        // The header is complete, so Connect succeeds; the cut can show only while reading.
        ASSERT_TRUE(client.Connect(UrlOf(caster), &error)) << error;
        std::string stream;
        EXPECT_FALSE(ReadAll(client, stream));
        EXPECT_NE(client.Error().find("last chunk"), std::string::npos) << client.Error();
        // The data before the cut must still reach the caller, not be dropped because of the later
        // error.
        EXPECT_FALSE(stream.empty());
    }
}

// Answers whose header is refused: the reason, printable, without the password.
TEST(NtripClient, RefusesAnswersThatAreNotAWellFormed200) {
    // A header field of 20000 letters with no line end. The reason expected for it differs from
    // the one for a header cut by the close, so the client has to give up on the size of the
    // header.
    const std::string longHeader = "HTTP/1.1 200 OK\r\nX-Padding: " + std::string(20000, 'a');
    // The four-digit codes begin with "200" and catch a comparison of the prefix alone. With the
    // conflicting lengths, the first one fits the 4 bytes of "data", but the second still makes
    // the answer bad and is the one named. The last case has no blank line: the 401 alone decides,
    // and its reason wins over the cut header.
    const struct {
        const char* name;
        std::string answer;
        const char* reason;
    } kCases[] = {
        {"four-digit status", "HTTP/1.1 2000 OK\r\n\r\ndata", "answered \"HTTP/1.1 2000 OK\""},
        {"status glued to its code", "HTTP/1.1 200OK\r\n\r\ndata", "answered"},
        {"old caster, four digits", "ICY 2000 OK\r\n\r\ndata", "answered"},
        {"no status line", "\r\n\r\ndata", "answered"},
        {"header cut by the close", "HTTP/1.1 200 OK\r\nServer: x", "inside its answer's header"},
        {"status line cut by the close", "HTTP/1.1 200 O", "inside its status line"},
        {"nothing", "", "without an answer"},
        {"header without end", longHeader, "no end of header"},
        {"unknown transfer coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n",
         "transfer coding \"gzip, chunked\""},
        {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\ndata",
         "bad Content-Length \"-5\""},
        {"length beyond 64 bits",
         "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\ndata",
         "bad Content-Length"},
        {"conflicting lengths",
         "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nContent-Length: 5\r\n\r\ndata",
         "bad Content-Length \"5\""},
        {"refusal cut by the close", "HTTP/1.1 401 Unauthorized\r\n", "refused the credentials"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LoopbackCaster caster(c.answer, 4096);
        ASSERT_NE(caster.Port(), 0);
        io::NtripClient client;
        std::string error;
        EXPECT_FALSE(client.Connect(UrlOf(caster), &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
        // The error may quote what the caster sent, but only in part: the 20000-byte header must
        // not end up in the message.
        EXPECT_LT(error.size(), 400u) << error;
    }
}

TEST(NtripClient, EchoesTheStatusLineWithoutControlCharacters) {
    // The literal is split after \x07 and \x9b because a hex escape takes all hex digits that
    // follow it: the B of "Busy" and the 1 of "1m" would otherwise become part of the escape.
    LoopbackCaster caster(
        "HTTP/1.1 503 \x1b[2J\x1b]0;title\x07"
        "Busy\x7f\x9b"
        "1m\r\n\r\n");
    ASSERT_NE(caster.Port(), 0);
    io::NtripClient client;
    std::string error;
    EXPECT_FALSE(client.Connect(UrlOf(caster), &error));
    // Only the control bytes go: the two escapes, the bell, the delete and 0x9B. The printable
    // characters around them stay, which leaves "[2J]0;titleBusy1m".
    EXPECT_NE(error.find("HTTP/1.1 503 [2J]0;titleBusy1m"), std::string::npos) << error;
    // This covers the whole message, not only the quoted line, so it must hold no line end either.
    // Byte 0x9B fails the test whether char is signed (negative, below 0x20) or unsigned (above
    // 0x7F); the cast prints it as 155 in both cases.
    for (const char c : error) {
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << static_cast<int>(static_cast<unsigned char>(c));
    }
}

// Framings and codings read to the same stream: extensions, trailers, bare line feeds, a
// field without a blank after its colon, a status without reason, a length.
TEST(NtripClient, ReadsEveryWellFormedFraming) {
    const std::string body = Body();
    std::string spacedExtension = Chunked(body, 500);
    // The 11 characters of ";name=first" on a size line give way to an extension with blanks
    // before and after its semicolon, so the size has to be read up to the first blank.
    spacedExtension.replace(spacedExtension.find(";name=first"), 11, " ; a=b ;c");
    std::string trailer = Chunked(body, 500);
    // The last two bytes are the empty line that ends the coding. They are replaced by two trailer
    // fields and a new empty line, so the fields stand between the last chunk and the end.
    trailer.replace(trailer.size() - 2, 2, "X-Check: 1\r\nX-Other: 2\r\n\r\n");
    // The bytes after the announced length of 3007 must stay out of the stream. The leading zeros
    // make the size longer than the 16 hex digits of a 64-bit number while its value stays 3007,
    // so a limit on the count of digits would wrongly refuse it.
    const struct {
        const char* name;
        std::string answer;
    } kCases[] = {
        {"extension after blanks",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + spacedExtension},
        {"trailer fields", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + trailer},
        {"field without blank",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding:Chunked\r\n\r\n" + Chunked(body, 300)},
        {"line feeds only", "HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n" + Chunked(body, 300)},
        {"status without reason", "HTTP/1.0 200\r\n\r\n" + body},
        {"length, then bytes after it",
         "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body +
             "not the body"},
        {"leading zeros in a size",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0000000000000000000" +
             Chunked(body, body.size()).substr(0)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LoopbackCaster caster(c.answer);
        ASSERT_NE(caster.Port(), 0);
        io::NtripClient client;
        std::string error;
        ASSERT_TRUE(client.Connect(UrlOf(caster), &error)) << error;
        std::string stream;
        EXPECT_TRUE(ReadAll(client, stream)) << client.Error();
        EXPECT_EQ(stream, body);
    }
}

// Bodies that are broken or end too soon: a read error, never an end of stream.
TEST(NtripClient, ABrokenOrEmptyBodyIsAReadError) {
    const std::string chunkedHeader = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // A complete chunk ahead of the broken part shows that good data is delivered before the error
    // is reported.
    const std::string first = "5\r\nabcde\r\n";
    // 10000000000000000 in hex is 2 to the power 64, the first size that no longer fits. The 5000
    // ones would not fit either, but the limit of 4096 on the line must be reported first. With
    // size 3 and data "abcde", "abc" is delivered and the "d" stands where the line end should be.
    // The last four answers end in good order, yet a 200 without a byte of data still counts as an
    // error.
    const struct {
        const char* name;
        std::string answer;
        const char* reason;
        const char* stream;  // what is read before the error
    } kCases[] = {
        {"size not hex", chunkedHeader + first + "zz\r\nabc\r\n0\r\n\r\n",
         "malformed chunk size \"zz\"", "abcde"},
        {"empty size line", chunkedHeader + first + "\r\nabc\r\n0\r\n\r\n", "malformed chunk size",
         "abcde"},
        {"size with 0x", chunkedHeader + first + "0x3\r\nabc\r\n0\r\n\r\n",
         "malformed chunk size \"0x3\"", "abcde"},
        {"negative size", chunkedHeader + first + "-1\r\nabc\r\n0\r\n\r\n", "malformed chunk size",
         "abcde"},
        {"size beyond 64 bits", chunkedHeader + first + "10000000000000000\r\nabc\r\n",
         "too large for 64 bits", "abcde"},
        {"size line without end", chunkedHeader + first + std::string(5000, '1'),
         "longer than 4096", "abcde"},
        {"data longer than its size", chunkedHeader + "3\r\nabcde\r\n0\r\n\r\n",
         "more chunk data than", "abc"},
        {"closed inside the trailer", chunkedHeader + first + "0\r\nX-Check: 1\r\n", "last chunk",
         "abcde"},
        {"closed before the length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcde",
         "announced length", "abcde"},
        {"200 and nothing", "HTTP/1.1 200 OK\r\n\r\n", "sent no data", ""},
        {"200 and no chunk", chunkedHeader + "0\r\n\r\n", "sent no data", ""},
        {"200 of length 0", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "sent no data", ""},
        {"old caster and nothing", "ICY 200 OK\r\n", "sent no data", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LoopbackCaster caster(c.answer);
        ASSERT_NE(caster.Port(), 0);
        io::NtripClient client;
        std::string error;
        ASSERT_TRUE(client.Connect(UrlOf(caster), &error)) << error;
        std::string stream;
        EXPECT_FALSE(ReadAll(client, stream));
        EXPECT_NE(client.Error().find(c.reason), std::string::npos) << client.Error();
        EXPECT_EQ(stream, c.stream);
    }
}

// A caster that sends its header a byte at a time, each byte within the time for one wait:
// the one deadline for connect plus header ends it.
TEST(NtripClient, ConnectEndsAtItsDeadlineWhateverTheCasterTrickles) {
    // The answer has 329 bytes; at 50 ms each it would take over 16 seconds, against a limit of
    // 1000 ms. A client that started its time limit anew with each byte would go on to the end of
    // the header and connect.
    LoopbackCaster caster("HTTP/1.1 200 OK\r\nServer: " + std::string(300, 's') + "\r\n\r\n", 1,
                          std::chrono::milliseconds(50));
    ASSERT_NE(caster.Port(), 0);
    io::NtripClient client;
    std::string error;
    EXPECT_FALSE(client.Connect(UrlOf(caster), &error, 1000));
    EXPECT_NE(error.find("no complete answer from the caster in time"), std::string::npos) << error;
    // Running out of time is not a stop: Stopped must stay false so that a caller can tell the two
    // apart.
    EXPECT_FALSE(client.Stopped());
}

// The stop request ends the wait for the header and the wait for data, long before the
// time limit; Connect then fails and Read gives 0, both saying they were stopped.
TEST(NtripClient, TheStopRequestEndsEveryWait) {
    const std::chrono::milliseconds silence(30000);
    for (const bool headerFirst : {false, true}) {
        SCOPED_TRACE(headerFirst ? "waiting for data" : "waiting for the header");
        // With an empty answer the client waits inside Connect; with a complete header Connect can
        // return and the wait moves to Read.
        LoopbackCaster caster(headerFirst ? "HTTP/1.1 200 OK\r\n\r\n" : "", 5,
                              std::chrono::milliseconds(0), silence);
        ASSERT_NE(caster.Port(), 0);
        // This thread sets the flag while the client asks for it through the callback, so it has
        // to be atomic. It is declared before the client, which holds a callback referring to it,
        // and so outlives the client.
        std::atomic<bool> stop = false;
        io::NtripClient client;
        client.SetStopRequest([&stop] { return stop.load(); });
        bool connected = false;
        // A value Read is not expected to give, so that a 0 found later can only come from Read
        // itself.
        long read = -2;
        std::string error;
        // The thread writes connected, read and error without a lock; they may be looked at only
        // after the join.
        std::thread reader([&] {
            connected = client.Connect(UrlOf(caster), &error, 60000);
            std::vector<unsigned char> buffer(100);
            read = connected ? client.Read(buffer, 60000) : -2;
        });
        // Raising the flag only once the request has arrived makes sure that the client is past
        // connecting and sending, so the stop does not merely keep it from starting.
        ASSERT_TRUE(caster.WaitForRequest());
        stop = true;
        reader.join();
        EXPECT_TRUE(client.Stopped());
        EXPECT_EQ(connected, headerFirst) << error;
        if (headerFirst) {
            // A stopped Read gives 0, just like the end of a stream; Stopped is what tells them
            // apart.
            EXPECT_EQ(read, 0) << client.Error();
        } else {
            EXPECT_NE(error.find("stopped before the caster answered"), std::string::npos) << error;
        }
    }
}

TEST(NtripClient, ParsesUrlsAndRefusesBadOnes) {
    // The first colon ends the user, so the password keeps its own colon. The brackets let the
    // host contain colons and are not part of it.
    const auto url = io::ParseNtripUrl("ntrip://user:pa:ss@[::1]:2102/MOUNT");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->user, "user");
    EXPECT_EQ(url->password, "pa:ss");
    EXPECT_EQ(url->host, "::1");
    EXPECT_EQ(url->port, 2102);
    EXPECT_EQ(url->mount, "MOUNT");
    // The text for display leaves out the user and the password, and shows the IPv6 host without
    // its brackets.
    EXPECT_EQ(url->Display(), "::1:2102/MOUNT");
    // Ports 0 and 65536 lie just outside the valid range of 1 to 65535. The mount point goes into
    // the request line, where a line end would start a header line of its own and a space would
    // split the line in the wrong place.
    const struct {
        const char* text;
        const char* reason;
    } kBad[] = {
        {"http://host/MOUNT", "not an ntrip:// URL"},
        {"ntrip://host", "no mount point"},
        {"ntrip://host/", "no mount point"},
        {"ntrip://:2101/MOUNT", "no host"},
        {"ntrip://host:0/MOUNT", "port"},
        {"ntrip://host:65536/MOUNT", "port"},
        {"ntrip://host:21x1/MOUNT", "port"},
        {"ntrip://[::1/MOUNT", "unclosed"},
        {"ntrip://[::1]x/MOUNT", "after the host"},
        {"ntrip://:secret@host/MOUNT", "without a user"},
        {"ntrip://host/MOUNT\r\nX-Injected: 1", "control character"},
        {"ntrip://host/MY MOUNT", "space"},
    };
    for (const auto& c : kBad) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(io::ParseNtripUrl(c.text, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // Matters for the URL with a password but no user: the error has to explain the refusal
        // without quoting that part of the text.
        EXPECT_EQ(error.find("secret"), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace gn::test
