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
    auto* notification = new Notification{block, static_cast<int>(channels_.size())};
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
        Notification* notification = nullptr;
        {
            std::unique_lock lock(channel.mutex);
            channel.changed.wait(lock, [&] { return !channel.queue.empty() || channel.closed; });
            if (channel.queue.empty()) {
                break;
            }
            notification = channel.queue.front();
            channel.queue.pop_front();
            channel.changed.notify_all();
        }
        channel.consumer->Receive(notification->block);
        Done(notification);
    }
    channel.consumer->Finish();
}

void Notifier::Done(Notification* notification) {
    if (notification->pending.fetch_sub(1) == 1) {
        notification->block->Delete();
        delete notification;
    }
}

}  // namespace gn::demo
