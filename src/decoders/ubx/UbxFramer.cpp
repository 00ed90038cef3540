#include "decoders/ubx/UbxFramer.h"

#include <algorithm>

namespace gn::ubx::detail {

namespace {

constexpr unsigned char kSync1 = 0xB5;
constexpr unsigned char kSync2 = 0x62;
constexpr std::size_t kHeaderBytes = 6;  // sync, class, id, length
constexpr std::size_t kFrameOverhead = 8;
// The longest NMEA sentence taken (the standard allows 82 characters; proprietary ones run
// longer) and the longest comment line.
constexpr std::size_t kMaxSentence = 256;
constexpr std::size_t kMaxCommentLine = 4096;

bool StartsSomething(unsigned char byte) {
    return byte == kSync1 || byte == '$' || byte == '#';
}

bool LineCharacter(unsigned char byte) {
    return (byte >= 0x20 && byte < 0x7F) || byte == '\r' || byte == '\t';
}

}  // namespace

std::uint16_t UbxChecksum(std::span<const unsigned char> bytes) {
    unsigned a = 0;
    unsigned b = 0;
    for (const unsigned char byte : bytes) {
        a += byte;
        b += a;
    }
    return static_cast<std::uint16_t>((a & 0xFFU) | (b & 0xFFU) << 8);
}

void UbxFramer::Push(std::span<const unsigned char> bytes) {
    if (start_ > 0) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        if (notWhole_) {
            *notWhole_ -= std::min(*notWhole_, start_);
        }
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void UbxFramer::Finish() {
    finished_ = true;
}

void UbxFramer::PassOver(std::size_t bytes) {
    counts_.garbageBytes += bytes;
    start_ += bytes;
    aligned_ = false;
}

void UbxFramer::SkipGarbage() {
    const auto begin = buffer_.begin() + static_cast<std::ptrdiff_t>(start_);
    const auto next = std::find_if(begin + 1, buffer_.end(), StartsSomething);
    PassOver(static_cast<std::size_t>(next - begin));
}

UbxFramer::Found UbxFramer::AtSync(UbxFrame& frame) {
    const std::size_t available = buffer_.size() - start_;
    const unsigned char* at = buffer_.data() + start_;
    if (available >= 2 && at[1] != kSync2) {
        PassOver(1);
        return Found::kSkipped;
    }
    std::size_t length = 0;
    if (available >= kHeaderBytes) {
        length = at[4] | static_cast<std::size_t>(at[5]) << 8;
    }
    if (available < kHeaderBytes || available < length + kFrameOverhead) {
        if (!finished_) {
            return Found::kWait;
        }
        if (!notWhole_) {
            notWhole_ = start_;
            notWholeAligned_ = aligned_;
        }
        PassOver(1);
        return Found::kSkipped;
    }
    const std::uint16_t sent =
        static_cast<std::uint16_t>(at[kHeaderBytes + length] | at[kHeaderBytes + length + 1] << 8);
    if (UbxChecksum({at + 2, length + 4}) != sent) {
        if (aligned_) {
            ++counts_.badChecksums;
        }
        PassOver(1);
        return Found::kSkipped;
    }
    if (notWhole_) {
        // A whole frame inside the one before it that was not whole: that one's length
        // reached beyond the data (damage where a frame was due).
        if (notWholeAligned_) {
            ++counts_.lengthsBeyondData;
        }
        notWhole_.reset();
    }
    aligned_ = true;
    frame.messageClass = at[2];
    frame.id = at[3];
    frame.payload = {at + kHeaderBytes, length};
    ++counts_.frames;
    start_ += length + kFrameOverhead;
    return Found::kFrame;
}

UbxFramer::Found UbxFramer::AtLine(std::size_t limit, std::uint64_t& lines) {
    const std::size_t available = buffer_.size() - start_;
    const unsigned char* at = buffer_.data() + start_;
    const std::size_t reach = std::min(available, limit);
    for (std::size_t i = 1; i < reach; ++i) {
        if (at[i] == '\n') {
            ++lines;
            PassOver(i + 1);
            aligned_ = true;  // a frame may follow a sentence or a line
            return Found::kSkipped;
        }
        if (!LineCharacter(at[i])) {
            PassOver(1);
            return Found::kSkipped;
        }
    }
    if (reach < limit && !finished_) {
        return Found::kWait;
    }
    PassOver(1);  // no line end within reach: not a line
    return Found::kSkipped;
}

std::optional<UbxFrame> UbxFramer::Next() {
    while (start_ < buffer_.size()) {
        const unsigned char first = buffer_[start_];
        Found found = Found::kSkipped;
        UbxFrame frame;
        if (first == kSync1) {
            found = AtSync(frame);
        } else if (first == '$') {
            found = AtLine(kMaxSentence, counts_.nmeaSentences);
        } else if (first == '#') {
            found = AtLine(kMaxCommentLine, counts_.commentLines);
        } else {
            SkipGarbage();
        }
        if (found == Found::kFrame) {
            return frame;
        }
        if (found == Found::kWait) {
            return std::nullopt;
        }
    }
    if (finished_ && notWhole_) {
        if (notWholeAligned_) {
            ++counts_.cutFrames;
        }
        notWhole_.reset();
    }
    return std::nullopt;
}

}  // namespace gn::ubx::detail
