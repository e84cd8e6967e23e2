/*
 * Tests the built-in report templates and their JSON files. It checks the page layout, group
 * header band and key objects of every template listed by builtinTemplateNames. An edited template
 * is saved and loaded back and must compare equal. Broken or missing files must fail with a
 * message and leave the target untouched. reportTemplate must hand out a copy that can be edited
 * for the whole run, which resetReportTemplate puts back to the built-in state.
 */
#include "core/reportengine/reportapi.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ReportTemplate, DeliveredTemplatesReadAndKeepTheirPage)
{
    for (const QString& name : report::builtinTemplateNames()) {
        const report::ReportTemplate& t = report::builtinTemplate(name);
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(t.name, name);
        EXPECT_EQ(t.page.paperSize(), QSizeF(210, 297));
        EXPECT_DOUBLE_EQ(t.page.leftMargin, 5);
        EXPECT_DOUBLE_EQ(t.page.bottomMargin, 5);
        EXPECT_DOUBLE_EQ(t.page.bandWidth(), 200);
        EXPECT_EQ(t.page.printer, QString("پيش فرض"));
        const report::ReportBand* header = t.findBand(report::ReportBandKind::GroupHeader);
        ASSERT_TRUE(header);
        EXPECT_TRUE(header->startNewPage);
        EXPECT_TRUE(header->keepTogether);
        EXPECT_EQ(header->condition, QString("Dataset.\"StudentCode\""));
        // A page footer is expected in every template except "m1". The check runs both ways, so a
        // footer in m1 fails as much as a missing footer in any other template.
        EXPECT_EQ(t.findBand(report::ReportBandKind::PageFooter) != nullptr, name != "m1");
        ASSERT_TRUE(t.findObject("Picture"));
        EXPECT_EQ(t.findObject("Picture")->kind, report::ReportObjectKind::Picture);
    }
    // An unknown name is not an error here; it yields a template with no bands.
    EXPECT_TRUE(report::builtinTemplate("nothing").bands.isEmpty());
}

TEST(ReportTemplate, SavedTemplateOpensEqual)
{
    QTemporaryDir dir;
    report::ReportTemplate t = report::builtinTemplate("m1");
    // Each edit below covers a different value kind: non-ASCII text, a fractional font size, a
    // fractional move of a rect, and a new object with a value map, frame, colour with alpha and a
    // rotation. The JSON round trip must keep all of them exactly.
    report::ReportObject* qr = t.findObject("QrCode");
    ASSERT_TRUE(qr);
    qr->text = "https://example.org/کارنامه";
    t.findObject("Status")->font.size = 5.5;
    t.findObject("Remarks")->rect.translate(0.1, -0.25);
    report::ReportObject extra;
    extra.kind = report::ReportObjectKind::Text;
    extra.name = "Extra";
    extra.rect = QRectF(1, 2, 3, 4);
    extra.text = "متن\n[Dataset.\"FirstName\"]";
    extra.valueMap = {{"1", "یک"}, {"2", "دو"}};
    extra.frame.setAll(true);
    extra.frame.color = QColor(10, 20, 30, 40);
    extra.fill = QColor(Qt::yellow);
    extra.rotation = 270;
    // Band 0 gains an object and band 1 loses its last one, so object lists whose lengths have
    // changed must also survive saving and loading.
    t.bands[0].objects.append(extra);
    t.bands[1].objects.removeLast();
    t.page.landscape = true;

    const QString path = dir.filePath("m1.json");
    ASSERT_EQ(report::saveTemplateFile(t, path).text(), QString());
    report::ReportTemplate back;
    ASSERT_EQ(report::loadTemplateFile(path, &back).text(), QString());
    EXPECT_TRUE(back == t);
    // This proves the edits really took effect, so the equality above cannot pass merely because
    // nothing changed.
    EXPECT_FALSE(back == report::builtinTemplate("m1"));
}

TEST(ReportTemplate, FileThatIsNoTemplateChangesNothing)
{
    QTemporaryDir dir;
    // Every damaged file except the first four is the real JSON of "Reportsh" with one substring
    // swapped. The EXPECT inside the lambda fails if the substring is absent, so a change in the
    // saved format shows up here instead of quietly testing an unchanged file.
    const QByteArray good = report::builtinTemplate("Reportsh").toJsonBytes();
    auto replaced = [&](const char* from, const char* to) {
        QByteArray b = good;
        EXPECT_TRUE(b.contains(from)) << from;
        return b.replace(from, to);
    };
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"not json", "<xml/>"},
        {"other json", "{\"bands\": 3}"},
        {"cut short", good.left(good.size() / 2)},
        {"text where a number belongs", replaced("\"height\": 33", "\"height\": \"33\"")},
        {"unknown object type", replaced("\"type\": \"picture\"", "\"type\": \"movie\"")},
        {"unknown band kind", replaced("\"kind\": \"pageFooter\"", "\"kind\": \"footer\"")},
        {"bad colour", replaced("\"#cccccc\"", "\"greyish\"")},
        {"odd rotation", replaced("\"rotation\": 90", "\"rotation\": 45")},
        {"margins wider than the paper", replaced("\"left\": 5", "\"left\": 250")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath("bad.json");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        // The target starts as m1 and must still equal m1 afterwards, so a failed load must not
        // leave a partly read template in the out-parameter.
        report::ReportTemplate t = report::builtinTemplate("m1");
        const Result read = report::loadTemplateFile(path, &t);
        EXPECT_FALSE(read.ok());
        EXPECT_FALSE(read.message().isEmpty());
        EXPECT_TRUE(t == report::builtinTemplate("m1"));
    }
    report::ReportTemplate t;
    const Result read = report::loadTemplateFile(dir.filePath("missing.json"), &t);
    EXPECT_FALSE(read.ok());
    // A missing file fails as well, and its message names the file.
    EXPECT_TRUE(read.text().contains("missing.json"));
}

TEST(ReportTemplate, EditsLastForTheRunUntilReset)
{
    // reportTemplate returns a reference, so the edit below changes the copy held for the run and
    // later calls see it, while builtinTemplate keeps the original.
    report::ReportTemplate& t = report::reportTemplate("Reportsh2");
    EXPECT_TRUE(t == report::builtinTemplate("Reportsh2"));
    t.findObject("ParentSign")->text = "امضای ولی";
    EXPECT_EQ(report::reportTemplate("Reportsh2").findObject("ParentSign")->text, QString("امضای ولی"));
    EXPECT_NE(report::builtinTemplate("Reportsh2").findObject("ParentSign")->text, QString("امضای ولی"));
    report::resetReportTemplate("Reportsh2");
    EXPECT_TRUE(report::reportTemplate("Reportsh2") == report::builtinTemplate("Reportsh2"));
}
