#include "GnDecoder/formats/rtcm/RtcmFramer.h"

#include <algorithm>
#include <array>

namespace gn::rtcm {

namespace {

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t crc = i << 16;
        for (int bit = 0; bit < 8; ++bit) {
            crc <<= 1;
            if ((crc & 0x1000000U) != 0) {
                crc ^= 0x1864CFBU;
            }
        }
        table[i] = crc & 0xFFFFFFU;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

constexpr std::uint32_t CrcStep(std::uint32_t crc, unsigned char byte) {
    return ((crc << 8) & 0xFFFFFFU) ^ kCrcTable[((crc >> 16) ^ byte) & 0xFFU];
}

// The register is checked at every eighth byte of the buffer; the bytes between are stepped
// one at a time when a frame starts or ends there.
constexpr std::size_t kBlock = 8;

// kBlockTables[k][b]: the register after the byte b followed by k zero bytes, from zero. The
// register is linear in the bytes, so eight bytes are taken in at once as the exclusive or of
// the eight entries, the register folded into the first three.
constexpr std::array<std::array<std::uint32_t, 256>, kBlock> MakeBlockTables() {
    std::array<std::array<std::uint32_t, 256>, kBlock> tables{};
    tables[0] = kCrcTable;
    for (std::size_t k = 1; k < kBlock; ++k) {
        for (std::size_t b = 0; b < 256; ++b) {
            tables[k][b] = CrcStep(tables[k - 1][b], 0);
        }
    }
    return tables;
}

constexpr std::array<std::array<std::uint32_t, 256>, kBlock> kBlockTables = MakeBlockTables();

// The register after the eight bytes from `bytes`, run on from `crc`.
std::uint32_t CrcBlock(std::uint32_t crc, const unsigned char* bytes) {
    return kBlockTables[7][(bytes[0] ^ (crc >> 16)) & 0xFFU] ^
           kBlockTables[6][(bytes[1] ^ (crc >> 8)) & 0xFFU] ^
           kBlockTables[5][(bytes[2] ^ crc) & 0xFFU] ^ kBlockTables[4][bytes[3]] ^
           kBlockTables[3][bytes[4]] ^ kBlockTables[2][bytes[5]] ^ kBlockTables[1][bytes[6]] ^
           kBlockTables[0][bytes[7]];
}

// The bytes a frame's checksum covers: header and the longest body.
constexpr std::size_t kMaxCovered = 3 + kMaxBodyLength;

// x^(8n) modulo the generator for every n a frame may cover: the register after n zero bytes.
constexpr std::array<std::uint32_t, kMaxCovered + 1> MakeZeroBytePowers() {
    std::array<std::uint32_t, kMaxCovered + 1> powers{};
    powers[0] = 1;
    for (std::size_t n = 1; n < powers.size(); ++n) {
        powers[n] = CrcStep(powers[n - 1], 0);
    }
    return powers;
}

constexpr std::array<std::uint32_t, kMaxCovered + 1> kZeroBytePowers = MakeZeroBytePowers();

// a * b modulo the generator, both below 2^24.
std::uint32_t MultiplyModGenerator(std::uint32_t a, std::uint32_t b) {
    std::uint32_t product = 0;
    for (int bit = 23; bit >= 0; --bit) {
        product <<= 1;
        if ((product & 0x1000000U) != 0) {
            product ^= 0x1864CFBU;
        }
        if (((a >> bit) & 1U) != 0) {
            product ^= b;
        }
    }
    return product;
}

std::size_t BodyLength(const unsigned char* header) {
    return (static_cast<std::size_t>(header[1] & 0x03U) << 8) | header[2];
}

}  // namespace

std::uint32_t Crc24q(std::span<const unsigned char> bytes) {
    std::uint32_t crc = 0;
    for (const unsigned char byte : bytes) {
        crc = CrcStep(crc, byte);
    }
    return crc;
}

void RtcmFramer::Push(std::span<const unsigned char> bytes) {
    Compact();
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    // The register at each eighth byte that the new bytes complete.
    std::uint32_t crc = prefixCrc_.back();
    for (std::size_t at = (prefixCrc_.size() - 1) * kBlock; at + kBlock <= buffer_.size();
         at += kBlock) {
        crc = CrcBlock(crc, buffer_.data() + at);
        prefixCrc_.push_back(crc);
    }
}

std::uint32_t RtcmFramer::PrefixCrc(std::size_t end) const {
    std::uint32_t crc = prefixCrc_[end / kBlock];
    for (std::size_t at = end - end % kBlock; at < end; ++at) {
        crc = CrcStep(crc, buffer_[at]);
    }
    return crc;
}

std::uint32_t RtcmFramer::CrcOf(std::size_t from, std::size_t count) const {
    // The register runs on from the bytes before `from`; take away what they left in it.
    return PrefixCrc(from + count) ^ MultiplyModGenerator(PrefixCrc(from), kZeroBytePowers[count]);
}

void RtcmFramer::Finish() {
    finished_ = true;
}

void RtcmFramer::Compact() {
    // Whole blocks only, so that the registers kept stay at every eighth byte.
    const std::size_t blocks = start_ / kBlock;
    if (blocks > 0) {
        buffer_.erase(buffer_.begin(),
                      buffer_.begin() + static_cast<std::ptrdiff_t>(blocks * kBlock));
        prefixCrc_.erase(prefixCrc_.begin(),
                         prefixCrc_.begin() + static_cast<std::ptrdiff_t>(blocks));
        start_ -= blocks * kBlock;
    }
}

void RtcmFramer::MoveStart(std::size_t to) {
    if (to != start_) {
        start_ = to;
        innerChecked_ = 0;
    }
}

std::optional<bool> RtcmFramer::ValidFrameAt(std::size_t at) const {
    const std::size_t available = buffer_.size() - at;
    if (available < 3) {
        return finished_ ? std::optional<bool>(false) : std::nullopt;
    }
    const unsigned char* header = buffer_.data() + at;
    if (header[0] != kPreamble || (header[1] & 0xFCU) != 0) {
        return false;
    }
    const std::size_t total = BodyLength(header) + kFrameOverhead;
    if (available < total) {
        return finished_ ? std::optional<bool>(false) : std::nullopt;
    }
    const std::size_t covered = total - 3;
    const std::uint32_t crc = CrcOf(at, covered);
    const std::uint32_t sent = (static_cast<std::uint32_t>(header[covered]) << 16) |
                               (static_cast<std::uint32_t>(header[covered + 1]) << 8) |
                               header[covered + 2];
    return crc == sent;
}

std::optional<std::span<const unsigned char>> RtcmFramer::Next() {
    while (start_ < buffer_.size()) {
        const auto preamble = std::find(buffer_.begin() + static_cast<std::ptrdiff_t>(start_),
                                        buffer_.end(), kPreamble);
        const auto skipped = static_cast<std::size_t>(preamble - buffer_.begin()) - start_;
        counts_.garbageBytes += skipped;
        MoveStart(start_ + skipped);
        if (start_ == buffer_.size()) {
            break;
        }
        const std::size_t available = buffer_.size() - start_;
        const unsigned char* header = buffer_.data() + start_;
        if (available >= 2 && (header[1] & 0xFCU) != 0) {
            ++counts_.garbageBytes;  // a preamble byte inside garbage
            MoveStart(start_ + 1);
            continue;
        }
        const std::optional<bool> valid = ValidFrameAt(start_);
        if (!valid) {
            return std::nullopt;  // wait for the rest of the frame
        }
        const std::size_t length = available >= 3 ? BodyLength(header) : 0;
        if (*valid) {
            const std::span<const unsigned char> body(header + 3, length);
            MoveStart(start_ + length + kFrameOverhead);
            ++counts_.frames;
            return body;
        }
        // A damaged candidate: cut short when a valid frame starts inside it or the data end
        // before it does, otherwise a wrong checksum. Scanning resumes at the inner frame, or
        // after the damaged one: no valid frame starts inside it. Candidates already found
        // invalid while waiting for more bytes are not checked again.
        const bool endsEarly = available < length + kFrameOverhead;
        const std::size_t end = std::min(buffer_.size(), start_ + length + kFrameOverhead);
        std::size_t resume = end;
        for (std::size_t at = start_ + std::max<std::size_t>(1, innerChecked_); at < end; ++at) {
            if (buffer_[at] != kPreamble) {
                continue;
            }
            const std::optional<bool> inner = ValidFrameAt(at);
            if (!inner) {
                innerChecked_ = at - start_;
                return std::nullopt;  // decide once the inner candidate is complete
            }
            if (*inner) {
                resume = at;
                break;
            }
        }
        if (endsEarly || resume < end) {
            ++counts_.cutFrames;
            counts_.endCutFrames += endsEarly && resume == buffer_.size() ? 1 : 0;
        } else {
            ++counts_.badChecksums;
        }
        counts_.garbageBytes += resume - start_;
        MoveStart(resume);
    }
    if (finished_) {
        Compact();
    }
    return std::nullopt;
}

}  // namespace gn::rtcm
