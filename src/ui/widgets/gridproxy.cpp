#include "ui/widgets/gridproxy.h"

#include "core/appcore/display.h"
#include "core/db/schema.h"

#include <QLocale>

GridProxyModel::GridProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent), m_collator(QLocale(QLocale::Persian, QLocale::Iran))
{
    m_collator.setNumericMode(true);
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    setDynamicSortFilter(false);
}

void GridProxyModel::setSearchText(const QString& text)
{
    if (text == m_search)
        return;
    m_search = text;
    invalidateFilter();
}

void GridProxyModel::setColumnFilter(int column, const QString& text)
{
    if (text.isEmpty())
        m_filters.remove(column);
    else
        m_filters.insert(column, text);
    invalidateFilter();
}

void GridProxyModel::clearFilters()
{
    m_search.clear();
    m_filters.clear();
    invalidateFilter();
}

void GridProxyModel::setSortKeys(const QList<SortKey>& keys)
{
    m_keys = keys;
    if (m_keys.isEmpty()) {
        sort(-1);
    } else {
        invalidate();
        // Every key carries its own order; lessThan applies them all.
        sort(0, Qt::AscendingOrder);
    }
    emit headerDataChanged(Qt::Horizontal, 0, qMax(0, columnCount() - 1));
}

void GridProxyModel::toggleSortColumn(int column, bool add)
{
    QList<SortKey> keys = add ? m_keys : QList<SortKey>();
    for (int i = 0; i < m_keys.size(); ++i) {
        if (m_keys[i].first == column) {
            const Qt::SortOrder flipped =
                m_keys[i].second == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
            if (add)
                keys[i].second = flipped;
            else
                keys = {{column, flipped}};
            setSortKeys(keys);
            return;
        }
    }
    keys.append({column, Qt::AscendingOrder});
    setSortKeys(keys);
}

QVariant GridProxyModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    QVariant v = QSortFilterProxyModel::headerData(section, orientation, role);
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return v;
    for (int i = 0; i < m_keys.size(); ++i) {
        if (m_keys[i].first == section) {
            QString mark = m_keys[i].second == Qt::AscendingOrder ? QStringLiteral("▲") : QStringLiteral("▼");
            if (m_keys.size() > 1)
                mark += QString::number(i + 1);
            return v.toString() + QLatin1Char(' ') + mark;
        }
    }
    return v;
}

QString GridProxyModel::searchKey(const QString& text) { return appcore::persianLetters(db::latinDigits(text)); }

bool GridProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QAbstractItemModel* m = sourceModel();
    for (auto it = m_filters.constBegin(); it != m_filters.constEnd(); ++it) {
        const QString cell = searchKey(m->index(sourceRow, it.key(), sourceParent).data(Qt::DisplayRole).toString());
        if (!cell.contains(searchKey(it.value()), Qt::CaseInsensitive))
            return false;
    }
    if (m_search.isEmpty())
        return true;
    const QString wanted = searchKey(m_search);
    for (int c = 0; c < m->columnCount(sourceParent); ++c)
        if (searchKey(m->index(sourceRow, c, sourceParent).data(Qt::DisplayRole).toString())
                .contains(wanted, Qt::CaseInsensitive))
            return true;
    return false;
}

int GridProxyModel::compareValues(const QVariant& a, const QVariant& b) const
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    bool okA = false, okB = false;
    const double na = a.toDouble(&okA), nb = b.toDouble(&okB);
    if (okA && okB && a.typeId() != QMetaType::QString && b.typeId() != QMetaType::QString)
        return na < nb ? -1 : (na > nb ? 1 : 0);
    return m_collator.compare(a.toString(), b.toString());
}

bool GridProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const QAbstractItemModel* m = sourceModel();
    for (const SortKey& k : m_keys) {
        const QVariant a = m->index(left.row(), k.first, left.parent()).data(Qt::DisplayRole);
        const QVariant b = m->index(right.row(), k.first, right.parent()).data(Qt::DisplayRole);
        const int c = compareValues(a, b);
        if (c != 0)
            return k.second == Qt::AscendingOrder ? c < 0 : c > 0;
    }
    return left.row() < right.row();
}
