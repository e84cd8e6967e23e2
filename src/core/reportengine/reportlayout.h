#pragma once
#include "core/reportengine/preparedreport.h"

namespace report {

// Reads field values for one row of the master dataset; the other dataset
// always answers from its first row.
class FieldSource {
public:
    FieldSource(const ReportDataset& dataset, const ReportDataset& dataset1, const ReportContext& ctx)
        : m_dataset(dataset), m_dataset1(dataset1), m_ctx(ctx)
    {
    }
    void setRow(int row) { m_row = row; }
    int row() const { return m_row; }
    // Dataset and field of an expression such as Dataset."Field"; invalid when unknown.
    QVariant field(const QString& datasetName, const QString& fieldName) const;
    const ReportContext& context() const { return m_ctx; }

private:
    const ReportDataset& m_dataset;
    const ReportDataset& m_dataset1;
    const ReportContext& m_ctx;
    int m_row = 0;
};

// The text of a text object with its expressions replaced, formatted by the
// object's settings (trim, leading zeros, value map, Persian digits).
QString resolveText(const ReportObject& o, const FieldSource& src);
// The value of one expression such as Dataset."Field" (brackets optional).
QVariant evaluate(const QString& expression, const FieldSource& src, bool* known = nullptr);

// Arabic yeh and kaf as the Persian letters; the reference data keeps the
// Arabic forms, paper shows the Persian ones.
QString persianLetters(const QString& s);

// 0-9 as Persian digits.
QString persianDigits(const QString& s);

}  // namespace report
