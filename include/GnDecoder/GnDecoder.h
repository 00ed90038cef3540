// Every public declaration of the GnDecoder core, the platform stand-in included.

#ifndef GNDECODER_GNDECODER_H_
#define GNDECODER_GNDECODER_H_

#include "GnDecoder/Export.h"
#include "GnDecoder/platform/Platform.h"

#include "GnDecoder/framework/ADataBlock.h"
#include "GnDecoder/framework/BlockTypes.h"
#include "GnDecoder/framework/Gps_Time.h"
#include "GnDecoder/framework/RecordFormat.h"
#include "GnDecoder/framework/RefCount.h"
#include "GnDecoder/framework/SOArchive.h"
#include "GnDecoder/framework/SemaphoreProvider.h"

#include "GnDecoder/navigation/IonoRawBlock.h"
#include "GnDecoder/navigation/RawAlmBlock.h"
#include "GnDecoder/navigation/RawEphBlock.h"
#include "GnDecoder/navigation/RawEphGloBlock.h"
#include "GnDecoder/navigation/UTCTimeBlock.h"

#endif  // GNDECODER_GNDECODER_H_
