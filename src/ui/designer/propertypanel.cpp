/*
 * Builds the side panel that edits whatever the design document has in focus: the selected
 * objects, else the current band, else the page. The constructor first creates six group boxes and
 * then wires each control so that a user edit goes through change, changeBand or changePage into
 * the document as a named step. The document's changed and selectionChanged signals call refresh.
 * Refresh shows only the boxes that fit and copies model values back into the controls. m_updating
 * is raised around every write the panel makes to its own controls, so those writes never flow
 * back into the document.
 */
#include "ui/designer/propertypanel.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Combo index i stands for kHAligns[i], so this order must match the items added to the hAlign
// combo. The same pairing holds for kVAligns with vAlign and for kQrLevels with qrLevel.
const report::ReportHAlign kHAligns[] = {report::ReportHAlign::Right, report::ReportHAlign::Center,
                                         report::ReportHAlign::Left, report::ReportHAlign::Justify};
const report::ReportVAlign kVAligns[] = {report::ReportVAlign::Top, report::ReportVAlign::Center,
                                         report::ReportVAlign::Bottom};
const report::QrLevel kQrLevels[] = {report::QrLevel::L, report::QrLevel::M, report::QrLevel::Q, report::QrLevel::H};

// Finds a value's position in one of the tables above for setCurrentIndex. A value missing from
// the table gives 0, the first item, never -1. Example: Center in kVAligns gives 1.
template <typename E, size_t N> int indexOf(const E (&table)[N], E v)
{
    for (size_t i = 0; i < N; ++i)
        if (table[i] == v)
            return int(i);
    return 0;
}

// Latin names inside Persian text: marks keep the quotes around them.
QString latin(const QString& s) { return QStringLiteral("\u200E%1\u200E").arg(s); }

// Persian label of an object kind for the panel title; a kind outside the four cases gives an
// empty string. The QR label ends with a right-to-left mark so the Latin letters before it do not
// change the order of the text that follows.
QString kindName(report::ReportObjectKind k)
{
    switch (k) {
    case report::ReportObjectKind::Text:
        return QStringLiteral("متن");
    case report::ReportObjectKind::Rect:
        return QStringLiteral("مستطیل");
    case report::ReportObjectKind::Picture:
        return QStringLiteral("تصویر");
    case report::ReportObjectKind::QrCode:
        return QStringLiteral("کد QR\u200F");
    }
    return QString();
}

}  // namespace

