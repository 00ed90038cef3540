#include "BlockCodecs.h"

namespace gn::demo {

std::string_view Name(RecordClass recordClass) {
    switch (recordClass) {
        case RecordClass::kRawObs:
            return "RawObsBlock";
        case RecordClass::kQualityProcObs:
            return "QualityProcObsBlock";
        case RecordClass::kRawEph:
            return "RawEphBlock";
        case RecordClass::kRawEphGlo:
            return "RawEphGloBlock";
        case RecordClass::kNone:
            break;
    }
    return "none";
}

RecordClass ClassOf(NotifyData& /*block*/) {
    return RecordClass::kNone;
}

NotifyData* NewEmptyBlock(RecordClass /*recordClass*/) {
    return nullptr;
}

std::uint64_t Fingerprint(NotifyData& /*block*/) {
    return 0;
}

int SourceOf(NotifyData& /*block*/) {
    return 0;
}

}  // namespace gn::demo
