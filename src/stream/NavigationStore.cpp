/*
 * Reads the navigation records kept in a JetStream key-value bucket and hands each to a visitor as
 * a decoded block. The constructor opens the bucket without creating it and keeps any failure as a
 * text, so callers ask Ok before relying on the store. ForEach lists the keys first and then
 * fetches the values one by one. The Connection must outlive the store, which holds a reference to
 * its Impl.
 */
#include "GnDecoder/stream/NavigationStore.h"

#include "GnDecoder/framework/ADataBlock.h"

#include "ConnectionImpl.h"
#include "Subjects.h"

namespace gn::stream {

struct GNDECODER_HIDDEN NavigationStore::Impl {
    Connection::Impl& connection;
    kvStore* store = nullptr;
    std::string error;

    explicit Impl(Connection::Impl& c) : connection(c) {}
    ~Impl() {
        if (store != nullptr) {
            kvStore_Destroy(store);
        }
    }
};

NavigationStore::NavigationStore(Connection& connection, const std::string& bucket)
    : impl_(std::make_unique<Impl>(connection.impl())) {
    const natsStatus status =
        js_KeyValue(&impl_->store, impl_->connection.jetStream, bucket.c_str());
    if (status != NATS_OK) {
        impl_->error = "cannot open the navigation bucket " + bucket + " on " +
                       impl_->connection.url + ": " + detail::Describe(status);
        // A null store is the mark of failure that Ok and ForEach test and that keeps the
        // destructor from destroying it.
        impl_->store = nullptr;
    }
}

NavigationStore::~NavigationStore() = default;

bool NavigationStore::Ok() const {
    return impl_->store != nullptr;
}

const std::string& NavigationStore::Error() const {
    return impl_->error;
}

int NavigationStore::ForEach(
    const std::function<void(std::string_view key, NotifyData& block)>& visit, int* refused) {
    if (refused != nullptr) {
        *refused = 0;
    }
    if (impl_->store == nullptr) {
        return -1;
    }
    kvKeysList keys{};
    natsStatus status = kvStore_Keys(&keys, impl_->store, nullptr);
    // An empty bucket is reported by this status and counts as zero visits, not as an error.
    if (status == NATS_NOT_FOUND) {
        return 0;
    }
    if (status != NATS_OK) {
        impl_->error = "cannot list the navigation keys: " + detail::Describe(status);
        return -1;
    }
    int visited = 0;
    for (int i = 0; i < keys.Count; ++i) {
        kvEntry* entry = nullptr;
        if (kvStore_Get(&entry, impl_->store, keys.Keys[i]) != NATS_OK) {
            continue;  // removed since the listing
        }
        // The bytes belong to the entry, so it is destroyed only after the record has been decoded
        // and visited.
        const auto* data = static_cast<const unsigned char*>(kvEntry_Value(entry));
        std::string reason;
        NotifyData* block =
            detail::LoadRecord({data, static_cast<std::size_t>(kvEntry_ValueLen(entry))}, reason);
        if (block == nullptr) {
            if (refused != nullptr) {
                ++*refused;
            }
        } else {
            visit(keys.Keys[i], *block);
            // The visitor just borrows the block and must not keep a reference to it after
            // returning.
            block->Delete();
            ++visited;
        }
        kvEntry_Destroy(entry);
    }
    kvKeysList_Destroy(&keys);
    return visited;
}

}  // namespace gn::stream