// The boxes must exist before the connect calls, because connectFrameEdits and connectPageEdits
// read each control's object name, which spin and check set. That name is passed to the document
// as the key for merging steps.
PropertyPanel::PropertyPanel(DesignDocument* doc, QWidget* parent) : QWidget(parent), m_doc(doc)
{
    setObjectName(QStringLiteral("properties"));
    auto* layout = new QVBoxLayout(this);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("propTitle"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_title->setWordWrap(true);
    layout->addWidget(m_title);
    layout->addWidget(buildObjectBox());
    layout->addWidget(buildFontBox());
    layout->addWidget(buildFrameBox());
    layout->addWidget(buildGeometryBox());
    layout->addWidget(buildBandBox());
    layout->addWidget(buildPageBox());
    layout->addStretch();

    connectObjectEdits();
    connectFrameEdits();
    connectBandEdits();
    connectPageEdits();

    // Any document change, including one this panel just made, runs refresh, so the controls
    // mirror the model and not their own last state.
    connect(doc, &DesignDocument::changed, this, &PropertyPanel::refresh);
    connect(doc, &DesignDocument::selectionChanged, this, &PropertyPanel::refresh);
    // Fills the controls once before first display; m_updating keeps these writes from reaching
    // the document.
    refresh();
}

// Name and text apply to every object kind. The picture field, aspect box and QR level are shown
// or hidden per kind in refresh, which is why their labels are kept as members.
QGroupBox* PropertyPanel::buildObjectBox()
{
    m_objectBox = new QGroupBox(QStringLiteral("شیء"), this);
    auto* of = new QFormLayout(m_objectBox);
    m_name = new QLineEdit(m_objectBox);
    m_name->setObjectName(QStringLiteral("objName"));
    m_name->setLayoutDirection(Qt::LeftToRight);
    of->addRow(QStringLiteral("نام:"), m_name);
    m_text = new QPlainTextEdit(m_objectBox);
    m_text->setObjectName(QStringLiteral("objText"));
    m_text->setFixedHeight(72);
    m_textLabel = new QLabel(QStringLiteral("متن یا فیلد:"), m_objectBox);
    m_text->setToolTip(QStringLiteral("متن ثابت، و فیلدها به شکل [Dataset.\"FirstName\"]؛ برای کد QR نشانی وب"));
    of->addRow(m_textLabel, m_text);
    m_field = new QComboBox(m_objectBox);
    m_field->setObjectName(QStringLiteral("objField"));
    // Editable so a field name not in the list from setPictureFields can be typed; each keystroke
    // emits currentTextChanged and so rewrites dataField.
    m_field->setEditable(true);
    m_field->setLayoutDirection(Qt::LeftToRight);
    m_fieldLabel = new QLabel(QStringLiteral("فیلد تصویر:"), m_objectBox);
    of->addRow(m_fieldLabel, m_field);
    m_keepAspect = check("keepAspect", QStringLiteral("نگه داشتن نسبت تصویر"));
    of->addRow(m_keepAspect);
    // The four items follow kQrLevels order L, M, Q, H; changing one without the other maps
    // choices to the wrong level.
    m_qrLevel = combo("qrLevel", {QStringLiteral("کم (L)"), QStringLiteral("متوسط (M)"), QStringLiteral("زیاد (Q)"),
                                  QStringLiteral("بیشترین (H)")});
    m_qrLevelLabel = new QLabel(QStringLiteral("سطح تصحیح خطا:"), m_objectBox);
    of->addRow(m_qrLevelLabel, m_qrLevel);
    return m_objectBox;
}

QGroupBox* PropertyPanel::buildFontBox()
{
    m_fontBox = new QGroupBox(QStringLiteral("قلم و متن"), this);
    auto* ff = new QFormLayout(m_fontBox);
    // Editable so any font name can be typed; the listed items are only suggestions.
    m_family = combo("fontFamily", {QStringLiteral("B Nazanin"), QStringLiteral("B Mitra"), QStringLiteral("B Yekan"),
                                    QStringLiteral("B Titr"), QStringLiteral("Tahoma")});
    m_family->setEditable(true);
    ff->addRow(QStringLiteral("قلم:"), m_family);
    // Range 1 to 72 points in quarter steps with two decimals, e.g. 10.25 pt.
    m_size = spin("fontSize", 1, 72, 0.25, 2, QStringLiteral(" pt"));
    ff->addRow(QStringLiteral("اندازه قلم:"), m_size);
    auto* styles = new QHBoxLayout;
    m_bold = check("fontBold", QStringLiteral("پررنگ"));
    m_italic = check("fontItalic", QStringLiteral("کج"));
    styles->addWidget(m_bold);
    styles->addWidget(m_italic);
    styles->addStretch();
    ff->addRow(styles);
    // Items follow kHAligns order: right, center, left, justify.
    m_hAlign = combo("hAlign", {QStringLiteral("راست"), QStringLiteral("وسط"), QStringLiteral("چپ"),
                                QStringLiteral("هم‌تراز از دو سو")});
    ff->addRow(QStringLiteral("چینش افقی:"), m_hAlign);
    m_vAlign = combo("vAlign", {QStringLiteral("بالا"), QStringLiteral("وسط"), QStringLiteral("پایین")});
    ff->addRow(QStringLiteral("چینش عمودی:"), m_vAlign);
    // Item i means i × 90 degrees; both the rotation handler and refresh rely on this.
    m_rotation = combo("rotation", {QStringLiteral("بدون چرخش"), QStringLiteral("۹۰ درجه"), QStringLiteral("۱۸۰ درجه"),
                                    QStringLiteral("۲۷۰ درجه")});
    ff->addRow(QStringLiteral("چرخش:"), m_rotation);
    m_lineSpacing = spin("lineSpacing", 0, 100, 1, 1, QStringLiteral(" px"));
    ff->addRow(QStringLiteral("فاصله سطرها:"), m_lineSpacing);
    m_wordWrap = check("wordWrap", QStringLiteral("شکستن سطرهای بلند"));
    ff->addRow(m_wordWrap);
    m_canGrow = check("canGrow", QStringLiteral("بلند شدن به اندازه متن"));
    ff->addRow(m_canGrow);
    m_stretch = check("stretch", QStringLiteral("هم‌بلندی با بلندترین خانه ردیف"));
    ff->addRow(m_stretch);
    m_trim = check("trimText", QStringLiteral("حذف فاصله‌های آغاز و پایان مقدار"));
    ff->addRow(m_trim);
    return m_fontBox;
}

QGroupBox* PropertyPanel::buildFrameBox()
{
    m_frameBox = new QGroupBox(QStringLiteral("قاب و زمینه"), this);
    auto* fr = new QFormLayout(m_frameBox);
    // Top and bottom share the first grid row, right and left the second. connectFrameEdits pairs
    // each box with its frame member by pointer, so this placement can change freely.
    auto* sides = new QGridLayout;
    m_frameTop = check("frameTop", QStringLiteral("بالا"));
    m_frameRight = check("frameRight", QStringLiteral("راست"));
    m_frameLeft = check("frameLeft", QStringLiteral("چپ"));
    m_frameBottom = check("frameBottom", QStringLiteral("پایین"));
    sides->addWidget(m_frameTop, 0, 0);
    sides->addWidget(m_frameBottom, 0, 1);
    sides->addWidget(m_frameRight, 1, 0);
    sides->addWidget(m_frameLeft, 1, 1);
    fr->addRow(QStringLiteral("لبه‌های قاب:"), sides);
    m_frameColor = colorButton("frameColor");
    fr->addRow(QStringLiteral("رنگ قاب:"), m_frameColor);
    m_frameWidth = spin("frameWidth", 0, 20, 0.5, 1, QStringLiteral(" px"));
    fr->addRow(QStringLiteral("پهنای قاب:"), m_frameWidth);
    auto* fill = new QHBoxLayout;
    m_fillOn = check("fillOn", QStringLiteral("رنگ زمینه"));
    m_fillColor = colorButton("fillColor");
    fill->addWidget(m_fillOn);
    // Stretch factor 1 gives the colour button the row's spare width.
    fill->addWidget(m_fillColor, 1);
    fr->addRow(fill);
    return m_frameBox;
}

QGroupBox* PropertyPanel::buildGeometryBox()
{
    m_geometryBox = new QGroupBox(QStringLiteral("جا و اندازه (میلی‌متر)"), this);
    auto* gf = new QFormLayout(m_geometryBox);
    m_x = spin("posX", -1000, 1000, 0.1, 2, QString());
    m_y = spin("posY", -1000, 1000, 0.1, 2, QString());
    // Width and height start at 0.1 mm, so this box cannot give an object zero size.
    m_w = spin("sizeW", 0.1, 1000, 0.1, 2, QString());
    m_h = spin("sizeH", 0.1, 1000, 0.1, 2, QString());
    gf->addRow(QStringLiteral("فاصله از چپ نوار:"), m_x);
    gf->addRow(QStringLiteral("فاصله از بالای نوار:"), m_y);
    gf->addRow(QStringLiteral("پهنا:"), m_w);
    gf->addRow(QStringLiteral("بلندی:"), m_h);
    return m_geometryBox;
}

QGroupBox* PropertyPanel::buildBandBox()
{
    m_bandBox = new QGroupBox(QStringLiteral("نوار"), this);
    auto* bf = new QFormLayout(m_bandBox);
    m_bandKind = new QLabel(m_bandBox);
    m_bandKind->setObjectName(QStringLiteral("bandKind"));
    bf->addRow(QStringLiteral("گونه:"), m_bandKind);
    // Band height runs 0 to 1000 mm in half-millimetre steps.
    m_bandHeight = spin("bandHeight", 0, 1000, 0.5, 2, QStringLiteral(" mm"));
    bf->addRow(QStringLiteral("بلندی:"), m_bandHeight);
    m_bandCondition = new QLineEdit(m_bandBox);
    m_bandCondition->setObjectName(QStringLiteral("bandCondition"));
    m_bandCondition->setLayoutDirection(Qt::LeftToRight);
    m_bandConditionLabel = new QLabel(QStringLiteral("گروه‌بندی بر پایه:"), m_bandBox);
    bf->addRow(m_bandConditionLabel, m_bandCondition);
    m_bandNewPage = check("bandNewPage", QStringLiteral("هر گروه در صفحه‌ای تازه"));
    bf->addRow(m_bandNewPage);
    m_bandKeepTogether = check("bandKeepTogether", QStringLiteral("گروه در یک صفحه بماند"));
    bf->addRow(m_bandKeepTogether);
    return m_bandBox;
}

QGroupBox* PropertyPanel::buildPageBox()
{
    m_pageBox = new QGroupBox(QStringLiteral("صفحه"), this);
    auto* pf = new QFormLayout(m_pageBox);
    // Paper sides are held to 10 to 2000 mm; margins below run 0 to 500 mm.
    m_pageWidth = spin("pageWidth", 10, 2000, 1, 1, QStringLiteral(" mm"));
    m_pageHeight = spin("pageHeight", 10, 2000, 1, 1, QStringLiteral(" mm"));
    m_landscape = check("landscape", QStringLiteral("افقی"));
    m_marginRight = spin("marginRight", 0, 500, 0.5, 1, QStringLiteral(" mm"));
    m_marginLeft = spin("marginLeft", 0, 500, 0.5, 1, QStringLiteral(" mm"));
    m_marginTop = spin("marginTop", 0, 500, 0.5, 1, QStringLiteral(" mm"));
    m_marginBottom = spin("marginBottom", 0, 500, 0.5, 1, QStringLiteral(" mm"));
    pf->addRow(QStringLiteral("پهنای کاغذ:"), m_pageWidth);
    pf->addRow(QStringLiteral("بلندی کاغذ:"), m_pageHeight);
    pf->addRow(m_landscape);
    pf->addRow(QStringLiteral("حاشیه راست:"), m_marginRight);
    pf->addRow(QStringLiteral("حاشیه چپ:"), m_marginLeft);
    pf->addRow(QStringLiteral("حاشیه بالا:"), m_marginTop);
    pf->addRow(QStringLiteral("حاشیه پایین:"), m_marginBottom);
    return m_pageBox;
}

// Each handler hands a small setter and its control's object name to change. The document runs the
// setter once for each selected object.
void PropertyPanel::connectObjectEdits()
{
    // textEdited fires only on user typing, so refresh's setText cannot start a rename;
    // surrounding spaces are trimmed off the stored name.
    connect(m_name, &QLineEdit::textEdited, this,
            [this](const QString& s) { change("objName", [s](report::ReportObject& o) { o.name = s.trimmed(); }); });
    // QPlainTextEdit offers only textChanged, which also fires on setPlainText; the m_updating
    // check in change stops those programmatic changes from being written back.
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        const QString s = m_text->toPlainText();
        change("objText", [s](report::ReportObject& o) { o.text = s; });
    });
    connect(m_field, &QComboBox::currentTextChanged, this, [this](const QString& s) {
        change("objField", [s](report::ReportObject& o) { o.dataField = s.trimmed(); });
    });
    connect(m_keepAspect, &QCheckBox::toggled, this,
            [this](bool on) { change("keepAspect", [on](report::ReportObject& o) { o.keepAspect = on; }); });
    // currentIndexChanged gives -1 when a combo is emptied; the guard keeps that from indexing
    // before the start of kQrLevels. The same guard repeats for the alignment and rotation combos.
    connect(m_qrLevel, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) {
        if (i >= 0)
            change("qrLevel", [i](report::ReportObject& o) { o.qrLevel = kQrLevels[i]; });
    });
    // Blank or whitespace-only text, as while the user clears the box to type a new name, is
    // ignored so no object gets an empty family.
    connect(m_family, &QComboBox::currentTextChanged, this, [this](const QString& s) {
        if (!s.trimmed().isEmpty())
            change("fontFamily", [s](report::ReportObject& o) { o.font.family = s.trimmed(); });
    });
    connect(m_size, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            [this](double v) { change("fontSize", [v](report::ReportObject& o) { o.font.size = v; }); });
    connect(m_bold, &QCheckBox::toggled, this,
            [this](bool on) { change("fontBold", [on](report::ReportObject& o) { o.font.bold = on; }); });
    connect(m_italic, &QCheckBox::toggled, this,
            [this](bool on) { change("fontItalic", [on](report::ReportObject& o) { o.font.italic = on; }); });
    connect(m_hAlign, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) {
        if (i >= 0)
            change("hAlign", [i](report::ReportObject& o) { o.hAlign = kHAligns[i]; });
    });
    connect(m_vAlign, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) {
        if (i >= 0)
            change("vAlign", [i](report::ReportObject& o) { o.vAlign = kVAligns[i]; });
    });
    connect(m_rotation, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) {
        // Index 3 gives 270 degrees; refresh maps back with rotation / 90 modulo 4.
        if (i >= 0)
            change("rotation", [i](report::ReportObject& o) { o.rotation = i * 90; });
    });
    connect(m_lineSpacing, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            [this](double v) { change("lineSpacing", [v](report::ReportObject& o) { o.lineSpacing = v; }); });
    connect(m_wordWrap, &QCheckBox::toggled, this,
            [this](bool on) { change("wordWrap", [on](report::ReportObject& o) { o.wordWrap = on; }); });
    connect(m_canGrow, &QCheckBox::toggled, this,
            [this](bool on) { change("canGrow", [on](report::ReportObject& o) { o.canGrow = on; }); });
    connect(m_stretch, &QCheckBox::toggled, this,
            [this](bool on) { change("stretch", [on](report::ReportObject& o) { o.stretch = on; }); });
    connect(m_trim, &QCheckBox::toggled, this,
            [this](bool on) { change("trimText", [on](report::ReportObject& o) { o.trim = on; }); });
}

