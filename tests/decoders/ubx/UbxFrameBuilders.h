// Hand-built UBX frames for the decoder's tests, laid out by the protocol description's field
// tables (little-endian, offsets within the payload).

#ifndef GNDECODER_TESTS_DECODERS_UBX_UBXFRAMEBUILDERS_H_
#define GNDECODER_TESTS_DECODERS_UBX_UBXFRAMEBUILDERS_H_

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace gn::test::ubx {

using Bytes = std::vector<unsigned char>;

// Builds UBX messages byte by byte and wraps them as complete frames. A builder sizes its
// zero-filled payload first, writes the fields at fixed offsets through Put, PutR8 and PutR4, then
// hands it to Frame, which adds sync bytes, header and checksum. Put stores the low `size` bytes
// of a value, lowest first, and drops higher bits without complaint, so a caller keeps values
// within their field width. The Append functions join finished frames and plain text into one
// stream.
inline void Put(Bytes& p, std::size_t at, std::uint64_t value, std::size_t size) {
    // The buffer only grows: new bytes are zero, and a write inside the present size leaves the
    // length as it is.
    if (p.size() < at + size) {
        p.resize(at + size);
    }
    // With value 2100 (0x0834) and size 2 this writes 0x34, then 0x08. The size must not exceed 8,
    // since shifting a 64-bit value by 64 is undefined.
    for (std::size_t i = 0; i < size; ++i) {
        p[at + i] = static_cast<unsigned char>(value >> (8 * i));
    }
}
inline void PutR8(Bytes& p, std::size_t at, double value) {
    std::uint64_t bits = 0;
    // memcpy takes the bit pattern of the double; a cast would convert the number to an integer
    // and lose the fraction.
    std::memcpy(&bits, &value, sizeof bits);
    Put(p, at, bits, 8);
}
inline void PutR4(Bytes& p, std::size_t at, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    // The 32-bit pattern widens to 64 bits with zeros above, and Put takes the low four bytes.
    Put(p, at, bits, 4);
}

// A whole frame: sync, class, id, length, payload, Fletcher checksum over class to payload.
inline Bytes Frame(int messageClass, int id, const Bytes& payload) {
    // Sized once: GCC's bounds warning misreads an insert that grows a six-byte vector.
    Bytes frame(6 + payload.size() + 2);
    frame[0] = 0xB5;
    frame[1] = 0x62;
    frame[2] = static_cast<unsigned char>(messageClass);
    frame[3] = static_cast<unsigned char>(id);
    // The length counts the payload alone, low byte first: 52 bytes give 0x34 0x00 in a frame of
    // 60 bytes. Two bytes hold at most 65535, so a payload must not be longer.
    frame[4] = static_cast<unsigned char>(payload.size());
    frame[5] = static_cast<unsigned char>(payload.size() >> 8);
    std::copy(payload.begin(), payload.end(), frame.begin() + 6);
    // Cuts off the two bytes reserved for the checksum, so that the loop below sums only header
    // and payload. The capacity remains, and the two push_back calls refill it without
    // reallocating.
    frame.resize(6 + payload.size());
    unsigned a = 0;
    unsigned b = 0;
    // Starts at 2 because the sync bytes are not summed. For class 1, id 2 and an empty payload
    // the bytes 1, 2, 0, 0 take a through 1, 3, 3, 3 and b through 1, 4, 7, 10, so the frame ends
    // in 0x03 0x0A.
    for (std::size_t i = 2; i < frame.size(); ++i) {
        a = (a + frame[i]) & 0xFFU;
        b = (b + a) & 0xFFU;
    }
    frame.push_back(static_cast<unsigned char>(a));
    frame.push_back(static_cast<unsigned char>(b));
    return frame;
}

// The two arguments must be different vectors, because inserting a vector's own range into itself
// is undefined.
inline void Append(Bytes& stream, const Bytes& more) {
    stream.insert(stream.end(), more.begin(), more.end());
}
// Adds the characters as they are, with no framing and no terminating zero, which puts bytes
// between frames that belong to no UBX message.
inline void Append(Bytes& stream, const std::string& text) {
    stream.insert(stream.end(), text.begin(), text.end());
}

// One measurement of RXM-RAWX.
struct RawxMeasurement {
    double pr = 0.0;  // m
    double cp = 0.0;  // cycles
    float doppler = 0.0F;
    int gnssId = 0;
    int svId = 0;
    int sigId = 0;
    int freqId = 0;
    // Written in two bytes, so 65535 is the largest value that survives.
    int lockMs = 0;
    int cno = 0;
    int trkStat = 0x0F;
};

// RXM-RAWX (02 15): rcvTow R8, week U2, leapS I1, numMeas U1, recStat, version, then 32 bytes
// per measurement. `claimed` overrides numMeas when not negative.
inline Bytes Rawx(double rcvTow, int week, const std::vector<RawxMeasurement>& ms,
                  int claimed = -1) {
    // The bytes start at zero, and those not written below, such as offsets 14 and 15, stay so.
    Bytes p(16 + 32 * ms.size());
    PutR8(p, 0, rcvTow);
    Put(p, 8, static_cast<std::uint64_t>(week), 2);
    Put(p, 10, 18, 1);
    // A `claimed` count changes this byte but not the payload size: 5 claimed with 2 measurements
    // still gives 16 + 64 = 80 bytes, a message whose count contradicts its length.
    Put(p, 11, static_cast<std::uint64_t>(claimed >= 0 ? claimed : static_cast<int>(ms.size())), 1);
    Put(p, 12, 1, 1);
    Put(p, 13, 1, 1);
    for (std::size_t k = 0; k < ms.size(); ++k) {
        // Blocks follow the 16-byte header without gaps: the second measurement (k = 1) starts at
        // 48.
        const std::size_t at = 16 + 32 * k;
        const RawxMeasurement& m = ms[k];
        PutR8(p, at, m.pr);
        PutR8(p, at + 8, m.cp);
        PutR4(p, at + 16, m.doppler);
        Put(p, at + 20, static_cast<std::uint64_t>(m.gnssId), 1);
        Put(p, at + 21, static_cast<std::uint64_t>(m.svId), 1);
        Put(p, at + 22, static_cast<std::uint64_t>(m.sigId), 1);
        Put(p, at + 23, static_cast<std::uint64_t>(m.freqId), 1);
        Put(p, at + 24, static_cast<std::uint64_t>(m.lockMs), 2);
        Put(p, at + 26, static_cast<std::uint64_t>(m.cno), 1);
        Put(p, at + 27, 5, 1);
        Put(p, at + 28, 1, 1);
        Put(p, at + 29, 8, 1);
        Put(p, at + 30, static_cast<std::uint64_t>(m.trkStat), 1);
    }
    return Frame(0x02, 0x15, p);
}

// One satellite of the legacy RXM-RAW.
struct RawSatellite {
    double cp = 0.0;
    double pr = 0.0;
    float doppler = 0.0F;
    int sv = 0;
    int mesQI = 7;
    int cno = 0;
    int lli = 0;
};

// RXM-RAW (02 10): iTOW I4 ms, week I2, numSV U1, reserved, then 24 bytes per satellite.
inline Bytes Raw(std::int32_t iTowMs, int week, const std::vector<RawSatellite>& svs,
                 int claimed = -1) {
    Bytes p(8 + 24 * svs.size());
    // The cast keeps the two's-complement bytes of a negative time: -1 becomes FF FF FF FF.
    Put(p, 0, static_cast<std::uint32_t>(iTowMs), 4);
    Put(p, 4, static_cast<std::uint64_t>(week), 2);
    Put(p, 6, static_cast<std::uint64_t>(claimed >= 0 ? claimed : static_cast<int>(svs.size())), 1);
    for (std::size_t k = 0; k < svs.size(); ++k) {
        const std::size_t at = 8 + 24 * k;
        const RawSatellite& s = svs[k];
        // Carrier phase comes before pseudorange here, the reverse of the order in Rawx.
        PutR8(p, at, s.cp);
        PutR8(p, at + 8, s.pr);
        PutR4(p, at + 16, s.doppler);
        Put(p, at + 20, static_cast<std::uint64_t>(s.sv), 1);
        // Going through an 8-bit type keeps negative values in one byte, so -1 is written as 0xFF.
        Put(p, at + 21, static_cast<std::uint8_t>(s.mesQI), 1);
        Put(p, at + 22, static_cast<std::uint8_t>(s.cno), 1);
        Put(p, at + 23, static_cast<std::uint64_t>(s.lli), 1);
    }
    return Frame(0x02, 0x10, p);
}

// NAV-SOL (01 06): iTOW, fTOW, week, gpsFix, flags, ECEF position (cm), pAcc, ECEF velocity
// (cm/s), sAcc, pDOP, reserved, numSV, reserved.
inline Bytes NavSol(std::uint32_t iTowMs, int fTowNs, int week, const std::int32_t (&xyzCm)[3],
                    const std::int32_t (&vxyzCm)[3], int fix = 3, int flags = 0x0D) {
    Bytes p(52);
    Put(p, 0, iTowMs, 4);
    Put(p, 4, static_cast<std::uint32_t>(fTowNs), 4);
    Put(p, 8, static_cast<std::uint64_t>(week), 2);
    Put(p, 10, static_cast<std::uint64_t>(fix), 1);
    Put(p, 11, static_cast<std::uint64_t>(flags), 1);
    // Position fills offsets 12, 16 and 20, velocity 28, 32 and 36. The accuracies at 24 and 40
    // stay zero.
    for (std::size_t i = 0; i < 3; ++i) {
        Put(p, 12 + 4 * i, static_cast<std::uint32_t>(xyzCm[i]), 4);
        Put(p, 28 + 4 * i, static_cast<std::uint32_t>(vxyzCm[i]), 4);
    }
    Put(p, 44, 150, 2);
    Put(p, 47, 9, 1);
    return Frame(0x01, 0x06, p);
}

// NAV-POSECEF (01 01): iTOW, ECEF position (cm), pAcc.
inline Bytes NavPosEcef(std::uint32_t iTowMs, const std::int32_t (&xyzCm)[3]) {
    Bytes p(20);
    Put(p, 0, iTowMs, 4);
    for (std::size_t i = 0; i < 3; ++i) {
        Put(p, 4 + 4 * i, static_cast<std::uint32_t>(xyzCm[i]), 4);
    }
    Put(p, 16, 300, 4);
    return Frame(0x01, 0x01, p);
}

// NAV-PVT (01 07), 92 bytes: the fields the decoder reads.
struct Pvt {
    std::uint32_t iTowMs = 0;
    // The zero defaults are no calendar date, so a test that needs a time sets at least year,
    // month and day.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int valid = 0x07;
    int nanoNs = 0;
    int fixType = 3;
    int flags = 0x01;
    std::int32_t lon = 0, lat = 0, heightMm = 0;  // 1e-7 degrees, mm
    std::int32_t velNed[3] = {};                  // mm/s
    int pdop = 0;                                 // 0.01
};

inline Bytes NavPvt(const Pvt& v) {
    Bytes p(92);
    Put(p, 0, v.iTowMs, 4);
    Put(p, 4, static_cast<std::uint64_t>(v.year), 2);
    Put(p, 6, static_cast<std::uint64_t>(v.month), 1);
    Put(p, 7, static_cast<std::uint64_t>(v.day), 1);
    Put(p, 8, static_cast<std::uint64_t>(v.hour), 1);
    Put(p, 9, static_cast<std::uint64_t>(v.minute), 1);
    Put(p, 10, static_cast<std::uint64_t>(v.second), 1);
    Put(p, 11, static_cast<std::uint64_t>(v.valid), 1);
    Put(p, 16, static_cast<std::uint32_t>(v.nanoNs), 4);
    Put(p, 20, static_cast<std::uint64_t>(v.fixType), 1);
    Put(p, 21, static_cast<std::uint64_t>(v.flags), 1);
    Put(p, 24, static_cast<std::uint32_t>(v.lon), 4);
    Put(p, 28, static_cast<std::uint32_t>(v.lat), 4);
    Put(p, 32, static_cast<std::uint32_t>(v.heightMm), 4);
    // Velocity goes to offsets 48, 52 and 56, north first.
    for (std::size_t i = 0; i < 3; ++i) {
        Put(p, 48 + 4 * i, static_cast<std::uint32_t>(v.velNed[i]), 4);
    }
    Put(p, 76, static_cast<std::uint64_t>(v.pdop), 2);
    return Frame(0x01, 0x07, p);
}

// One satellite of NAV-SAT.
struct SatView {
    int gnssId = 0;
    int svId = 0;
    int cno = 0;
    int elevation = 0;
    int azimuth = 0;
};

// NAV-SAT (01 35): iTOW, version, numSvs, reserved, then 12 bytes per satellite.
inline Bytes NavSat(std::uint32_t iTowMs, const std::vector<SatView>& svs) {
    Bytes p(8 + 12 * svs.size());
    Put(p, 0, iTowMs, 4);
    Put(p, 4, 1, 1);
    // The count has one byte, so more than 255 satellites would wrap it while the payload kept
    // growing.
    Put(p, 5, svs.size(), 1);
    for (std::size_t k = 0; k < svs.size(); ++k) {
        const std::size_t at = 8 + 12 * k;
        Put(p, at, static_cast<std::uint64_t>(svs[k].gnssId), 1);
        Put(p, at + 1, static_cast<std::uint64_t>(svs[k].svId), 1);
        Put(p, at + 2, static_cast<std::uint64_t>(svs[k].cno), 1);
        // Elevation is a signed byte: -5 degrees is stored as 0xFB.
        Put(p, at + 3, static_cast<std::uint8_t>(svs[k].elevation), 1);
        Put(p, at + 4, static_cast<std::uint16_t>(svs[k].azimuth), 2);
    }
    return Frame(0x01, 0x35, p);
}

// NAV-SVINFO (01 30): iTOW, numCh, globalFlags, reserved, then 12 bytes per channel: chn, svid
// (GPS 1-32, SBAS 120-158, GLONASS 65-96), flags, quality, cno, elev, azim, prRes.
inline Bytes NavSvInfo(std::uint32_t iTowMs, const std::vector<SatView>& svs) {
    Bytes p(8 + 12 * svs.size());
    Put(p, 0, iTowMs, 4);
    Put(p, 4, svs.size(), 1);
    for (std::size_t k = 0; k < svs.size(); ++k) {
        const std::size_t at = 8 + 12 * k;
        Put(p, at, k, 1);
        // gnssId is not written, as this message has no field for it. The caller gives svId in the
        // message's own numbering, for example 73 for GLONASS slot 9.
        Put(p, at + 1, static_cast<std::uint64_t>(svs[k].svId), 1);
        Put(p, at + 4, static_cast<std::uint64_t>(svs[k].cno), 1);
        Put(p, at + 5, static_cast<std::uint8_t>(svs[k].elevation), 1);
        Put(p, at + 6, static_cast<std::uint16_t>(svs[k].azimuth), 2);
    }
    return Frame(0x01, 0x30, p);
}

// RXM-SFRBX (02 13): gnssId, svId, sigId, freqId, numWords, chn, version, reserved, words.
inline Bytes Sfrbx(int gnssId, int svId, int freqId, const std::vector<std::uint32_t>& words) {
    Bytes p(8 + 4 * words.size());
    Put(p, 0, static_cast<std::uint64_t>(gnssId), 1);
    Put(p, 1, static_cast<std::uint64_t>(svId), 1);
    // Offset 2, the signal id, is left at zero.
    Put(p, 3, static_cast<std::uint64_t>(freqId), 1);
    Put(p, 4, words.size(), 1);
    Put(p, 6, 2, 1);
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Words are stored low byte first, so 0x8B000000 appears as 00 00 00 8B.
        Put(p, 8 + 4 * i, words[i], 4);
    }
    return Frame(0x02, 0x13, p);
}

}  // namespace gn::test::ubx

#endif  // GNDECODER_TESTS_DECODERS_UBX_UBXFRAMEBUILDERS_H_
