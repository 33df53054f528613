#pragma once

#include "data/TillList.h"

#include <QStringList>
#include <vector>

namespace tamrik::testing {

// A made-up fleet of settings files for scale: made-up Norwegian section and
// setting names, Norwegian letters in values, comments, blank lines and
// blanks around some "=", values up to 60 characters. Every section stands
// once. Eight tills per department. The same seed gives the same fleet.
struct GeneratedTill {
    TillRow till;
    QStringList lines;
};

std::vector<GeneratedTill> generateFleet(int tills, int settingsPerTill, unsigned seed = 1);

// Size of the settings text in bytes (UTF-8, one line end per line).
qint64 textBytes(const std::vector<GeneratedTill>& fleet);

}  // namespace tamrik::testing
