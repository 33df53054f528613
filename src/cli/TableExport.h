#pragma once

#include "workbench/TableExport.h"

namespace tamrik::cli {

using tamrik::ExportFormat;
using tamrik::exportRows;
using tamrik::writeRecords;

}  // namespace tamrik::cli
