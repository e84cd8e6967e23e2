#pragma once
#include <QCollator>
#include <QSortFilterProxyModel>

// Filters rows by a search text over every column and by a text per column,
// and sorts by several columns at once (each with its own order).
class GridProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit GridProxyModel(QObject* parent = nullptr);

    // Text as searches compare it: Latin digits, Persian letter forms, so what
    // the grid shows (Persian digits and letters) finds what is stored.
    static QString searchKey(const QString& text);
    void setSearchText(const QString& text);
    QString searchText() const { return m_search; }
    void setColumnFilter(int column, const QString& text);
    QString columnFilter(int column) const { return m_filters.value(column); }
    void clearFilters();

    using SortKey = QPair<int, Qt::SortOrder>;
    void setSortKeys(const QList<SortKey>& keys);
    QList<SortKey> sortKeys() const { return m_keys; }
    // Header click: a plain click sorts by that column alone (turning the
    // order round on a second click); with `add` the column joins the keys.
    void toggleSortColumn(int column, bool add);

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    int compareValues(const QVariant& a, const QVariant& b) const;

    QString m_search;
    QHash<int, QString> m_filters;
    QList<SortKey> m_keys;
    QCollator m_collator;
};
