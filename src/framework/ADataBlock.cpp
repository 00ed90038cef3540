#include "GnDecoder/framework/ADataBlock.h"

#include "GnDecoder/framework/BlockClasses.h"

NotifyData::NotifyData() : RefCount(gn::kNotifyDataRegistryName) {}

NotifyData::~NotifyData() = default;

ADataBlock::ADataBlock() : RefCount(gn::kADataBlockRegistryName) {}

ADataBlock::~ADataBlock() = default;
