#include "tds/DatabaseFolder.h"

#include <algorithm>
#include <cctype>

namespace tamrik::tds {

DatabaseFolder::DatabaseFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
    if (!std::filesystem::is_directory(folder_)) {
        throw std::runtime_error("not a folder: " + folder_.string());
    }
    scan();
}

std::string DatabaseFolder::key(const std::string& name) {
    std::string k = name;
    std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return k;
}

void DatabaseFolder::scan() {
    files_.clear();
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().extension() == ".db") {
            // The first found keeps a name another folder repeats.
            files_.emplace(key(it->path().stem().string()), it->path());
        }
    }
}

std::optional<std::filesystem::path> DatabaseFolder::find(const std::string& name) {
    std::lock_guard lock(mutex_);
    const std::string k = key(name);
    auto it = files_.find(k);
    if (it == files_.end() || !std::filesystem::exists(it->second)) {
        scan();
        it = files_.find(k);
    }
    if (it == files_.end()) return std::nullopt;
    return it->second;
}

}  // namespace tamrik::tds
