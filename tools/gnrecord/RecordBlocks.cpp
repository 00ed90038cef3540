#include "RecordBlocks.h"

#include "GnDecoder/framework/SOArchive.h"

namespace gn::record {
namespace {

// What the tool knows of each record class: how to make an empty block of it, and how to read
// its fields and its epoch back. `make` is null for a class this build does not load.
struct KindCodec {
    RecordKind kind;
    NotifyData* (*make)();
    nlohmann::json (*fields)(NotifyData& block);
    std::optional<EpochSample> (*epoch)(NotifyData& block);
};

std::optional<EpochSample> NoEpoch(NotifyData& /*block*/) {
    return std::nullopt;
}

nlohmann::json NoFields(NotifyData& /*block*/) {
    return nlohmann::json::object();
}

constexpr KindCodec kCodecs[] = {
    {RecordKind::kRawObs, nullptr, NoFields, NoEpoch},
    {RecordKind::kQualityProcObs, nullptr, NoFields, NoEpoch},
    {RecordKind::kRawEph, nullptr, NoFields, NoEpoch},
    {RecordKind::kRawEphGlo, nullptr, NoFields, NoEpoch},
};

const KindCodec& Codec(RecordKind kind) {
    for (const KindCodec& codec : kCodecs) {
        if (codec.kind == kind) {
            return codec;
        }
    }
    return kCodecs[0];
}

}  // namespace

Loaded LoadBlock(std::span<unsigned char> bytes, const Record& record) {
    const KindCodec& codec = Codec(record.kind);
    if (codec.make == nullptr) {
        return {nullptr, std::string(Info(record.kind).className) + " is not loadable here"};
    }
    BlockPtr block(codec.make());
    SOArchive archive(bytes.data() + record.offset, static_cast<int>(record.length),
                      SOArchive::kLoad);
    if (block->Serialize(archive) != 1) {
        return {nullptr, "the library refuses the " + KindAndVersion(record) + " record"};
    }
    const auto consumed = static_cast<std::size_t>(archive.cursor - archive.buffer);
    if (consumed != record.length) {
        return {nullptr, "the library reads " + std::to_string(consumed) + " bytes of the " +
                             std::to_string(record.length) + "-byte " + KindAndVersion(record) +
                             " record"};
    }
    return {std::move(block), {}};
}

ScanResult CheckedScan(std::span<unsigned char> bytes) {
    ScanResult scan = Scan(bytes);
    for (std::size_t i = 0; i < scan.records.size(); ++i) {
        const Record& record = scan.records[i];
        if (Codec(record.kind).make == nullptr) {
            continue;  // checked by its envelope and length only
        }
        Loaded loaded = LoadBlock(bytes, record);
        if (!loaded.block) {
            scan.fault = Fault{record.offset, loaded.problem};
            scan.records.resize(i);
            break;
        }
    }
    return scan;
}

nlohmann::json Fields(NotifyData& block, RecordKind kind) {
    return Codec(kind).fields(block);
}

std::optional<EpochSample> EpochOf(NotifyData& block, RecordKind kind) {
    return Codec(kind).epoch(block);
}

}  // namespace gn::record
