// Every public declaration of GnDecoder with the dialog: the core, the dialog layer (windows and
// modal dialogs on Qt 6 Widgets) and the receiver type selection dialog.

#ifndef GNDECODER_GNDECODERUI_H_
#define GNDECODER_GNDECODERUI_H_

#include "GnDecoder/GnDecoder.h"

#include "GnDecoder/ui/CDialog.h"
#include "GnDecoder/ui/SelectDecoderType.h"

#endif  // GNDECODER_GNDECODERUI_H_
