#include "GnDecoder/observations/ObsData.h"

ObsData::~ObsData() = default;
