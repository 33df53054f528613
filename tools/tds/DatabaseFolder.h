#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tamrik::tds {

// The SQLite files a server serves: every "*.db" under one folder, its
// sub-folders included, named by the file name without ".db" (letter case
// ignored, as SQL Server's database names). Files added while the server
// runs are found on the next look-up.
class DatabaseFolder {
public:
    explicit DatabaseFolder(std::filesystem::path folder);

    // The file of a database; nothing when there is none.
    std::optional<std::filesystem::path> find(const std::string& name);

    static std::string key(const std::string& name);

private:
    void scan();

    std::filesystem::path folder_;
    std::mutex mutex_;
    std::map<std::string, std::filesystem::path> files_;
};

}  // namespace tamrik::tds
