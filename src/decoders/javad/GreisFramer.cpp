#include "GreisFramer.h"

#include <algorithm>
#include <cstdint>

namespace gn::javad::detail {

namespace {

bool IsIdChar(unsigned char c) {
    return c >= '0' && c <= '~';
}

int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

unsigned char RotateLeft2(unsigned char c) {
    return static_cast<unsigned char>(((c << 2) | (c >> 6)) & 0xFF);
}

// The body length of a header at `p`, or -1 when the five bytes are no header.
int BodyLength(const unsigned char* p) {
    if (!IsIdChar(p[0]) || !IsIdChar(p[1])) {
        return -1;
    }
    const int a = HexValue(p[2]);
    const int b = HexValue(p[3]);
    const int c = HexValue(p[4]);
    if (a < 0 || b < 0 || c < 0) {
        return -1;
    }
    return (a << 8) | (b << 4) | c;
}

// Whether the bytes held (fewer than a header's) may begin a header.
bool MayBeginHeader(std::span<const unsigned char> bytes) {
    for (std::size_t i = 0; i < bytes.size() && i < kHeaderSize; ++i) {
        if (i < 2 ? !IsIdChar(bytes[i]) : HexValue(bytes[i]) < 0) {
            return false;
        }
    }
    return true;
}

bool IsText(std::span<const unsigned char> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](unsigned char c) {
        return (c >= 0x20 && c <= 0x7E) || c == '\r' || c == '\n' || c == '\t';
    });
}

// The size of the NMEA 0183 sentence that `bytes` begin with ('$', at most 79 characters, '*'
// and the two hex digits of its check), line end aside: 0 when they begin none, kNotWhole when
// they may begin one not yet whole.
constexpr long kNotWhole = -1;
constexpr std::size_t kMaxNmeaSize = 82;

long NmeaSentenceSize(std::span<const unsigned char> bytes) {
    unsigned char check = 0;
    for (std::size_t i = 1; i < bytes.size() && i < kMaxNmeaSize; ++i) {
        const unsigned char c = bytes[i];
        if (c == '*') {
            if (i + 2 >= bytes.size()) {
                return kNotWhole;
            }
            const int high = HexValue(bytes[i + 1]);
            const int low = HexValue(bytes[i + 2]);
            return high >= 0 && low >= 0 && check == high * 16 + low ? static_cast<long>(i + 3) : 0;
        }
        if (c < 0x20 || c > 0x7E) {
            return 0;
        }
        check = static_cast<unsigned char>(check ^ c);
    }
    return bytes.size() < kMaxNmeaSize ? kNotWhole : 0;
}

// Text messages that carry no check of their own: the file id, replies and errors.
bool IsUncheckedText(const unsigned char* id) {
    return (id[0] == 'J' && id[1] == 'P') || (id[0] == 'R' && id[1] == 'E') ||
           (id[0] == 'E' && id[1] == 'R');
}

}  // namespace

unsigned char Checksum(std::span<const unsigned char> bytes) {
    unsigned char sum = 0;
    for (const unsigned char c : bytes) {
        sum = static_cast<unsigned char>(RotateLeft2(sum) ^ c);
    }
    return RotateLeft2(sum);
}

// Rotates `c` left by 2 bits `times` times (four make a full turn).
unsigned char RotateLeft2Times(unsigned char c, std::uint64_t times) {
    const unsigned bits = static_cast<unsigned>(times % 4) * 2;
    return bits == 0 ? c : static_cast<unsigned char>(((c << bits) | (c >> (8 - bits))) & 0xFF);
}

void Framer::Append(std::span<const unsigned char> bytes) {
    std::uint64_t position = consumed_ + pending_.size();
    for (const unsigned char c : bytes) {
        // Each byte turned back by its position: the check of any stretch is then the
        // exclusive or of two prefixes, turned forward by the stretch's last position.
        prefix_.push_back(
            static_cast<unsigned char>(prefix_.back() ^ RotateLeft2Times(c, 4 - position % 4)));
        ++position;
    }
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
}

unsigned char Framer::ChecksumOf(std::size_t begin, std::size_t end) const {
    const std::uint64_t last = consumed_ + end - 1;
    return RotateLeft2(
        RotateLeft2Times(static_cast<unsigned char>(prefix_[end] ^ prefix_[begin]), last));
}

