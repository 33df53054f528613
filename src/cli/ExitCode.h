#pragma once

namespace tamrik::cli {

enum ExitCode : int {
    ExitAllDone = 0,
    ExitTillFailed = 1,     // some till failed (each named), or nothing was sent
    ExitBadUsage = 2,       // bad command line or change file: nothing fetched or written
    ExitInterrupted = 130,  // stopped by Ctrl+C: nothing more started, no output written
};

}  // namespace tamrik::cli
