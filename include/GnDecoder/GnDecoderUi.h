// Every public declaration of GnDecoder with the dialog: the core, the dialog layer of the
// platform stand-in and the receiver type selection dialog.

#ifndef GNDECODER_GNDECODERUI_H_
#define GNDECODER_GNDECODERUI_H_

#include "GnDecoder/GnDecoder.h"

#include "GnDecoder/platform/CDialog.h"

#include "GnDecoder/ui/SelectDecoderType.h"

#endif  // GNDECODER_GNDECODERUI_H_
