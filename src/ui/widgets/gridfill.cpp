#include "ui/widgets/gridfill.h"

#include "ui/widgets/datagrid.h"

#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <utility>

namespace {

// Column titles as a heading reads them: words apart ("کدپایه" → "کد پایه")
// and "دانش‌آموز" with its half space.
QString shownTitle(QString t)
{
    static const std::pair<const char*, const char*> glued[] = {
        {"کددانش", "کد دانش"}, {"کدپایه", "کد پایه"}, {"کددرس", "کد درس"}, {"کدکلاس", "کد کلاس"}};
    for (const auto& [from, to] : glued)
        t.replace(QString::fromUtf8(from), QString::fromUtf8(to));
    t.replace(QStringLiteral("دانش آموز"), QStringLiteral("دانش‌آموز"));
    return t;
}

// Model, titles and field names; returns the field names.
QStringList setModel(QSqlQueryModel* model, DataGrid* grid, const QStringList& titles)
{
    const QSqlRecord rec = model->record();
    QStringList fields;
    for (int i = 0; i < rec.count(); ++i) {
        fields << rec.fieldName(i);
        const QString t = i < titles.size() ? titles.at(i) : rec.fieldName(i);
        model->setHeaderData(i, Qt::Horizontal, shownTitle(t));
    }
    grid->setSourceModel(model);
    grid->setFieldNames(fields);
    return fields;
}

void hideFields(DataGrid* grid, const QStringList& fields, const QStringList& hidden)
{
    for (int i = 0; i < fields.size(); ++i)
        grid->view()->setColumnHidden(i, hidden.contains(fields.at(i), Qt::CaseInsensitive));
}

}  // namespace

void showInGrid(QSqlQueryModel* query, DataGrid* grid, const QStringList& titles, const QStringList& hidden)
{
    grid->clearFilters();
    grid->view()->setUpdatesEnabled(false);
    const QStringList fields = setModel(query, grid, titles);
    grid->setSearchPanelVisible(true);
    grid->setFilterRowVisible(true);
    hideFields(grid, fields, hidden);
    grid->applyHouseStyle();
    grid->view()->setUpdatesEnabled(true);
}

void refillGrid(QSqlQueryModel* query, DataGrid* grid, const QStringList& titles, const QStringList& hidden)
{
    hideFields(grid, setModel(query, grid, titles), hidden);
}