// A pointer-to-member table lets one loop wire all four side boxes; each lambda captures its
// member pointer and writes o.frame.*side.
void PropertyPanel::connectFrameEdits()
{
    const std::pair<QCheckBox*, bool report::ReportFrame::*> sideBoxes[] = {
        {m_frameRight, &report::ReportFrame::right},
        {m_frameLeft, &report::ReportFrame::left},
        {m_frameTop, &report::ReportFrame::top},
        {m_frameBottom, &report::ReportFrame::bottom}};
    for (const auto& sb : sideBoxes) {
        // The name is copied into a QByteArray captured by value, so constData stays valid
        // whenever the lambda runs long after this loop ends.
        const QByteArray name = sb.first->objectName().toLatin1();
        auto side = sb.second;
        connect(sb.first, &QCheckBox::toggled, this, [this, name, side](bool on) {
            change(name.constData(), [side, on](report::ReportObject& o) { o.frame.*side = on; });
        });
    }
    // The dialog starts from the first selected object's frame colour, or black with no selection.
    // A cancelled dialog returns an invalid colour and nothing changes.
    connect(m_frameColor, &QPushButton::clicked, this, [this] {
        const report::ReportObject* o = m_doc->object(m_doc->selection().value(0));
        const QColor c = QColorDialog::getColor(o ? o->frame.color : Qt::black, this, QStringLiteral("رنگ قاب"));
        if (c.isValid())
            change("frameColor", [c](report::ReportObject& o) { o.frame.color = c; });
    });
    connect(m_frameWidth, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            [this](double v) { change("frameWidth", [v](report::ReportObject& o) { o.frame.width = v; }); });
    // Ticking gives a light grey fill of 240,240,240; unticking stores an invalid QColor, which
    // refresh and showColor read as no fill.
    connect(m_fillOn, &QCheckBox::toggled, this, [this](bool on) {
        change("fillOn", [on](report::ReportObject& o) { o.fill = on ? QColor(240, 240, 240) : QColor(); });
    });
    // Starts from the first selected object's fill, or white when it has none.
    connect(m_fillColor, &QPushButton::clicked, this, [this] {
        const report::ReportObject* o = m_doc->object(m_doc->selection().value(0));
        const QColor c =
            QColorDialog::getColor(o && o->fill.isValid() ? o->fill : Qt::white, this, QStringLiteral("رنگ زمینه"));
        if (c.isValid())
            change("fillColor", [c](report::ReportObject& o) { o.fill = c; });
    });
    // The geometry spins sit in the geometry box but are wired here. moveLeft and moveTop shift
    // the rect and keep its size; setWidth and setHeight keep the left and top edges.
    connect(m_x, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            [this](double v) { change("posX", [v](report::ReportObject& o) { o.rect.moveLeft(v); }); });
    connect(m_y, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            [this](double v) { change("posY", [v](report::ReportObject& o) { o.rect.moveTop(v); }); });
    connect(m_w, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            [this](double v) { change("sizeW", [v](report::ReportObject& o) { o.rect.setWidth(v); }); });
    connect(m_h, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            [this](double v) { change("sizeH", [v](report::ReportObject& o) { o.rect.setHeight(v); }); });
}

