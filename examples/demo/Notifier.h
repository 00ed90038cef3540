// The demo host's notification mechanism: hands every block a decoder publishes to each
// consumer, each on a thread of its own, as a NotifyData pointer.
//
// The notifier owns a published block until the last consumer has seen it and then deletes
// it; a consumer that keeps data beyond its Receive call keeps a Clone. Each consumer has a
// bounded queue: a publisher waits while a queue is full, so a slow consumer slows the decoder
// instead of piling up blocks.
//
// Thread-safety: Publish and Close from one producer thread; Receive runs on the consumer's
// own thread, one notification at a time, in publication order.

#ifndef GNDECODER_EXAMPLES_DEMO_NOTIFIER_H_
#define GNDECODER_EXAMPLES_DEMO_NOTIFIER_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "GnDecoder/GnDecoder.h"

namespace gn::demo {

class Consumer {
public:
    virtual ~Consumer() = default;
    // Reads `block`, which stays valid for this call only.
    virtual void Receive(NotifyData* block) = 0;
    // Runs on the consumer's thread after its last notification.
    virtual void Finish() {}
};

class Notifier {
public:
    // The consumers must outlive the notifier.
    Notifier(const std::vector<Consumer*>& consumers, std::size_t queueCapacity);
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;
    // Closes, if not yet done.
    ~Notifier();

    // Takes ownership of `block` and queues it for every consumer.
    void Publish(NotifyData* block);
    // Lets every consumer drain its queue, finish, and waits for their threads.
    void Close();

private:
    struct Channel {
        Consumer* consumer = nullptr;
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::shared_ptr<NotifyData>> queue;  // deletes the block with the last copy
        bool closed = false;
        std::thread thread;
    };

    void Serve(Channel& channel);

    std::size_t capacity_;
    std::vector<std::unique_ptr<Channel>> channels_;
    bool closed_ = false;
};

}  // namespace gn::demo

#endif  // GNDECODER_EXAMPLES_DEMO_NOTIFIER_H_
