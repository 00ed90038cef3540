// gnrecord publish and subscribe: a record file into a JetStream stream and back.
//
// publish FILE URL --station S [--network N]: every record of FILE, as it is, on
//   gn.<network>.<station>.<kind>; records already stored (the same message id) are stored once.
// subscribe URL [--filter SUBJECT] --out FILE [--durable NAME] [--count N | --duration D]:
//   the records of the filter into a record file, written beside FILE and renamed when complete.
//
// URLs may carry credentials (nats://user:password@host:port); they are never printed.

#ifndef GNDECODER_TOOLS_GNRECORD_STREAMCOMMANDS_H_
#define GNDECODER_TOOLS_GNRECORD_STREAMCOMMANDS_H_

#include "CommandTable.h"

namespace gn::record {

// The server could not be reached, refused the credentials or has no usable stream.
inline constexpr int kExitServer = 5;

// Adds publish and subscribe to the table.
void RegisterStreamCommands(CommandTable& table);

}  // namespace gn::record

#endif  // GNDECODER_TOOLS_GNRECORD_STREAMCOMMANDS_H_
