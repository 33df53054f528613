#pragma once

#include "data/TillList.h"

#include <QStringList>
#include <vector>

namespace tamrik::testing {

// A made-up fleet of realistic settings files: sections from the till
// software's own list, Norwegian letters, comments, blank lines, long values.
// The same seed gives the same fleet.
struct GeneratedTill {
    TillRow till;
    QStringList lines;
};

std::vector<GeneratedTill> generateFleet(int tills, int settingsPerTill, unsigned seed = 1);

// Size of the settings text in bytes (UTF-8, one line end per line).
qint64 textBytes(const std::vector<GeneratedTill>& fleet);

}  // namespace tamrik::testing
