/*
 * Exercises DataGrid and the proxy it exposes, filled either by showInGrid and refillGrid from a
 * query on the test database or directly from an item model. Each test reads results back through
 * the proxy and the view rather than the source, so sorting, filtering, hidden columns and display
 * conversion are all visible. The stored values in the source model are checked separately to show
 * that display changes never rewrite them. The clipboard test shares the application's global
 * clipboard, so its copy, paste and cut steps depend on running in order.
 */
#include "core/db/database.h"
#include "testutil.h"
#include "ui/widgets/datagrid.h"
#include "ui/widgets/gridfill.h"
#include "ui/widgets/gridproxy.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

// Reads through the proxy, so the order and row count reflect the current sort and filters, not
// the source model.
QStringList shownColumn(const DataGrid& g, int column)
{
    QStringList out;
    for (int r = 0; r < g.proxy()->rowCount(); ++r)
        out << g.proxy()->index(r, column).data().toString();
    return out;
}

}  // namespace

TEST(Grid, TitlesHiddenColumnsAndRebuild)
{
    TempDb t;
    ASSERT_TRUE(t.ok());
    DataGrid grid;
    QSqlQueryModel model;
    // CourseName is selected twice under two aliases, so the grid sees four distinct field names.
    model.setQuery("SELECT GradeId, CourseName AS Grade, CourseCode AS ClassCode, CourseName AS ClassName FROM Courses "
                   "WHERE GradeId = 1",
                   db::database());
    const QStringList titles = {"کدپایه", "پایه", "کد کلاس", "کلاس"};  // as the class window gives them
    // The second pass fills an already filled grid, so showing again must give the same four
    // columns, not more.
    for (int pass = 0; pass < 2; ++pass) {
        // Matching ignores case, so "gradeid" hides GradeId, and a name with no field is skipped;
        // the column is hidden, not removed, which keeps columnCount at 4.
        QStringList remove = {"gradeid", "nosuchfield"};
        showInGrid(&model, &grid, titles, remove);
        ASSERT_EQ(grid.proxy()->columnCount(), 4);
        EXPECT_EQ(grid.fieldNames(), (QStringList{"GradeId", "Grade", "ClassCode", "ClassName"}));
        // Titles read as words: no underscores, glued words apart.
        EXPECT_EQ(grid.proxy()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QString("کد کلاس"));
        // The glued title "کدپایه" is split into "کد پایه".
        EXPECT_EQ(grid.proxy()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString("کد پایه"));
        EXPECT_TRUE(grid.view()->isColumnHidden(0));
        EXPECT_FALSE(grid.view()->isColumnHidden(1));
        // Lookup ignores case, like the remove list.
        EXPECT_EQ(grid.columnOf("GRADEID"), 0);
    }
    QSignalSpy moved(&grid, &DataGrid::currentRowChanged);
    // Moving the current row emits currentRowChanged exactly once, with the new row index.
    grid.setCurrentRow(2);
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(moved.first().first().toInt(), 2);
    EXPECT_EQ(grid.currentValue("gradeid").toInt(), 1);
    // The third course of grade 1 in the test database has code 103.
    EXPECT_EQ(grid.currentValue("ClassCode").toInt(), 103);

    // Fewer titles than fields: the field name stands in.
    refillGrid(&model, &grid, {"کدپایه"}, {});
    // Only one title is given, so column 3 falls back to its field name; the empty remove list
    // shows column 0 again.
    EXPECT_EQ(grid.proxy()->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QString("ClassName"));
    EXPECT_FALSE(grid.view()->isColumnHidden(0));
}

// What the grid draws: Persian digits and letter forms, titles wrapped
// across, a Persian word in the filter cells; the stored values stay as they
// are, and a filter typed with Persian letters or digits finds them.
TEST(Grid, CellsAndTitlesReadPersian)
{
    QStandardItemModel m;
    m.setHorizontalHeaderLabels({"کد دانش‌آموز", "نام درس"});
    m.appendRow({new QStandardItem("0071234567"), new QStandardItem("فارسي")});
    m.appendRow({new QStandardItem("1402017"), new QStandardItem("رياضي")});
    DataGrid grid;
    grid.resize(300, 300);
    grid.setSourceModel(&m);
    grid.setFieldNames({"StudentCode", "CourseName"});
    grid.applyHouseStyle();
    grid.show();

    QAbstractItemDelegate* cells = grid.view()->itemDelegate();
    auto shown = [&](int r, int c) {
        // displayText goes through the view's delegate, the text actually painted, whereas data()
        // would return the stored value.
        return static_cast<QStyledItemDelegate*>(cells)->displayText(grid.proxy()->index(r, c).data(), QLocale());
    };
    EXPECT_EQ(shown(0, 0), QString("۰۰۷۱۲۳۴۵۶۷"));
    EXPECT_EQ(shown(0, 1), QString("فارسی"));
    EXPECT_EQ(grid.value(0, "CourseName").toString(), QString("فارسي"));

    // A filter typed with the Persian ی still matches the stored Arabic ي.
    grid.setFilterText(1, "فارسی");
    EXPECT_EQ(grid.rowCount(), 1);
    grid.clearFilters();
    // Persian digits in the search match the stored Latin digits of "1402017".
    grid.setSearchText("۱۴۰۲");
    EXPECT_EQ(grid.rowCount(), 1);
    grid.clearFilters();
    EXPECT_TRUE(grid.findNext("ریاضی"));
    EXPECT_EQ(grid.currentRow(), 1);

    // A narrow column wraps its title onto a second line instead of turning it.
    QHeaderView* h = grid.view()->horizontalHeader();
    const int oneLine = h->sizeHint().height();
    EXPECT_LT(oneLine, 2 * QFontMetrics(h->font()).height());
    // A width of about twice the word plus 40 squeezes each of the two columns enough that its
    // title has to wrap.
    grid.resize(2 * QFontMetrics(h->font()).horizontalAdvance("دانش‌آموز") + 40, 300);
    QApplication::processEvents();
    EXPECT_GT(h->sizeHint().height(), oneLine) << h->sectionSize(0);
    EXPECT_EQ(grid.findChild<QLineEdit*>("filter_0")->placeholderText(), QString("پالایش"));

    // A column too narrow for the word leaves the cell empty rather than
    // showing it cut; the tooltip still says what the cell is.
    h->resizeSection(1, 30);
    // Lets the section resize reach the filter line edits before their size and placeholder are
    // checked.
    QApplication::processEvents();
    auto* narrow = grid.findChild<QLineEdit*>("filter_1");
    EXPECT_EQ(narrow->width(), 30);
    EXPECT_EQ(narrow->placeholderText(), QString());
    EXPECT_TRUE(narrow->toolTip().startsWith("پالایش")) << narrow->toolTip().toStdString();
    h->resizeSection(1, 200);
    QApplication::processEvents();
    EXPECT_EQ(narrow->placeholderText(), QString("پالایش"));
}

