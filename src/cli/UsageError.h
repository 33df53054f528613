#pragma once

#include "support/Error.h"

namespace tamrik::cli {

// A bad command line or a bad change file: the program stops with exit code
// 2 before it fetches or writes anything.
class UsageError : public Error {
public:
    using Error::Error;
};

}  // namespace tamrik::cli