// All four write to the document's current band; changeBand drops them when there is none.
void PropertyPanel::connectBandEdits()
{
    connect(m_bandHeight, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            [this](double v) { changeBand("bandHeight", [v](report::ReportBand& b) { b.height = v; }); });
    connect(m_bandCondition, &QLineEdit::textEdited, this, [this](const QString& s) {
        changeBand("bandCondition", [s](report::ReportBand& b) { b.condition = s.trimmed(); });
    });
    connect(m_bandNewPage, &QCheckBox::toggled, this,
            [this](bool on) { changeBand("bandNewPage", [on](report::ReportBand& b) { b.startNewPage = on; }); });
    connect(m_bandKeepTogether, &QCheckBox::toggled, this,
            [this](bool on) { changeBand("bandKeepTogether", [on](report::ReportBand& b) { b.keepTogether = on; }); });
}

void PropertyPanel::connectPageEdits()
{
    connect(m_pageWidth, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            [this](double v) { changePage("pageWidth", [v](report::ReportPage& p) { p.width = v; }); });
    connect(m_pageHeight, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            [this](double v) { changePage("pageHeight", [v](report::ReportPage& p) { p.height = v; }); });
    connect(m_landscape, &QCheckBox::toggled, this,
            [this](bool on) { changePage("landscape", [on](report::ReportPage& p) { p.landscape = on; }); });
    // The same member-pointer loop as the frame sides: each margin spin writes p.*member under its
    // own object name.
    const std::pair<QDoubleSpinBox*, double report::ReportPage::*> margins[] = {
        {m_marginRight, &report::ReportPage::rightMargin},
        {m_marginLeft, &report::ReportPage::leftMargin},
        {m_marginTop, &report::ReportPage::topMargin},
        {m_marginBottom, &report::ReportPage::bottomMargin}};
    for (const auto& m : margins) {
        const QByteArray name = m.first->objectName().toLatin1();
        auto member = m.second;
        connect(m.first, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this, name, member](double v) {
            changePage(name.constData(), [member, v](report::ReportPage& p) { p.*member = v; });
        });
    }
}

