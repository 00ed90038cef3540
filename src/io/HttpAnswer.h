// The NTRIP client's reading of a caster's HTTP answer: the status line, the header fields
// that frame the body (Transfer-Encoding, Content-Length) and the body itself, with the
// chunked transfer coding removed. Everything a caster sends is checked: a malformed or
// overflowing size, an over-long line or a header without end is an error, never read as
// an end of stream.
//
// Thread-safety: one reader per connection.

#ifndef GNDECODER_IO_HTTPANSWER_H_
#define GNDECODER_IO_HTTPANSWER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gn::io::detail {

// The longest answer header the client reads, and the longest chunk-size or trailer line.
inline constexpr std::size_t kMaxHeaderBytes = 16384;
inline constexpr std::size_t kMaxLineBytes = 4096;

// `text` as a message may show it: printable ASCII only (control characters and other bytes
// removed), at most `limit` characters (longer text ends in "...").
std::string Printable(std::string_view text, std::size_t limit = 160);

// Where the body starts: the offset just after the empty line that ends the header (lines end
// in CRLF or LF); nullopt while no empty line has come.
std::optional<std::size_t> HeaderEnd(std::string_view bytes);

// The status line's code: "HTTP/1.x NNN[ reason]" or, from an older caster, "ICY NNN[ reason]";
// nullopt for anything else ("HTTP/1.1 2000", "HTTP/2 200", "SOURCETABLE 200 OK").
std::optional<int> StatusCode(std::string_view statusLine);

// How the answer's body ends.
struct BodyFraming {
    enum class Kind { kToClose, kChunked, kLength } kind = Kind::kToClose;
    std::uint64_t length = 0;  // kLength: the announced Content-Length
};

// The framing the header (status line and fields, without the empty line) announces; nullopt,
// with `error` set, for a transfer coding other than chunked and for a Content-Length that is
// not one decimal number (negative, too large for 64 bits, or conflicting copies).
std::optional<BodyFraming> FramingOf(std::string_view header, std::string* error);

// The body of one answer, taken from the raw bytes of the connection as they arrive.
class HttpBody {
public:
    explicit HttpBody(BodyFraming framing);

    // Moves body bytes from the front of `raw` into `out` (the raw bytes used are removed):
    // their count. Stops at the end of the body and at the first fault (Error()).
    std::size_t Take(std::vector<unsigned char>& raw, std::span<unsigned char> out);
    // The end of the body was read: the last chunk and its trailer, or the announced length.
    bool Complete() const { return state_ == State::kDone; }
    // Whether the connection's close is the body's end (no length, no chunked coding).
    bool EndsAtClose() const { return framing_.kind == BodyFraming::Kind::kToClose; }
    // Why the coding is broken; empty while it is not.
    const std::string& Error() const { return error_; }
    // Body bytes delivered so far.
    std::uint64_t Delivered() const { return delivered_; }

private:
    enum class State { kSizeLine, kData, kDataEnd, kTrailer, kDone };

    // Each consumes bytes from the front of `raw` and returns how many.
    std::size_t TakeData(std::span<const unsigned char> raw, std::span<unsigned char> out);
    std::size_t TakeLine(std::span<const unsigned char> raw);
    // A whole chunk-size, chunk-end or trailer line has been read into `line_`.
    void EndLine();
    void StartChunk(std::string_view line);
    void Fail(std::string text);

    BodyFraming framing_;
    State state_ = State::kSizeLine;
    std::uint64_t chunkLeft_ = 0;
    std::uint64_t delivered_ = 0;
    std::string line_;  // the chunk-size or trailer line being read
    std::string error_;
};

}  // namespace gn::io::detail

#endif  // GNDECODER_IO_HTTPANSWER_H_
