#include "core/reportengine/reporttemplate.h"

#include "core/common/savefile.h"
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace report {

namespace {

const char* const kFormat = "report-template";

template <typename E> struct EnumName {
    E value;
    const char* name;
};

const EnumName<ReportObjectKind> kKinds[] = {{ReportObjectKind::Text, "text"},
                                             {ReportObjectKind::Rect, "rect"},
                                             {ReportObjectKind::Picture, "picture"},
                                             {ReportObjectKind::QrCode, "qr"}};
const EnumName<ReportHAlign> kHAligns[] = {{ReportHAlign::Left, "left"},
                                           {ReportHAlign::Right, "right"},
                                           {ReportHAlign::Center, "center"},
                                           {ReportHAlign::Justify, "justify"}};
const EnumName<ReportVAlign> kVAligns[] = {
    {ReportVAlign::Top, "top"}, {ReportVAlign::Center, "center"}, {ReportVAlign::Bottom, "bottom"}};
const EnumName<QrLevel> kQrLevels[] = {{QrLevel::L, "L"}, {QrLevel::M, "M"}, {QrLevel::Q, "Q"}, {QrLevel::H, "H"}};
const EnumName<ReportBandKind> kBandKinds[] = {
    {ReportBandKind::ReportTitle, "reportTitle"},     {ReportBandKind::PageHeader, "pageHeader"},
    {ReportBandKind::GroupHeader, "groupHeader"},     {ReportBandKind::GroupContinued, "groupContinued"},
    {ReportBandKind::MasterData, "masterData"},       {ReportBandKind::GroupFooter, "groupFooter"},
    {ReportBandKind::ReportSummary, "reportSummary"}, {ReportBandKind::PageFooter, "pageFooter"}};

template <typename E, size_t N> QString enumName(const EnumName<E> (&table)[N], E v)
{
    for (const auto& e : table)
        if (e.value == v)
            return QString::fromLatin1(e.name);
    return QString();
}

// Reads the values of one JSON object, remembering the first problem.
class Reader {
public:
    Reader(const QJsonObject& o, const QString& where) : m_o(o), m_where(where) {}

    void number(const char* key, double* v)
    {
        read(key, v, &QJsonValue::isDouble, [](const QJsonValue& j) { return j.toDouble(); });
    }
    void integer(const char* key, int* v)
    {
        double d = *v;
        number(key, &d);
        if (d != static_cast<int>(d))
            fail(key);
        *v = static_cast<int>(d);
    }
    void boolean(const char* key, bool* v)
    {
        read(key, v, &QJsonValue::isBool, [](const QJsonValue& j) { return j.toBool(); });
    }
    void string(const char* key, QString* v)
    {
        read(key, v, &QJsonValue::isString, [](const QJsonValue& j) { return j.toString(); });
    }
    void color(const char* key, QColor* v)
    {
        QString s;
        string(key, &s);
        if (s.isEmpty())
            return;
        const QColor c = QColor::fromString(s);
        if (!c.isValid())
            fail(key);
        else
            *v = c;
    }
    template <typename E, size_t N> void enumeration(const char* key, const EnumName<E> (&table)[N], E* v)
    {
        QString s;
        string(key, &s);
        if (s.isEmpty())
            return;
        for (const auto& e : table)
            if (s == QLatin1String(e.name)) {
                *v = e.value;
                return;
            }
        fail(key);
    }
    QJsonObject object(const char* key)
    {
        const QJsonValue j = m_o.value(QLatin1String(key));
        if (!j.isUndefined() && !j.isObject())
            fail(key);
        return j.toObject();
    }
    QJsonArray array(const char* key)
    {
        const QJsonValue j = m_o.value(QLatin1String(key));
        if (!j.isUndefined() && !j.isArray())
            fail(key);
        return j.toArray();
    }
    void fail(const char* key)
    {
        if (m_error.isEmpty())
            m_error = QStringLiteral("مقدار «%1» در %2 درست نیست").arg(QLatin1String(key), m_where);
    }
    void failWith(const QString& message)
    {
        if (m_error.isEmpty())
            m_error = message;
    }
    Result finish() const { return m_error.isEmpty() ? Result() : Result::failure(m_error); }

private:
    template <typename T, typename Is, typename Get> void read(const char* key, T* v, Is is, Get get)
    {
        const QJsonValue j = m_o.value(QLatin1String(key));
        if (j.isUndefined())
            return;
        if (!(j.*is)())
            fail(key);
        else
            *v = get(j);
    }

    const QJsonObject& m_o;
    QString m_where;
    QString m_error;
};

QString colorText(const QColor& c) { return c.alpha() == 255 ? c.name(QColor::HexRgb) : c.name(QColor::HexArgb); }

QJsonObject fontJson(const ReportFont& f)
{
    QJsonObject o;
    o.insert(QStringLiteral("family"), f.family);
    o.insert(QStringLiteral("size"), f.size);
    if (f.bold)
        o.insert(QStringLiteral("bold"), true);
    if (f.italic)
        o.insert(QStringLiteral("italic"), true);
    if (f.underline)
        o.insert(QStringLiteral("underline"), true);
    return o;
}

QString sidesText(const ReportFrame& f)
{
    QString s;
    if (f.left)
        s += QLatin1Char('l');
    if (f.top)
        s += QLatin1Char('t');
    if (f.right)
        s += QLatin1Char('r');
    if (f.bottom)
        s += QLatin1Char('b');
    return s;
}

}  // namespace

QJsonObject ReportObject::toJson() const
{
    const ReportObject d;  // defaults are left out, which keeps files short and diffs readable
    QJsonObject o;
    o.insert(QStringLiteral("type"), enumName(kKinds, kind));
    if (!name.isEmpty())
        o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("x"), rect.x());
    o.insert(QStringLiteral("y"), rect.y());
    o.insert(QStringLiteral("w"), rect.width());
    o.insert(QStringLiteral("h"), rect.height());
    if (!text.isEmpty())
        o.insert(QStringLiteral("text"), text);
    if (kind == ReportObjectKind::Text)
        o.insert(QStringLiteral("font"), fontJson(font));
    if (textColor != d.textColor)
        o.insert(QStringLiteral("color"), colorText(textColor));
    if (hAlign != d.hAlign)
        o.insert(QStringLiteral("align"), enumName(kHAligns, hAlign));
    if (vAlign != d.vAlign)
        o.insert(QStringLiteral("valign"), enumName(kVAligns, vAlign));
    if (rightToLeft != d.rightToLeft)
        o.insert(QStringLiteral("rtl"), rightToLeft);
    if (wordWrap != d.wordWrap)
        o.insert(QStringLiteral("wrap"), wordWrap);
    if (trim != d.trim)
        o.insert(QStringLiteral("trim"), trim);
    if (persianDigits != d.persianDigits)
        o.insert(QStringLiteral("persianDigits"), persianDigits);
    if (lineSpacing != d.lineSpacing)
        o.insert(QStringLiteral("lineSpacing"), lineSpacing);
    if (gapX != d.gapX)
        o.insert(QStringLiteral("gapX"), gapX);
    if (gapY != d.gapY)
        o.insert(QStringLiteral("gapY"), gapY);
    if (rotation != d.rotation)
        o.insert(QStringLiteral("rotation"), rotation);
    if (padDigits != d.padDigits)
        o.insert(QStringLiteral("padDigits"), padDigits);
    if (!valueMap.isEmpty()) {
        QJsonArray a;
        for (const auto& p : valueMap)
            a.append(QJsonArray{p.first, p.second});
        o.insert(QStringLiteral("valueMap"), a);
    }
    if (canGrow != d.canGrow)
        o.insert(QStringLiteral("canGrow"), canGrow);
    if (stretch != d.stretch)
        o.insert(QStringLiteral("stretch"), stretch);
    if (frame.any()) {
        QJsonObject f;
        f.insert(QStringLiteral("sides"), sidesText(frame));
        if (frame.color != d.frame.color)
            f.insert(QStringLiteral("color"), colorText(frame.color));
        if (frame.width != d.frame.width)
            f.insert(QStringLiteral("width"), frame.width);
        o.insert(QStringLiteral("frame"), f);
    }
    if (fill.isValid())
        o.insert(QStringLiteral("fill"), colorText(fill));
    if (!dataField.isEmpty())
        o.insert(QStringLiteral("field"), dataField);
    if (keepAspect != d.keepAspect)
        o.insert(QStringLiteral("keepAspect"), keepAspect);
    if (center != d.center)
        o.insert(QStringLiteral("center"), center);
    if (kind == ReportObjectKind::QrCode) {
        o.insert(QStringLiteral("qrLevel"), enumName(kQrLevels, qrLevel));
        o.insert(QStringLiteral("moduleSize"), moduleSize);
        if (quietZone)
            o.insert(QStringLiteral("quietZone"), true);
    }
    if (!imageData.isEmpty())
        o.insert(QStringLiteral("image"), QString::fromLatin1(imageData.toBase64()));
    return o;
}