bool Framer::Check(std::size_t at, std::size_t frameSize, Message& message) const {
    const unsigned char* frame = pending_.data() + at;
    const std::size_t end = at + frameSize;
    message.id[0] = static_cast<char>(frame[0]);
    message.id[1] = static_cast<char>(frame[1]);
    const std::span<const unsigned char> body(frame + kHeaderSize, frameSize - kHeaderSize);
    if (!body.empty() && ChecksumOf(at, end - 1) == frame[frameSize - 1]) {
        message.body = body.first(body.size() - 1);
        message.text = false;
        return true;
    }
    if (body.size() >= 2) {
        const int high = HexValue(body[body.size() - 2]);
        const int low = HexValue(body[body.size() - 1]);
        if (high >= 0 && low >= 0 &&
            ChecksumOf(at, end - 2) == static_cast<unsigned char>(high * 16 + low) &&
            IsText(body)) {
            message.body = body.first(body.size() - 2);
            message.text = true;
            return true;
        }
    }
    // Messages without a check are believed only where a message is due.
    if (aligned_ && IsUncheckedText(frame) && IsText(body)) {
        message.body = body;
        message.text = true;
        return true;
    }
    return false;
}

void Framer::Feed(std::span<const unsigned char> bytes, DecoderCounts& counts,
                  const Handler& handle) {
    // A long chunk is framed a slice at a time: what is held stays below a slice and a message.
    while (bytes.size() > kSliceSize) {
        FeedSlice(bytes.first(kSliceSize), counts, handle);
        bytes = bytes.subspan(kSliceSize);
    }
    FeedSlice(bytes, counts, handle);
}

void Framer::FeedSlice(std::span<const unsigned char> bytes, DecoderCounts& counts,
                       const Handler& handle) {
    Append(bytes);
    const std::size_t size = pending_.size();
    std::size_t at = 0;
    Message message{};
    while (at + kHeaderSize <= size) {
        const unsigned char* p = pending_.data() + at;
        if (p[0] == '$') {
            // A whole NMEA sentence is other traffic: its digits would make false headers.
            const long sentence = NmeaSentenceSize(std::span(pending_).subspan(at));
            if (sentence == kNotWhole && !finished_) {
                break;  // not whole yet
            }
            if (sentence > 0) {
                aligned_ = false;
                counts.garbageBytes += static_cast<std::uint64_t>(sentence);
                at += static_cast<std::size_t>(sentence);
                continue;
            }
        }
        const int length = BodyLength(p);
        if (length < 0) {
            if (p[0] != '\r' && p[0] != '\n') {
                aligned_ = false;
            }
            ++counts.garbageBytes;
            ++at;
            continue;
        }
        const std::size_t frameSize = kHeaderSize + static_cast<std::size_t>(length);
        if (at + frameSize > size) {
            if (!finished_) {
                break;  // not whole yet
            }
            // The end came first: a false header, a length beyond the data or the cut message.
            if (!notWholeAligned_) {
                notWholeAligned_ = aligned_;
            }
            aligned_ = false;
            ++counts.garbageBytes;
            ++at;
            continue;
        }
        if (!Check(at, frameSize, message)) {
            if (aligned_) {
                DecoderCounts::Add(counts.damaged, "bad checksum", 1);
            }
            aligned_ = false;
            ++counts.garbageBytes;
            ++at;
            continue;
        }
        if (notWholeAligned_) {
            // A whole message inside the header passed over: its length reached beyond the data.
            if (*notWholeAligned_) {
                DecoderCounts::Add(counts.damaged, "length beyond the data", 1);
            }
            notWholeAligned_.reset();
        }
        ++counts.frames;
        aligned_ = true;
        handle(message);
        at += frameSize;
    }
    Drop(at);
}

void Framer::Drop(std::size_t count) {
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
    prefix_.erase(prefix_.begin(), prefix_.begin() + static_cast<std::ptrdiff_t>(count));
    consumed_ += count;
}

void Framer::Finish(DecoderCounts& counts, const Handler& handle) {
    finished_ = true;
    FeedSlice({}, counts, handle);
    // Fewer bytes than a header are left, after the header passed over last, if any.
    const bool cut = notWholeAligned_ ? *notWholeAligned_
                                      : !pending_.empty() && aligned_ && MayBeginHeader(pending_);
    if (cut) {
        DecoderCounts::Add(counts.damaged, "cut frame", 1);
    }
    notWholeAligned_.reset();
    counts.garbageBytes += pending_.size();
    Drop(pending_.size());
}

}  // namespace gn::javad::detail
