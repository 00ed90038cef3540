// The export macros of the GnDecoder libraries.
//
// Every library is built with hidden visibility; a class or function marked GNDECODER_EXPORT
// is part of the binary interface that hosts link against. Run-time type information of
// exported classes is visible too, so checked casts work across library boundaries.
//
// GNDECODER_HIDDEN keeps a part of an exported class out of that interface: its private
// implementation type and its private non-virtual helpers, which no host can call.

#ifndef GNDECODER_EXPORT_H_
#define GNDECODER_EXPORT_H_

#define GNDECODER_EXPORT __attribute__((visibility("default")))
#define GNDECODER_HIDDEN __attribute__((visibility("hidden")))

#endif  // GNDECODER_EXPORT_H_