Result ReportObject::fromJson(const QJsonObject& o, ReportObject* out)
{
    ReportObject r;
    Reader rd(o, QStringLiteral("شیء «%1»").arg(o.value(QStringLiteral("name")).toString()));
    if (!o.contains(QStringLiteral("type")))
        rd.fail("type");
    rd.enumeration("type", kKinds, &r.kind);
    rd.string("name", &r.name);
    double x = 0, y = 0, w = 0, h = 0;
    rd.number("x", &x);
    rd.number("y", &y);
    rd.number("w", &w);
    rd.number("h", &h);
    if (w < 0)
        rd.fail("w");
    if (h < 0)
        rd.fail("h");
    r.rect = QRectF(x, y, w, h);
    rd.string("text", &r.text);
    const QJsonObject f = rd.object("font");
    if (!f.isEmpty()) {
        Reader fr(f, QStringLiteral("قلم «%1»").arg(r.name));
        fr.string("family", &r.font.family);
        fr.number("size", &r.font.size);
        if (r.font.size <= 0)
            fr.fail("size");
        fr.boolean("bold", &r.font.bold);
        fr.boolean("italic", &r.font.italic);
        fr.boolean("underline", &r.font.underline);
        if (const Result r = fr.finish(); !r)
            rd.failWith(r.message());
    }
    rd.color("color", &r.textColor);
    rd.enumeration("align", kHAligns, &r.hAlign);
    rd.enumeration("valign", kVAligns, &r.vAlign);
    rd.boolean("rtl", &r.rightToLeft);
    rd.boolean("wrap", &r.wordWrap);
    rd.boolean("trim", &r.trim);
    rd.boolean("persianDigits", &r.persianDigits);
    rd.number("lineSpacing", &r.lineSpacing);
    rd.number("gapX", &r.gapX);
    rd.number("gapY", &r.gapY);
    rd.integer("rotation", &r.rotation);
    if (r.rotation % 90 != 0)
        rd.fail("rotation");
    r.rotation = ((r.rotation % 360) + 360) % 360;
    rd.integer("padDigits", &r.padDigits);
    for (const QJsonValue& v : rd.array("valueMap")) {
        const QJsonArray p = v.toArray();
        if (p.size() != 2 || !p.at(0).isString() || !p.at(1).isString())
            rd.fail("valueMap");
        else
            r.valueMap.append({p.at(0).toString(), p.at(1).toString()});
    }
    rd.boolean("canGrow", &r.canGrow);
    rd.boolean("stretch", &r.stretch);
    const QJsonObject fr = rd.object("frame");
    if (!fr.isEmpty()) {
        Reader frd(fr, QStringLiteral("قاب «%1»").arg(r.name));
        QString sides;
        frd.string("sides", &sides);
        for (const QChar c : sides) {
            if (c == QLatin1Char('l'))
                r.frame.left = true;
            else if (c == QLatin1Char('t'))
                r.frame.top = true;
            else if (c == QLatin1Char('r'))
                r.frame.right = true;
            else if (c == QLatin1Char('b'))
                r.frame.bottom = true;
            else
                frd.fail("sides");
        }
        frd.color("color", &r.frame.color);
        frd.number("width", &r.frame.width);
        if (const Result r = frd.finish(); !r)
            rd.failWith(r.message());
    }
    rd.color("fill", &r.fill);
    rd.string("field", &r.dataField);
    rd.boolean("keepAspect", &r.keepAspect);
    rd.boolean("center", &r.center);
    rd.enumeration("qrLevel", kQrLevels, &r.qrLevel);
    rd.number("moduleSize", &r.moduleSize);
    if (r.moduleSize <= 0)
        rd.fail("moduleSize");
    rd.boolean("quietZone", &r.quietZone);
    QString image;
    rd.string("image", &image);
    r.imageData = QByteArray::fromBase64(image.toLatin1());
    const Result done = rd.finish();
    if (done)
        *out = r;
    return done;
}

