#pragma once
#include <QStringList>

class DataGrid;
class QSqlQueryModel;

// Shows the rows of `QUERY` in `dbtable`: column i titled rptmp[i] (words kept
// apart, the field name past the list's end), the fields named in removelist
// hidden. filldbgridR also clears the filters, shows the search panel and the
// filter row and applies the house style; filldbgridR2 leaves those as they are.
void filldbgridR(QSqlQueryModel* QUERY, DataGrid* dbtable, const QStringList& rptmp, const QStringList& removelist);
void filldbgridR2(QSqlQueryModel* QUERY, DataGrid* dbtable, const QStringList& rptmp, const QStringList& removelist);
