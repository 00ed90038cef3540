// Every public declaration of the NATS JetStream transport (GnDecoder::Stream).

#ifndef GNDECODER_GNDECODERSTREAM_H_
#define GNDECODER_GNDECODERSTREAM_H_

#include "GnDecoder/stream/Connection.h"
#include "GnDecoder/stream/NavigationStore.h"
#include "GnDecoder/stream/Publisher.h"
#include "GnDecoder/stream/Subscriber.h"

#endif  // GNDECODER_GNDECODERSTREAM_H_