QJsonObject ReportBand::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("kind"), enumName(kBandKinds, kind));
    if (!name.isEmpty())
        o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("height"), height);
    if (!condition.isEmpty())
        o.insert(QStringLiteral("condition"), condition);
    if (kind == ReportBandKind::MasterData)
        o.insert(QStringLiteral("dataset"), dataset);
    if (startNewPage)
        o.insert(QStringLiteral("startNewPage"), true);
    if (keepTogether)
        o.insert(QStringLiteral("keepTogether"), true);
    if (reprintOnNewPage)
        o.insert(QStringLiteral("reprintOnNewPage"), true);
    if (!outline.isEmpty())
        o.insert(QStringLiteral("outline"), outline);
    QJsonArray a;
    for (const ReportObject& obj : objects)
        a.append(obj.toJson());
    o.insert(QStringLiteral("objects"), a);
    return o;
}

Result ReportBand::fromJson(const QJsonObject& o, ReportBand* out)
{
    ReportBand b;
    Reader rd(o, QStringLiteral("نوار «%1»").arg(o.value(QStringLiteral("name")).toString()));
    if (!o.contains(QStringLiteral("kind")))
        rd.fail("kind");
    rd.enumeration("kind", kBandKinds, &b.kind);
    rd.string("name", &b.name);
    rd.number("height", &b.height);
    if (b.height < 0)
        rd.fail("height");
    rd.string("condition", &b.condition);
    rd.string("dataset", &b.dataset);
    rd.boolean("startNewPage", &b.startNewPage);
    rd.boolean("keepTogether", &b.keepTogether);
    rd.boolean("reprintOnNewPage", &b.reprintOnNewPage);
    rd.string("outline", &b.outline);
    for (const QJsonValue& v : rd.array("objects")) {
        ReportObject obj;
        if (!v.isObject())
            rd.fail("objects");
        else if (const Result r = ReportObject::fromJson(v.toObject(), &obj); !r)
            rd.failWith(r.message());
        else
            b.objects.append(obj);
    }
    const Result done = rd.finish();
    if (done)
        *out = b;
    return done;
}

