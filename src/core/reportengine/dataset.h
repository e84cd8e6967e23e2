#pragma once
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace report {

// A named table of rows that a report template reads fields from by name
// ("Dataset", "Dataset1"). Field names are matched without regard to case.
class ReportDataset {
public:
    QString name;
    QStringList fields;
    QVector<QVector<QVariant>> rows;

    int rowCount() const { return rows.size(); }
    int fieldIndex(const QString& field) const
    {
        for (int i = 0; i < fields.size(); ++i)
            if (fields.at(i).compare(field, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    QVariant value(int row, const QString& field) const
    {
        const int c = fieldIndex(field);
        if (row < 0 || row >= rows.size() || c < 0)
            return QVariant();
        return rows.at(row).value(c);
    }
};

}  // namespace report
