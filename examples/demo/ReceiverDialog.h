// The receiver-type dialog of the demo: one entry per simulated receiver, opening on the one
// the command line chose (so Enter keeps it) instead of the first.
//
// Thread-safety: the Qt main thread only.

#ifndef GNDECODER_EXAMPLES_DEMO_RECEIVERDIALOG_H_
#define GNDECODER_EXAMPLES_DEMO_RECEIVERDIALOG_H_

#include "GnDecoder/GnDecoderUi.h"

namespace gn::demo {

class ReceiverDialog : public CSelectDecoderType {
public:
    // Lists every receiver profile; `current` is the id of the entry selected on opening (the
    // first when no profile has it).
    explicit ReceiverDialog(int current);

    int OnInitDialog() override;

private:
    int initialIndex_ = 0;
};

}  // namespace gn::demo

#endif  // GNDECODER_EXAMPLES_DEMO_RECEIVERDIALOG_H_