// The spin box is a child of the panel. Its object name also serves as the merge key, and
// left-to-right direction keeps the number before its suffix inside the right-to-left panel.
QDoubleSpinBox* PropertyPanel::spin(const char* name, double min, double max, double step, int decimals,
                                    const QString& suffix)
{
    auto* s = new QDoubleSpinBox(this);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(min, max);
    s->setSingleStep(step);
    s->setDecimals(decimals);
    s->setSuffix(suffix);
    s->setLayoutDirection(Qt::LeftToRight);
    return s;
}

QCheckBox* PropertyPanel::check(const char* name, const QString& text)
{
    auto* c = new QCheckBox(text, this);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

QComboBox* PropertyPanel::combo(const char* name, const QStringList& items)
{
    auto* c = new QComboBox(this);
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    return c;
}

// Starts blank; showColor gives it a swatch and a label during refresh.
QPushButton* PropertyPanel::colorButton(const char* name)
{
    auto* b = new QPushButton(this);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// Draws a 28×14 swatch with a dark grey border. The rect is shrunk by one pixel so the right and
// bottom edges fall inside the pixmap. An invalid colour shows a white swatch and a Persian "no
// colour" label instead of the colour's #rrggbb name.
void PropertyPanel::showColor(QPushButton* b, const QColor& c)
{
    QPixmap swatch(28, 14);
    swatch.fill(c.isValid() ? c : QColor(Qt::white));
    QPainter p(&swatch);
    p.setPen(Qt::darkGray);
    p.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    p.end();
    b->setIcon(QIcon(swatch));
    b->setText(c.isValid() ? c.name() : QStringLiteral("بی‌رنگ"));
}

// Replaces the picture-field suggestions but keeps the typed text. m_updating is raised because
// clear and addItems emit currentTextChanged, which would otherwise write a blank or different
// field into the selected objects.
void PropertyPanel::setPictureFields(const QStringList& fields)
{
    m_updating = true;
    const QString current = m_field->currentText();
    m_field->clear();
    m_field->addItems(fields);
    m_field->setCurrentText(current);
    m_updating = false;
}

// Edits are dropped while the panel writes its own controls and when nothing is selected. The
// control name goes to the document with the step label, so a run of edits from one control, such
// as spin-box ticks, joins into one undo step.
void PropertyPanel::change(const char* control, const std::function<void(report::ReportObject&)>& f)
{
    if (m_updating || m_doc->selection().isEmpty())
        return;
    m_doc->changeSelection(QStringLiteral("ویژگی"), f, QLatin1String(control));
}

// Dropped when there is no current band, so band controls never edit a band that does not exist.
void PropertyPanel::changeBand(const char* control, const std::function<void(report::ReportBand&)>& f)
{
    if (m_updating || !m_doc->band(m_doc->currentBand()))
        return;
    m_doc->changeBand(m_doc->currentBand(), QStringLiteral("ویژگی نوار"), f, QLatin1String(control));
}

// The page is always there, so only the m_updating guard applies.
void PropertyPanel::changePage(const char* control, const std::function<void(report::ReportPage&)>& f)
{
    if (m_updating)
        return;
    m_doc->changePage(QStringLiteral("تنظیم صفحه"), f, QLatin1String(control));
}

void PropertyPanel::refresh()
{
    m_updating = true;
    const QVector<ObjectRef>& sel = m_doc->selection();
    // o is the first selected object; a null o means the band or page view is shown instead.
    const report::ReportObject* o = m_doc->object(sel.value(0));
    const report::ReportBand* band = m_doc->band(m_doc->currentBand());

    // The font box appears if at least one selected object is text. A rectangle and a text
    // selected together still show it.
    bool anyText = false;
    for (const ObjectRef& r : sel)
        anyText = anyText || m_doc->object(r)->kind == report::ReportObjectKind::Text;

    // Exactly one view is shown. Objects come first, with the font box only for text. The band box
    // appears when nothing is selected but a band is current, and the page box otherwise.
    m_objectBox->setVisible(o);
    m_fontBox->setVisible(o && anyText);
    m_frameBox->setVisible(o);
    m_geometryBox->setVisible(o);
    m_bandBox->setVisible(!o && band);
    m_pageBox->setVisible(!o && !band);

    if (o) {
        // One object gives its kind and its name wrapped in left-to-right marks inside the quotes.
        // Three objects give the count 3 in Persian digits plus "objects selected".
        m_title->setText(sel.size() == 1
                             ? QStringLiteral("%1 «%2»").arg(kindName(o->kind), latin(o->name))
                             : QStringLiteral("%1 شیء برگزیده").arg(QLocale(QLocale::Persian).toString(sel.size())));
        // With several objects selected, name and text show the first one's values but are
        // disabled, so only a single object can be renamed or retyped here.
        const bool single = sel.size() == 1;
        if (m_name->text() != o->name)
            m_name->setText(o->name);
        m_name->setEnabled(single);
        const bool textual = o->kind == report::ReportObjectKind::Text || o->kind == report::ReportObjectKind::QrCode;
        m_text->setVisible(textual);
        m_textLabel->setVisible(textual);
        // Compared first, so a refresh caused by the user's own typing does not reset the text and
        // move the cursor.
        if (m_text->toPlainText() != o->text)
            m_text->setPlainText(o->text);
        m_text->setEnabled(single);
        const bool picture = o->kind == report::ReportObjectKind::Picture;
        m_field->setVisible(picture);
        m_fieldLabel->setVisible(picture);
        m_keepAspect->setVisible(picture);
        if (m_field->currentText() != o->dataField)
            m_field->setCurrentText(o->dataField);
        m_keepAspect->setChecked(o->keepAspect);
        const bool qr = o->kind == report::ReportObjectKind::QrCode;
        m_qrLevel->setVisible(qr);
        m_qrLevelLabel->setVisible(qr);
        m_qrLevel->setCurrentIndex(indexOf(kQrLevels, o->qrLevel));

        // Font controls read from the first text object in the selection, falling back to o. In a
        // mixed selection this may differ from o.
        const report::ReportObject* t = o;
        for (const ObjectRef& r : sel)
            if (m_doc->object(r)->kind == report::ReportObjectKind::Text) {
                t = m_doc->object(r);
                break;
            }
        if (m_family->currentText() != t->font.family)
            m_family->setCurrentText(t->font.family);
        m_size->setValue(t->font.size);
        m_bold->setChecked(t->font.bold);
        m_italic->setChecked(t->font.italic);
        m_hAlign->setCurrentIndex(indexOf(kHAligns, t->hAlign));
        m_vAlign->setCurrentIndex(indexOf(kVAligns, t->vAlign));
        // e.g. rotation 180 gives index 2, and 450 gives 1.
        m_rotation->setCurrentIndex((t->rotation / 90) % 4);
        m_lineSpacing->setValue(t->lineSpacing);
        m_wordWrap->setChecked(t->wordWrap);
        m_canGrow->setChecked(t->canGrow);
        m_stretch->setChecked(t->stretch);
        m_trim->setChecked(t->trim);

        m_frameRight->setChecked(o->frame.right);
        m_frameLeft->setChecked(o->frame.left);
        m_frameTop->setChecked(o->frame.top);
        m_frameBottom->setChecked(o->frame.bottom);
        showColor(m_frameColor, o->frame.color);
        m_frameWidth->setValue(o->frame.width);
        // The fill box is ticked exactly when the fill is a valid colour, and the fill colour
        // button is only enabled then.
        m_fillOn->setChecked(o->fill.isValid());
        m_fillColor->setEnabled(o->fill.isValid());
        showColor(m_fillColor, o->fill);

        m_x->setValue(o->rect.x());
        m_y->setValue(o->rect.y());
        m_w->setValue(o->rect.width());
        m_h->setValue(o->rect.height());
    } else if (band) {
        m_title->setText(QStringLiteral("نوار %1").arg(bandKindName(band->kind)));
        m_bandKind->setText(bandKindName(band->kind));
        m_bandHeight->setValue(band->height);
        // Condition, new page and keep-together only apply to group header bands and are hidden
        // for other kinds, though their values are still loaded.
        const bool group = band->kind == report::ReportBandKind::GroupHeader;
        m_bandCondition->setVisible(group);
        m_bandConditionLabel->setVisible(group);
        m_bandNewPage->setVisible(group);
        m_bandKeepTogether->setVisible(group);
        if (m_bandCondition->text() != band->condition)
            m_bandCondition->setText(band->condition);
        m_bandNewPage->setChecked(band->startNewPage);
        m_bandKeepTogether->setChecked(band->keepTogether);
    } else {
        // Page view: reached only with no selected object and no current band.
        const report::ReportPage& p = m_doc->report().page;
        m_title->setText(QStringLiteral("صفحه"));
        m_pageWidth->setValue(p.width);
        m_pageHeight->setValue(p.height);
        m_landscape->setChecked(p.landscape);
        m_marginRight->setValue(p.rightMargin);
        m_marginLeft->setValue(p.leftMargin);
        m_marginTop->setValue(p.topMargin);
        m_marginBottom->setValue(p.bottomMargin);
    }
    // Lowered only after all writes, so every signal fired above reached the change methods while
    // m_updating was set.
    m_updating = false;
}
