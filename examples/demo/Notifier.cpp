#include "Notifier.h"

namespace gn::demo {

Notifier::Notifier(const std::vector<Consumer*>& consumers, std::size_t queueCapacity)
    : capacity_(queueCapacity == 0 ? 1 : queueCapacity) {
    for (Consumer* consumer : consumers) {
        auto channel = std::make_unique<Channel>();
        channel->consumer = consumer;
        channels_.push_back(std::move(channel));
    }
    for (const std::unique_ptr<Channel>& channel : channels_) {
        channel->thread = std::thread([this, c = channel.get()] { Serve(*c); });
    }
}

Notifier::~Notifier() {
    Close();
}

void Notifier::Publish(NotifyData* block) {
    if (channels_.empty()) {
        block->Delete();
        return;
    }
    const std::shared_ptr<NotifyData> notification(block, [](NotifyData* b) { b->Delete(); });
    for (const std::unique_ptr<Channel>& channel : channels_) {
        std::unique_lock lock(channel->mutex);
        channel->changed.wait(lock, [&] { return channel->queue.size() < capacity_; });
        channel->queue.push_back(notification);
        channel->changed.notify_all();
    }
}

void Notifier::Close() {
    if (closed_) {
        return;
    }
    closed_ = true;
    for (const std::unique_ptr<Channel>& channel : channels_) {
        std::lock_guard lock(channel->mutex);
        channel->closed = true;
        channel->changed.notify_all();
    }
    for (const std::unique_ptr<Channel>& channel : channels_) {
        channel->thread.join();
    }
}

void Notifier::Serve(Channel& channel) {
    for (;;) {
        std::shared_ptr<NotifyData> notification;
        {
            std::unique_lock lock(channel.mutex);
            channel.changed.wait(lock, [&] { return !channel.queue.empty() || channel.closed; });
            if (channel.queue.empty()) {
                break;
            }
            notification = std::move(channel.queue.front());
            channel.queue.pop_front();
            channel.changed.notify_all();
        }
        channel.consumer->Receive(notification.get());
    }
    channel.consumer->Finish();
}

}  // namespace gn::demo
