#pragma once
#include "core/common/result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace exchange {

// One worksheet: bold headings in row 1, then one row per entry. A null
// value leaves its cell empty, a number (integer or double) is written as a
// number with the format "#,###,##0", anything else as text.
struct XlsSheet {
    QString name = QStringLiteral("Sheet 1");
    QStringList headings;
    std::vector<QVariantList> rows;
    QString footer = QStringLiteral("Page &P of &N");
    bool rightToLeft = true;
};

// BIFF8 can hold 65,536 rows and 256 columns in a sheet.
inline constexpr int kXlsMaxRows = 65536;
inline constexpr int kXlsMaxColumns = 256;

// The Workbook stream (BIFF8 records) of a one-sheet workbook.
QByteArray buildWorkbookStream(const XlsSheet& sheet);

// A compound file holding one stream of that name; streams shorter than
// 4096 bytes are padded so they never go to the mini stream.
QByteArray buildCompoundFile(const QByteArray& stream, const QString& streamName = QStringLiteral("Workbook"));

// The whole .xls file.
QByteArray buildXls(const XlsSheet& sheet);

// Writes the workbook through a temporary file in the same folder that
// replaces `path` only once it is complete, so a failure leaves the old file
// as it was. A failure carries a Persian message with the system's own
// words.
Result saveXls(const QString& path, const XlsSheet& sheet);

}  // namespace exchange
