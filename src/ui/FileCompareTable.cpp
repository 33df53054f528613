/*
 * Shows two line lists side by side in a two-column read-only table. showFiles makes one row per
 * edit from lineEdits: a removed line fills only the left cell, tinted with removedColour; an
 * added line fills only the right cell, tinted with addedColour; a kept line fills both cells.
 * showOneFile lists the left lines instead, with a greyed note in the first right cell. Both
 * methods empty the table first, so each call replaces the whole view.
 */
#include "ui/FileCompareTable.h"

#include "workbench/LineDiff.h"

#include <QHeaderView>
#include <algorithm>

namespace tamrik {

namespace {

// The flags leave out ItemIsEditable, so a cell can be selected but its text cannot be changed in
// place, whatever edit triggers the view has.
QTableWidgetItem* readOnlyItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

}  // namespace

// Both colours are function-local statics built on first use, so the returned references stay
// valid for the life of the program and every table shares them.
const QColor& FileCompareTable::removedColour() {
    static const QColor colour(255, 205, 205);
    return colour;
}

const QColor& FileCompareTable::addedColour() {
    static const QColor colour(205, 240, 205);
    return colour;
}

FileCompareTable::FileCompareTable(const QString& leftCaption, const QString& rightCaption, QWidget* parent)
    : QTableWidget(0, 2, parent) {
    setHorizontalHeaderLabels({leftCaption, rightCaption});
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    verticalHeader()->hide();
    // Lines of a file, as an editor shows them: one text line high each, so
    // that a screenful holds many (the table's default row is twice that).
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    setShowGrid(false);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void FileCompareTable::showFiles(const QStringList& left, const QStringList& right) {
    // Setting the row count to zero deletes every old item first, so nothing from an earlier
    // comparison survives, even when the new edit list has the same number of rows.
    setRowCount(0);
    const std::vector<LineEdit> edits = lineEdits(left, right);
    setRowCount(int(edits.size()));
    for (int r = 0; r < int(edits.size()); ++r) {
        const LineEdit& e = edits[size_t(r)];
        // Each side's line index is read only when the edit has a line on that side: an Added edit
        // never indexes left and a Removed edit never indexes right.
        auto* l = readOnlyItem(e.op == DiffOp::Added ? QString() : left[e.fromLine]);
        auto* rt = readOnlyItem(e.op == DiffOp::Removed ? QString() : right[e.toLine]);
        if (e.op == DiffOp::Removed) l->setBackground(removedColour());
        if (e.op == DiffOp::Added) rt->setBackground(addedColour());
        setItem(r, 0, l);
        setItem(r, 1, rt);
    }
}

void FileCompareTable::showOneFile(const QStringList& left, const QString& rightNote) {
    setRowCount(0);
    // There is always at least one row, so the note in row 0 shows even for an empty left file.
    // For example, an empty left list gives one row, with an empty left cell and the note on the
    // right.
    setRowCount(int(std::max<qsizetype>(left.size(), 1)));
    for (int r = 0; r < rowCount(); ++r) {
        setItem(r, 0, readOnlyItem(r < left.size() ? left[r] : QString()));
        auto* note = readOnlyItem(r == 0 ? rightNote : QString());
        // Every right cell gets the disabled text colour, so the note reads as a remark rather
        // than as a line of a file.
        note->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
        setItem(r, 1, note);
    }
}

}  // namespace tamrik
