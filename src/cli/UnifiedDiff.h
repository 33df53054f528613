#pragma once

#include "workbench/LineDiff.h"

namespace tamrik::cli {

using tamrik::kMaxDiffCells;
using tamrik::unifiedDiff;

}  // namespace tamrik::cli
