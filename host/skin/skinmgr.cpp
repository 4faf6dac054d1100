#include "skinmgr.h"

SkinMgr::~SkinMgr() = default;
