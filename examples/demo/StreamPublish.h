// gndecoder-demo --publish URL [--stations N] [--network NAME]: a network of simulated
// stations, each decoded on its own thread, publishing every block with a byte format to a
// NATS JetStream stream as fast as they are decoded (not in real time); or, with --input or
// --rtcm, the stream decoded in place of the simulator, published as the one station STA001.
//
// Thread-safety: one run at a time per process (the host is the process's application object).

#ifndef GNDECODER_EXAMPLES_DEMO_STREAMPUBLISH_H_
#define GNDECODER_EXAMPLES_DEMO_STREAMPUBLISH_H_

#include <memory>
#include <optional>
#include <ostream>

#include "Demo.h"

namespace CLI {
class App;
}

namespace gn::demo {

struct StreamPublishLine;

// Adds --publish, --stations and --network to `app`.
std::shared_ptr<StreamPublishLine> AddStreamPublishOptions(CLI::App& app);
// With --publish: runs the network for the demo's duration and returns the exit code (0 every
// record stored and every block released; 1 not; 2 a wrong option; 5 the server unusable);
// nullopt without --publish.
std::optional<int> RunStreamPublish(const StreamPublishLine& line, const DemoOptions& options,
                                    std::ostream& out, std::ostream& err);

}  // namespace gn::demo

#endif  // GNDECODER_EXAMPLES_DEMO_STREAMPUBLISH_H_
