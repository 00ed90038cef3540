// The one export macro of the GnDecoder libraries.
//
// Every library is built with hidden visibility; a class or function marked GNDECODER_EXPORT
// is part of the binary interface that hosts link against. Run-time type information of
// exported classes is visible too, so checked casts work across library boundaries.

#ifndef GNDECODER_EXPORT_H_
#define GNDECODER_EXPORT_H_

#define GNDECODER_EXPORT __attribute__((visibility("default")))

#endif  // GNDECODER_EXPORT_H_
