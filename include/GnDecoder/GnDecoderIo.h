// Every public declaration of the input and output component (GnDecoder::Io): byte sources,
// the NTRIP client, the line reader of text formats and the output file that replaces its
// target only when whole.

#ifndef GNDECODER_GNDECODERIO_H_
#define GNDECODER_GNDECODERIO_H_

#include "GnDecoder/io/ByteSource.h"
#include "GnDecoder/io/LineSource.h"
#include "GnDecoder/io/NtripClient.h"
#include "GnDecoder/io/OutputFile.h"

#endif  // GNDECODER_GNDECODERIO_H_
