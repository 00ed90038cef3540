// Adapters that let a block describe its record payload once, as a generic function that
// passes each field, in record order, through a transfer object:
//
//   auto payload = [this](auto&& field) { stationId_ = field(stationId_); ... };
//   StoreRecord(archive, format, size, [&](auto& sink) { payload(gn::detail::StoreTo{sink}); });
//   LoadRecord(archive, format, sizeOf, [&](auto& source, unsigned short) {
//       payload(gn::detail::LoadFrom{source});
//   });
//
// A transfer takes a field's value and gives back the value the field is to hold: storing
// gives back the value it wrote, loading the value it read. Fields go by value, not by
// reference, because the shared records are packed: a double there may not be aligned for a
// reference, and a bit field has no address. The type passed is the type archived.

#ifndef GNDECODER_SRC_NAVIGATION_FIELDTRANSFER_H_
#define GNDECODER_SRC_NAVIGATION_FIELDTRANSFER_H_

namespace gn::detail {

// Stores each value it is given into a sink and gives it back.
template <typename Sink>
struct StoreTo {
    Sink& sink;

    template <typename T>
    T operator()(T value) const {
        sink.Store(value);
        return value;
    }
};

template <typename Sink>
StoreTo(Sink&) -> StoreTo<Sink>;

// Loads a value of the type it is given from a source and gives back what it read.
template <typename Source>
struct LoadFrom {
    Source& source;

    template <typename T>
    T operator()(T value) const {
        source.Load(value);
        return value;
    }
};

template <typename Source>
LoadFrom(Source&) -> LoadFrom<Source>;

}  // namespace gn::detail

#endif  // GNDECODER_SRC_NAVIGATION_FIELDTRANSFER_H_
