// The newest navigation records per satellite in a JetStream key-value bucket, so that a
// consumer that starts late has them at once.
//
// Publishers put every ephemeris they publish under <network>.<station>.<kind>.<satellite>;
// a store reads them back as fresh blocks.
//
// Thread-safety: one thread at a time per store.

#ifndef GNDECODER_STREAM_NAVIGATIONSTORE_H_
#define GNDECODER_STREAM_NAVIGATIONSTORE_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "GnDecoder/Export.h"
#include "GnDecoder/stream/Connection.h"

class NotifyData;

namespace gn::stream {

class GNDECODER_EXPORT NavigationStore {
public:
    // Opens the bucket; Ok() tells whether it exists and could be opened.
    explicit NavigationStore(Connection& connection, const std::string& bucket = "gn-navigation");
    ~NavigationStore();
    NavigationStore(const NavigationStore&) = delete;
    NavigationStore& operator=(const NavigationStore&) = delete;

    bool Ok() const;
    const std::string& Error() const;

    // Calls `visit` with each key and its newest record loaded into a fresh block (released
    // after the call). Values the library refuses are skipped and counted in `*refused`.
    // Returns the number of blocks visited, -1 on a failure.
    int ForEach(const std::function<void(std::string_view key, NotifyData& block)>& visit,
                int* refused = nullptr);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace gn::stream

#endif  // GNDECODER_STREAM_NAVIGATIONSTORE_H_
