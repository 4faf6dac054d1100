#include "exportmodel.h"

ExportModel::~ExportModel() = default;
