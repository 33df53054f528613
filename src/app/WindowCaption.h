#pragma once

#include <QString>

namespace tamrik {

// "TamrikPOS Manager - versjon 1.0.0.0" from the program file's version
// resource; the plain name when it has none that can be read.
QString windowCaption(const QString& programFileName);

}  // namespace tamrik