TEST(Grid, SearchFilterAndMultiColumnSort)
{
    QStandardItemModel m;
    const QList<QStringList> rows = {
        {"کاظمی", "علی", "3"}, {"احمدی", "زهرا", "2"}, {"کاظمی", "امید", "1"}, {"پارسا", "علی", "4"}};
    for (const QStringList& r : rows) {
        QList<QStandardItem*> items;
        for (const QString& s : r)
            items << new QStandardItem(s);
        m.appendRow(items);
    }
    DataGrid grid;
    grid.setSourceModel(&m);
    grid.setFieldNames({"LastName", "FirstName", "Code"});

    // Keys apply in order: last name ascending, then first name, giving احمدی زهرا, پارسا علی,
    // کاظمی امید, کاظمی علی.
    grid.sortBy({{0, Qt::AscendingOrder}, {1, Qt::AscendingOrder}});
    EXPECT_EQ(shownColumn(grid, 1), (QStringList{"زهرا", "علی", "امید", "علی"}));
    // Descending last name with ascending first name gives کاظمی امید, کاظمی علی, پارسا علی, احمدی
    // زهرا.
    grid.sortBy({{0, Qt::DescendingOrder}, {1, Qt::AscendingOrder}});
    EXPECT_EQ(shownColumn(grid, 1), (QStringList{"امید", "علی", "علی", "زهرا"}));

    grid.setSearchText("علی");
    EXPECT_EQ(grid.rowCount(), 2);
    grid.setSearchText("");
    // A column filter matches part of a word, and filters on two columns must both hold.
    grid.setFilterText(0, "کاظ");
    EXPECT_EQ(grid.rowCount(), 2);
    grid.setFilterText(1, "امید");
    EXPECT_EQ(grid.rowCount(), 1);
    grid.clearFilters();
    EXPECT_EQ(grid.rowCount(), 4);

    // A plain header click sorts by that column alone; ctrl adds a key.
    grid.proxy()->toggleSortColumn(2, false);
    // Without ctrl the click replaces any earlier keys, leaving one.
    EXPECT_EQ(grid.proxy()->sortKeys().size(), 1);
    grid.proxy()->toggleSortColumn(0, true);
    EXPECT_EQ(grid.proxy()->sortKeys().size(), 2);
    // The second key's header ends with its rank, 2.
    EXPECT_TRUE(grid.proxy()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString().endsWith("2"));
}

TEST(Grid, FindAndClipboard)
{
    QStandardItemModel m(3, 2);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            m.setItem(r, c, new QStandardItem(QString("r%1c%2").arg(r).arg(c)));
    DataGrid grid;
    grid.setSourceModel(&m);
    grid.setFieldNames({"a", "b"});
    ASSERT_TRUE(grid.findNext("r1c1"));
    EXPECT_EQ(grid.currentRow(), 1);
    EXPECT_FALSE(grid.findNext("nothing"));

    grid.view()->selectAll();
    grid.copy();
    // Columns are joined by tabs and rows by newlines, with no trailing newline.
    EXPECT_EQ(QApplication::clipboard()->text(), QString("r0c0\tr0c1\nr1c0\tr1c1\nr2c0\tr2c1"));
    grid.view()->setCurrentIndex(grid.proxy()->index(0, 0));
    QApplication::clipboard()->setText("x\ty\nz");
    // Pasting starts at the current cell (0,0): x and y fill row 0, z fills column 0 of row 1.
    grid.paste();
    EXPECT_EQ(m.item(0, 1)->text(), QString("y"));
    EXPECT_EQ(m.item(1, 0)->text(), QString("z"));
    grid.view()->clearSelection();
    grid.view()->selectionModel()->select(grid.proxy()->index(2, 1), QItemSelectionModel::Select);
    // Cut copies only the selected cell, then empties it in the source model.
    grid.cut();
    EXPECT_EQ(QApplication::clipboard()->text(), QString("r2c1"));
    EXPECT_TRUE(m.item(2, 1)->text().isEmpty());
}
