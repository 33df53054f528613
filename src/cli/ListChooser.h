#pragma once

#include "data/TillChooser.h"

#include <vector>

namespace tamrik::cli {

// Answers the till selection with tills named on the command line (or all
// offered), in the order the catalogue offers them, as the dialog does.
class ListChooser : public TillChooser {
public:
    explicit ListChooser(std::vector<TKasseItem> tills) : tills_(std::move(tills)) {}

    bool Execute(TKasseCollection& KasseCollection) override {
        KasseCollection.clear();
        for (const TKasseItem& item : tills_) KasseCollection.add() = item;
        return true;
    }

private:
    std::vector<TKasseItem> tills_;
};

}  // namespace tamrik::cli