ReportBand* ReportTemplate::findBand(ReportBandKind kind)
{
    for (ReportBand& b : bands)
        if (b.kind == kind)
            return &b;
    return nullptr;
}

const ReportBand* ReportTemplate::findBand(ReportBandKind kind) const
{
    return const_cast<ReportTemplate*>(this)->findBand(kind);
}

ReportObject* ReportTemplate::findObject(const QString& objectName)
{
    for (ReportBand& b : bands)
        for (ReportObject& o : b.objects)
            if (o.name == objectName)
                return &o;
    return nullptr;
}

const ReportObject* ReportTemplate::findObject(const QString& objectName) const
{
    return const_cast<ReportTemplate*>(this)->findObject(objectName);
}

QJsonObject ReportTemplate::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("format"), QLatin1String(kFormat));
    o.insert(QStringLiteral("version"), 1);
    o.insert(QStringLiteral("name"), name);
    QJsonObject p;
    p.insert(QStringLiteral("width"), page.width);
    p.insert(QStringLiteral("height"), page.height);
    p.insert(QStringLiteral("landscape"), page.landscape);
    p.insert(QStringLiteral("left"), page.leftMargin);
    p.insert(QStringLiteral("top"), page.topMargin);
    p.insert(QStringLiteral("right"), page.rightMargin);
    p.insert(QStringLiteral("bottom"), page.bottomMargin);
    p.insert(QStringLiteral("printer"), page.printer);
    o.insert(QStringLiteral("page"), p);
    QJsonArray a;
    for (const ReportBand& b : bands)
        a.append(b.toJson());
    o.insert(QStringLiteral("bands"), a);
    return o;
}

