#pragma once

#include <QStringList>

namespace tamrik::tools {

// A realistic TamrikPOS.ini for one till: sections from the till software's
// own list, Norwegian letters, comments, blank lines, a repeated section and
// a long value. The same till number and seed give the same file.
QStringList demoSettingsFile(int tillIndex, unsigned seed);

}  // namespace tamrik::tools
