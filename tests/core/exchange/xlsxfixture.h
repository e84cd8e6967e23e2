#pragma once
// A tiny .xlsx written by hand (zip + XML), as a spreadsheet program would
// save it, for feeding the workbook reader.
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <minizip/zip.h>
#include <vector>

struct XlsxCell {
    QString ref;    // "B12"
    QString type;   // "", "s", "str", "inlineStr"
    QString value;  // shared-string index or the value itself
};

struct XlsxFixture {
    std::vector<std::pair<QString, std::vector<XlsxCell>>> sheets;  // stored as sheet1.xml, sheet2.xml …
    QStringList sharedStrings;
    int firstSheet = 0;     // which stored sheet the workbook lists first
    QString rawFirstSheet;  // when given, the XML of sheet1.xml as it is

    static QString esc(QString s)
    {
        return s.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;").replace('"', "&quot;");
    }

    QString sheetXml(const std::vector<XlsxCell>& cells) const
    {
        static const QRegularExpression digits("\\d+$");
        QMap<int, QString> rows;
        for (const XlsxCell& c : cells) {
            const int row = digits.match(c.ref).captured(0).toInt();
            QString x = QString("<c r=\"%1\"").arg(c.ref);
            if (!c.type.isEmpty())
                x += QString(" t=\"%1\"").arg(c.type);
            if (c.type == "inlineStr")
                x += QString("><is><t xml:space=\"preserve\">%1</t></is></c>").arg(esc(c.value));
            else
                x += QString("><v>%1</v></c>").arg(esc(c.value));
            rows[row] += x;
        }
        QString xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
        for (auto it = rows.cbegin(); it != rows.cend(); ++it)
            xml += QString("<row r=\"%1\">%2</row>").arg(it.key()).arg(it.value());
        return xml + "</sheetData></worksheet>";
    }

    bool write(const QString& path) const
    {
        QMap<QString, QString> parts;
        parts["[Content_Types].xml"] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
                                       "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";
        QString list, rels;
        for (int k = 0; k < int(sheets.size()); ++k) {
            const int i = (k == 0) ? firstSheet : (k <= firstSheet ? k - 1 : k);
            list += QString("<sheet name=\"%1\" sheetId=\"%2\" r:id=\"rId%2\"/>").arg(esc(sheets[i].first)).arg(i + 1);
            rels += QString("<Relationship Id=\"rId%1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                            "relationships/worksheet\" Target=\"worksheets/sheet%1.xml\"/>")
                        .arg(i + 1);
            parts[QString("xl/worksheets/sheet%1.xml").arg(i + 1)] =
                i == 0 && !rawFirstSheet.isEmpty() ? rawFirstSheet : sheetXml(sheets[i].second);
        }
        parts["xl/workbook.xml"] =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook "
            "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>" +
            list + "</sheets></workbook>";
        parts["xl/_rels/workbook.xml.rels"] =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
            rels + "</Relationships>";
        if (!sharedStrings.isEmpty()) {
            QString sst;
            for (const QString& s : sharedStrings)
                sst += QString("<si><t xml:space=\"preserve\">%1</t></si>").arg(esc(s));
            parts["xl/sharedStrings.xml"] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst "
                                            "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
                                            sst + "</sst>";
        }
        // UTF-8, as the reader opens it (the ANSI code page cannot hold Persian names)
        zipFile z = zipOpen64(path.toUtf8().constData(), APPEND_STATUS_CREATE);
        if (!z)
            return false;
        bool ok = true;
        for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
            const QByteArray data = it.value().toUtf8();
            zip_fileinfo info{};
            ok = ok && zipOpenNewFileInZip64(z, it.key().toUtf8().constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                             Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0) == ZIP_OK;
            ok = ok && zipWriteInFileInZip(z, data.constData(), unsigned(data.size())) == ZIP_OK;
            ok = ok && zipCloseFileInZip(z) == ZIP_OK;
        }
        return zipClose(z, nullptr) == ZIP_OK && ok;
    }
};

// Overwrites bytes of the string cell (LABELSST record) at 0-based `row` and
// `col` of an .xls file: `at` counts from the record's header (2: length,
// 6: column, 10: string index). False when there is no such cell.
inline bool patchXlsStringCell(QByteArray& xls, int row, int col, int at, const QByteArray& bytes)
{
    QByteArray head("\xfd\x00\x0a\x00", 4);
    head += char(row & 0xff), head += char(row >> 8), head += char(col & 0xff), head += char(col >> 8);
    const int i = xls.indexOf(head);
    if (i < 0)
        return false;
    xls.replace(i + at, bytes.size(), bytes);
    return true;
}
