#include "support/LatestFileWriter.h"

#include "support/AtomicFile.h"
#include "support/Error.h"

namespace tamrik {

LatestFileWriter::LatestFileWriter(QString filePath) : filePath_(std::move(filePath)) {}

void LatestFileWriter::write(const QByteArray& bytes) {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = ++submitted_;
    pending_ = bytes;
    // Wait while another thread writes; when it is done and this write is
    // still not on the disk, this thread writes everything handed in so far.
    settledCv_.wait(lock, [&] { return settled_ >= ticket || !writing_; });
    if (settled_ < ticket) {
        writing_ = true;
        const std::uint64_t first = settled_ + 1;
        const std::uint64_t last = submitted_;
        const QByteArray newest = std::exchange(pending_, QByteArray());
        lock.unlock();
        QString failure;
        try {
            writeFileAtomically(filePath_, newest);
        } catch (const Error& e) {
            failure = e.message();
        } catch (const std::exception& e) {
            failure = QString::fromLocal8Bit(e.what());
        }
        lock.lock();
        if (!failure.isEmpty()) failures_[last] = {first, failure};
        settled_ = last;
        writing_ = false;
        settledCv_.notify_all();
    }
    const auto failed = failures_.lower_bound(ticket);
    if (failed != failures_.end() && failed->second.first <= ticket) throw Error(failed->second.second);
}

}  // namespace tamrik
