#pragma once

#include "support/Clock.h"

#include <QMutex>
#include <QMutexLocker>
#include <chrono>

namespace tamrik::testing {

// A clock that stands still until the test sets or moves it, or that moves
// a step with every reading (so files named by their time stay apart).
// Workers may read it while the test moves it.
class TestClock : public Clock {
public:
    explicit TestClock(QDateTime at = QDateTime(QDate(2024, 3, 5), QTime(14, 7)),
                       std::chrono::milliseconds stepPerReading = {})
        : at_(std::move(at)), step_(stepPerReading) {}

    QDateTime now() const override {
        QMutexLocker lock(&mutex_);
        const QDateTime read = at_;
        at_ = at_.addMSecs(step_.count());
        return read;
    }
    void set(const QDateTime& at) {
        QMutexLocker lock(&mutex_);
        at_ = at;
    }
    void advance(std::chrono::milliseconds span) {
        QMutexLocker lock(&mutex_);
        at_ = at_.addMSecs(span.count());
    }

private:
    mutable QMutex mutex_;
    mutable QDateTime at_;
    const std::chrono::milliseconds step_;
};

}  // namespace tamrik::testing
