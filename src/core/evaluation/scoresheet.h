#pragma once
#include "core/common/result.h"

#include <QHash>
#include <QSqlQueryModel>
#include <QVector>

namespace evaluation {

// The working table TosifiScore2 as an editable model. Only the level `Val`
// and the description `Tosifi` can change; each change is checked against
// its column and written to the working row at once, so nothing typed waits
// in the widgets. The evaluations themselves change only on saving.
class ScoreSheetModel : public QSqlQueryModel {
    Q_OBJECT
public:
    explicit ScoreSheetModel(QObject* parent = nullptr);

    // Reads every working row, in the order they were copied; with
    // `rowsWanted` false only the columns, for an empty grid.
    Result reload(bool rowsWanted = true);

    int fieldIndex(const QString& name) const;  // -1 when absent
    QVariant value(int row, const QString& field) const;
    // Stores typed text; a failure with a Persian reason when the column
    // cannot hold it or the cell takes no typing (the row keeps its old value).
    Result setText(int row, const QString& field, const QString& text);

    // Changed since the last reload or markSaved().
    bool isModified() const { return m_modified; }
    void markSaved() { m_modified = false; }

    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    // A typed value refused (or a database error), with the reason in
    // Persian; the cell keeps its old value.
    void problem(int row, int column, const QString& typed, const QString& text);
    // A value was stored.
    void stored(int row, const QString& field);

private:
    QVector<qint64> m_rowids;
    QHash<qint64, QVariant> m_changed;  // row * columns + column
    bool m_modified = false;
};

}  // namespace evaluation