Result ReportTemplate::fromJson(const QJsonObject& o, ReportTemplate* out)
{
    ReportTemplate t;
    Reader rd(o, QStringLiteral("الگو"));
    if (o.value(QStringLiteral("format")).toString() != QLatin1String(kFormat) ||
        !o.value(QStringLiteral("bands")).isArray())
        return Result::failure(QStringLiteral("این پرونده الگوی گزارش نیست."));
    rd.string("name", &t.name);
    const QJsonObject p = rd.object("page");
    Reader pr(p, QStringLiteral("تنظیم صفحه"));
    pr.number("width", &t.page.width);
    pr.number("height", &t.page.height);
    pr.boolean("landscape", &t.page.landscape);
    pr.number("left", &t.page.leftMargin);
    pr.number("top", &t.page.topMargin);
    pr.number("right", &t.page.rightMargin);
    pr.number("bottom", &t.page.bottomMargin);
    pr.string("printer", &t.page.printer);
    if (t.page.width <= 0)
        pr.fail("width");
    if (t.page.height <= 0)
        pr.fail("height");
    if (t.page.bandWidth() <= 0 || t.page.paperSize().height() - t.page.topMargin - t.page.bottomMargin <= 0)
        pr.fail("left");
    if (const Result r = pr.finish(); !r)
        rd.failWith(r.message());
    for (const QJsonValue& v : rd.array("bands")) {
        ReportBand b;
        if (!v.isObject())
            rd.fail("bands");
        else if (const Result r = ReportBand::fromJson(v.toObject(), &b); !r)
            rd.failWith(r.message());
        else
            t.bands.append(b);
    }
    const Result done = rd.finish();
    if (done)
        *out = t;
    return done;
}

QByteArray ReportTemplate::toJsonBytes() const { return QJsonDocument(toJson()).toJson(QJsonDocument::Indented); }

Result ReportTemplate::fromJsonBytes(const QByteArray& bytes, ReportTemplate* out)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &pe);
    if (doc.isNull() || !doc.isObject())
        return Result::failure(QStringLiteral("این پرونده الگوی گزارش نیست.") +
                               (doc.isNull() ? QStringLiteral(" (%1)").arg(pe.errorString()) : QString()));
    return fromJson(doc.object(), out);
}

bool operator==(const ReportObject& a, const ReportObject& b) { return a.toJson() == b.toJson(); }
bool operator==(const ReportBand& a, const ReportBand& b) { return a.toJson() == b.toJson(); }
bool operator==(const ReportTemplate& a, const ReportTemplate& b) { return a.toJson() == b.toJson(); }

Result saveTemplateFile(const ReportTemplate& t, const QString& path)
{
    return savefile::write(path, t.toJsonBytes()).prefixed(QStringLiteral("الگو ذخیره نشد. "));
}

Result loadTemplateFile(const QString& path, ReportTemplate* out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Result::failure(QStringLiteral("پرونده «%1» باز نشد (%2)").arg(path, f.errorString()));
    return ReportTemplate::fromJsonBytes(f.readAll(), out);
}

}  // namespace report
