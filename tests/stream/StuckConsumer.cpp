// A consumer that takes records and never acknowledges them: the transport's tests kill it
// (SIGKILL) while it holds them.
//
// Usage: stream_stuck_consumer URL DURABLE FILTER ACK_WAIT_MS
// Prints "holding <stream sequence>" for the first record it receives and waits to be killed
// inside its handler, holding the whole batch unacknowledged.

#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include <GnDecoder/GnDecoderStream.h>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: stream_stuck_consumer URL DURABLE FILTER ACK_WAIT_MS\n";
        return 2;
    }
    gn::stream::ConnectionOptions options;
    options.url = argv[1];
    std::string error;
    auto connection = gn::stream::Connection::Open(options, error);
    if (!connection) {
        std::cerr << error << "\n";
        return 1;
    }
    gn::stream::Subscriber subscriber(
        *connection,
        {.filter = argv[3], .durable = argv[2], .ackWaitMs = std::stoi(argv[4]), .batch = 20});
    if (!subscriber.Ok()) {
        std::cerr << subscriber.Error() << "\n";
        return 1;
    }
    // The handler never returns in time: the process is killed while it holds the batch.
    // Bounded all the same, so that an orphan ends by itself.
    for (int round = 0; round < 600; ++round) {
        subscriber.Poll(
            [](const gn::stream::Delivery& delivery) {
                std::cout << "holding " << delivery.streamSequence << std::endl;
                for (int wait = 0; wait < 600; ++wait) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                return false;
            },
            20, 100);
    }
    return 0;
}
