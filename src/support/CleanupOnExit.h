#pragma once

#include <utility>

namespace tamrik {

// Runs a clean-up step when the scope ends, after a failure too. The step is
// best effort: a failure in it is swallowed, so that it never replaces the
// failure already on its way out.
template <typename Step>
class CleanupOnExit {
public:
    explicit CleanupOnExit(Step step) : step_(std::move(step)) {}
    ~CleanupOnExit() {
        try {
            step_();
        } catch (...) {
            // Best effort, see above.
        }
    }
    CleanupOnExit(const CleanupOnExit&) = delete;
    CleanupOnExit& operator=(const CleanupOnExit&) = delete;

private:
    Step step_;
};

}  // namespace tamrik
