#pragma once
#include <QStringList>

class DataGrid;
class QSqlQueryModel;

// Shows the rows of `query` in `grid`: column i titled titles[i] (words kept
// apart, the field name past the list's end), the fields named in `hidden`
// hidden. showInGrid also clears the filters, shows the search panel and the
// filter row and applies the house style; refillGrid leaves those as they are.
void showInGrid(QSqlQueryModel* query, DataGrid* grid, const QStringList& titles, const QStringList& hidden);
void refillGrid(QSqlQueryModel* query, DataGrid* grid, const QStringList& titles, const QStringList& hidden);
