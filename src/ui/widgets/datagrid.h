#pragma once
#include <QSet>
#include <QVariant>
#include <QWidget>
#include <optional>

class QAbstractItemModel;
class QLineEdit;
class QTableView;
class GridProxyModel;

// The program's data grid: a table view over a filtering, multi-column
// sorting proxy, with a search panel that filters as one types, a filter
// cell above every column, a find dialog and cut/copy/paste/delete/select
// all. Columns are addressed by field name (without regard to case); the
// main window's showInGrid/refillGrid set the titles and hidden columns.
class DataGrid : public QWidget {
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;

    // Shows `source` through the grid's proxy; resets filters and sorting.
    void setSourceModel(QAbstractItemModel* source);
    QAbstractItemModel* sourceModel() const;
    QTableView* view() const;
    GridProxyModel* proxy() const;

    // Field names of the source columns, in column order.
    void setFieldNames(const QStringList& names);
    QStringList fieldNames() const;
    int columnOf(const QString& field) const;  // -1 when absent

    // Source row of the current index, -1 when none.
    int currentRow() const;
    void setCurrentRow(int sourceRow);
    QVariant value(int sourceRow, const QString& field) const;
    QVariant currentValue(const QString& field) const;
    int rowCount() const;  // rows shown after filtering

    void setSearchPanelVisible(bool on);
    void setFilterRowVisible(bool on);
    void setFilterText(int column, const QString& text);
    void setSearchText(const QString& text);
    void clearFilters();
    // Sorts by several columns: the first is the main key.
    void sortBy(const QList<QPair<int, Qt::SortOrder>>& keys);
    // Applies the house style: silver odd rows, "B Nazanin" 11 pt, bold titles.
    void applyHouseStyle();

    // Tab and Shift+Tab in this column go to the next or previous row's cell
    // of the same column (a column typed row after row, like the levels).
    void keepTabInColumn(int column);

    void cut();
    void copy();
    void paste();
    void deleteSelection();
    void selectAll();
    void showFindDialog();
    // Moves to the next cell (after the current one) whose text contains
    // `text`; false when there is none.
    bool findNext(const QString& text, bool caseSensitive = false);

    // A value the source model refused while the view was committing it.
    // The message waits until the commit is over (a modal box inside it
    // lets the view delete its own editor); then the cell is current again
    // with the typed text in its editor, ready to be corrected.
    void refuseEdit(int sourceRow, int column, const QString& typed, const QString& reason);
    bool hasRefusal() const { return m_refusal.has_value(); }
    // Shows a waiting refusal now, `more` after its reason; false when there was none.
    bool showRefusal(const QString& more = QString());
    // Hands the open editor's text to the model and closes the editor.
    void commitEditor();

signals:
    void currentRowChanged(int sourceRow);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void rebuildFilterRow();
    void layoutFilterRow();
    void stretchColumns();

    QTableView* m_view = nullptr;
    GridProxyModel* m_proxy = nullptr;
    QWidget* m_searchPanel = nullptr;
    QLineEdit* m_search = nullptr;
    QWidget* m_filterRow = nullptr;
    QList<QLineEdit*> m_filters;
    QStringList m_fields;
    bool m_filterRowVisible = true;
    struct Refusal {
        int row;
        int column;
        QString typed;
        QString reason;
    };
    std::optional<Refusal> m_refusal;
    QSet<int> m_tabColumns;
    void stepInColumn(bool back);
};
