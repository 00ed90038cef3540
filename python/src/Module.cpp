// gndecoder._gndecoder: the compiled part of the gndecoder package.

#include "Common.h"

PYBIND11_MODULE(_gndecoder, module) {
    module.doc() = "GnDecoder blocks and record files (use the gndecoder package)";
    gn::python::DefineRecordError(module);
    gn::python::BindBlocks(module);
    gn::python::BindRecords(module);
    gn::python::BindTables(module);
}
