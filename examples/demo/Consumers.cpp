/*
 * Each consumer takes blocks through Receive and keeps only what it derives from them. Recorder
 * appends bytes to the file and an index entry to records_, NavigationStore owns clones under a
 * key of name and source, and EpochMonitor adds up sums that Result turns into means.
 */
#include "Consumers.h"

#include <algorithm>
#include <optional>

namespace gn::demo {

void Recorder::Receive(NotifyData* block) {
    const std::optional<RecordClass> recordClass = RecordClassOf(*block);
    if (!recordClass || block->BinarySize() <= 0 || writeFailed_) {
        return;  // no byte format, or the file can take no more
    }
    if (!StoreRecordBytes(*block, buffer_)) {
        ++storeFailures_;
        return;
    }
    const auto written = static_cast<std::uint32_t>(buffer_.size());
    if (!file_.WriteBytes(buffer_)) {
        // The reason is stored before the atomic flag, so a thread that sees the flag set finds
        // the text complete.
        writeError_ = file_.Error();
        writeFailed_ = true;
        return;
    }
    // bytes_ is still the record's offset here: lengths 100 and 50 give offsets 0 and 100.
    records_.push_back({bytes_, written, *recordClass, Fingerprint(*block)});
    bytes_ += written;
}

NavigationStore::~NavigationStore() {
    ReleaseAll();
}

void NavigationStore::Receive(NotifyData* block) {
    const std::string name = block->RegistryName();
    ++received_[name];
    const std::string key = name + "/" + std::to_string(SourceOf(*block));
    // A new key starts as null, so there is nothing to delete for the first block of a source.
    NotifyData*& kept = kept_[key];
    if (kept != nullptr) {
        kept->Delete();
    }
    kept = block->Clone();
    peakKept_ = std::max(peakKept_, kept_.size());
}

void NavigationStore::Finish() {
    ReleaseAll();
}

// Clearing the map keeps the destructor from deleting clones again after Finish.
void NavigationStore::ReleaseAll() {
    for (auto& [key, block] : kept_) {
        block->Delete();
    }
    kept_.clear();
}

void EpochMonitor::Receive(NotifyData* block) {
    if (dynamic_cast<AQualityProcObsBlock*>(block) != nullptr) {
        return;  // the same epoch again, with its processing results
    }
    if (auto* epoch = dynamic_cast<ARawObsBlock*>(block)) {
        const ObsData& compact = *epoch;
        const int satellites = compact.numSat();
        // fewest_ starts at 0, so the first epoch must set it; a minimum would stay at 0.
        fewest_ = epochs_ == 0 ? satellites : std::min(fewest_, satellites);
        most_ = std::max(most_, satellites);
        ++epochs_;
        satelliteEpochs_ += satellites;
        for (int i = 0; i < satellites; ++i) {
            snrSum_ += compact.snr1(static_cast<unsigned char>(i));
            l2c_ += epoch->IsL2CUsed(i) ? 1 : 0;
        }
    } else if (auto* tracking = dynamic_cast<ASatEpochBlock*>(block)) {
        // A PDOP of 0 is one the receiver did not give (a tracking list without a solution).
        if (tracking->PDOP() > 0.0) {
            ++pdopEpochs_;
            pdopSum_ += tracking->PDOP();
        }
    }
}

EpochMonitor::Figures EpochMonitor::Result() const {
    Figures figures;
    figures.epochs = epochs_;
    figures.fewestSatellites = fewest_;
    figures.mostSatellites = most_;
    figures.l2cEpochs = l2c_;
    // Without epochs the means stay 0 instead of dividing by zero.
    if (epochs_ > 0) {
        figures.meanSatellites = static_cast<double>(satelliteEpochs_) / epochs_;
    }
    if (satelliteEpochs_ > 0) {
        figures.meanSnr = snrSum_ / satelliteEpochs_;
    }
    figures.pdopEpochs = pdopEpochs_;
    if (pdopEpochs_ > 0) {
        figures.meanPdop = pdopSum_ / pdopEpochs_;
    }
    return figures;
}

}  // namespace gn::demo
