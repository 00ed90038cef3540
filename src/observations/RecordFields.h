// Adapters that let an observation block describe its record payload once, as a generic
// function that passes each field, in record order, to a transfer object:
//
//   auto payload = [this](auto&& field, unsigned short version) { field(week_); ... };
//   StoreRecord(archive, format, size, [&](auto& sink) { payload(StoreFields{sink}, 2); });
//   LoadRecord(archive, format, sizeOf, [&](auto& source, unsigned short version) {
//       payload(LoadFields{source}, version);
//   });
//
// Fields go by reference (the block's members are aligned). An enumeration travels as its
// underlying integer.

#ifndef GNDECODER_SRC_OBSERVATIONS_RECORDFIELDS_H_
#define GNDECODER_SRC_OBSERVATIONS_RECORDFIELDS_H_

#include <type_traits>

namespace gn::detail {

template <typename Sink>
struct StoreFields {
    Sink& sink;

    template <typename T>
    void operator()(const T& field) const {
        if constexpr (std::is_enum_v<T>) {
            sink.Store(static_cast<std::underlying_type_t<T>>(field));
        } else {
            sink.Store(field);
        }
    }
};

template <typename Sink>
StoreFields(Sink&) -> StoreFields<Sink>;

template <typename Source>
struct LoadFields {
    Source& source;

    template <typename T>
    void operator()(T& field) const {
        if constexpr (std::is_enum_v<T>) {
            std::underlying_type_t<T> raw{};
            source.Load(raw);
            field = static_cast<T>(raw);
        } else {
            source.Load(field);
        }
    }
};

template <typename Source>
LoadFields(Source&) -> LoadFields<Source>;

}  // namespace gn::detail

#endif  // GNDECODER_SRC_OBSERVATIONS_RECORDFIELDS_H_
