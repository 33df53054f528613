#pragma once

#include <string>

#include "tds/Bytes.h"

namespace tamrik::tds {

// varchar columns and parameters carry text in the collation's code page,
// windows-1252 (Latin1_General_CI_AS). A character it cannot hold becomes
// "?", as SQL Server stores it.
Bytes toCodePage(const std::u16string& text);
std::u16string fromCodePage(const std::uint8_t* data, std::size_t size);

std::u16string fromUtf8(const std::string& text);
std::string toUtf8(const std::u16string& text);

}  // namespace tamrik::tds
