#pragma once
#include "core/common/result.h"

#include <QByteArray>
#include <QColor>
#include <QJsonObject>
#include <QPair>
#include <QRectF>
#include <QString>
#include <QVector>

namespace report {

// A report template: page set-up, bands and the objects on them. Every type
// here is a plain value, so an editor can copy a whole template for undo and
// compare two of them.
//
// Units: positions and sizes in millimetres from the top-left corner of the
// band (of the page, once prepared); font sizes in points; line spacing,
// inner gaps, frame widths and QR modules in pixels of 1/96 inch.

enum class ReportObjectKind { Text, Rect, Picture, QrCode };
enum class ReportHAlign { Left, Right, Center, Justify };
enum class ReportVAlign { Top, Center, Bottom };
enum class QrLevel { L, M, Q, H };

struct ReportFont {
    QString family = QStringLiteral("B Nazanin");
    double size = 10;  // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

struct ReportFrame {
    bool left = false, top = false, right = false, bottom = false;
    QColor color = QColor(0, 0, 0);
    double width = 1;  // px

    bool any() const { return left || top || right || bottom; }
    void setAll(bool on) { left = top = right = bottom = on; }
};

struct ReportObject {
    ReportObjectKind kind = ReportObjectKind::Text;
    QString name;
    QRectF rect;  // mm

    // Text, also the text a QR code encodes. Fixed text mixed with
    // expressions in brackets: [Dataset."Field"], [Dataset1."Field"],
    // [ShamsiDate()].
    QString text;
    ReportFont font;
    QColor textColor = QColor(0, 0, 0);
    ReportHAlign hAlign = ReportHAlign::Right;
    ReportVAlign vAlign = ReportVAlign::Top;
    bool rightToLeft = true;
    bool wordWrap = true;
    bool trim = false;                          // field values lose leading and trailing blanks
    bool persianDigits = true;                  // 0-9 print as Persian digits
    double lineSpacing = 2;                     // px added between lines
    double gapX = 2, gapY = 1;                  // px between the frame and the text
    int rotation = 0;                           // 0, 90, 180 or 270 degrees, counter-clockwise
    int padDigits = 0;                          // a number value gets leading zeros up to this many digits
    QVector<QPair<QString, QString>> valueMap;  // a field value printed as another text
    bool canGrow = false;                       // grows downwards to hold its text
    bool stretch = false;                       // takes the full height of its band (the tallest cell of the row)

    ReportFrame frame;
    QColor fill;  // invalid: not filled

    // Picture: the blob field it shows, e.g. Dataset."studentphoto".
    QString dataField;
    bool keepAspect = true;
    bool center = true;

    // QR code.
    QrLevel qrLevel = QrLevel::Q;
    double moduleSize = 4;  // px; a symbol larger than the object is shrunk to fit it
    bool quietZone = false;

    // On a prepared page only: the picture's bytes as stored.
    QByteArray imageData;

    QJsonObject toJson() const;
    static Result fromJson(const QJsonObject& o, ReportObject* out);
};

// GroupContinued: printed at the top of every page a group continues on,
// to say whose rows these are.
enum class ReportBandKind {
    ReportTitle,
    PageHeader,
    GroupHeader,
    GroupContinued,
    MasterData,
    GroupFooter,
    ReportSummary,
    PageFooter
};

struct ReportBand {
    ReportBandKind kind = ReportBandKind::MasterData;
    QString name;
    double height = 10;  // mm, at least; cells that grow make it taller
    // Group header: an expression whose change between rows starts a group.
    QString condition;
    // Master data: the dataset whose rows it prints, one band per row.
    QString dataset = QStringLiteral("Dataset");
    bool startNewPage = false;      // group header: every group after the first starts a page
    bool keepTogether = false;      // group header: the group moves to a fresh page when that keeps it whole
    bool reprintOnNewPage = false;  // group header: repeated at the top of continuation pages
    QString outline;                // group header: text of the group's entry in the preview outline

    QVector<ReportObject> objects;

    QJsonObject toJson() const;
    static Result fromJson(const QJsonObject& o, ReportBand* out);
};

struct ReportPage {
    double width = 210, height = 297;  // paper, portrait, mm
    bool landscape = false;
    double leftMargin = 10, topMargin = 10, rightMargin = 10, bottomMargin = 10;
    QString printer = QStringLiteral("پيش فرض");  // the system's default printer

    QSizeF paperSize() const { return landscape ? QSizeF(height, width) : QSizeF(width, height); }
    double bandWidth() const { return paperSize().width() - leftMargin - rightMargin; }
};

struct ReportTemplate {
    QString name;
    ReportPage page;
    QVector<ReportBand> bands;

    ReportBand* findBand(ReportBandKind kind);
    const ReportBand* findBand(ReportBandKind kind) const;
    ReportObject* findObject(const QString& objectName);
    const ReportObject* findObject(const QString& objectName) const;

    QJsonObject toJson() const;
    static Result fromJson(const QJsonObject& o, ReportTemplate* out);
    QByteArray toJsonBytes() const;
    // Fails with a Persian message for anything that is not a template.
    static Result fromJsonBytes(const QByteArray& bytes, ReportTemplate* out);
};

bool operator==(const ReportObject& a, const ReportObject& b);
bool operator==(const ReportBand& a, const ReportBand& b);
bool operator==(const ReportTemplate& a, const ReportTemplate& b);
inline bool operator!=(const ReportTemplate& a, const ReportTemplate& b) { return !(a == b); }

// Template files as a school keeps them; *out is left alone on failure.
Result saveTemplateFile(const ReportTemplate& t, const QString& path);
Result loadTemplateFile(const QString& path, ReportTemplate* out);

}  // namespace report
