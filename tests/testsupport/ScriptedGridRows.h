#pragma once

#include "workbench/GridRows.h"

#include <vector>

namespace tamrik::testing {

// A grid that shows what the test says: a fixed selection and display order.
class ScriptedGridRows : public GridRows {
public:
    ScriptedGridRows() = default;
    explicit ScriptedGridRows(std::vector<int> selected) : selected(std::move(selected)) {}

    std::vector<int> selectedRecIds() const override {
        ++selectionReads;
        return selected;
    }
    void sortBySectionAndName() override { ++sorts; }
    std::vector<int> displayOrder() const override { return display; }

    std::vector<int> selected;
    std::vector<int> display;
    mutable int selectionReads = 0;
    int sorts = 0;
};

}  // namespace tamrik::testing
