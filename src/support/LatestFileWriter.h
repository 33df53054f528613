#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

namespace tamrik {

// One file that many threads write whole, of which only the newest content
// counts (a scratch file). Each write goes through writeFileAtomically; a
// write that arrives while another thread's write is under way is merged
// into the next one with every other that arrives meanwhile, so a dozen
// writers cost two syncs of the file instead of a dozen queued one after
// another.
//
// When write() returns, the file holds the bytes it was given or those of a
// write that came later; when the write that would have held them fails, every
// writer it stood for gets the failure.
class LatestFileWriter {
public:
    explicit LatestFileWriter(QString filePath);
    LatestFileWriter(const LatestFileWriter&) = delete;
    LatestFileWriter& operator=(const LatestFileWriter&) = delete;

    void write(const QByteArray& bytes);

    const QString& filePath() const noexcept { return filePath_; }

private:
    const QString filePath_;
    std::mutex mutex_;
    std::condition_variable settledCv_;
    QByteArray pending_;           // the newest bytes not yet written
    std::uint64_t submitted_ = 0;  // writes handed in, numbered from 1
    std::uint64_t settled_ = 0;    // writes handed in up to this one are done
    bool writing_ = false;         // a thread is writing the file now
    // Failed writes: the last write each stood for -> (its first, message).
    std::map<std::uint64_t, std::pair<std::uint64_t, QString>> failures_;
};

}  // namespace tamrik
