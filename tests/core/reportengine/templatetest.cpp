#include "core/reportengine/reportapi.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ReportTemplate, DeliveredTemplatesReadAndKeepTheirPage)
{
    for (const QString& name : builtinTemplateNames()) {
        const ReportTemplate& t = builtinTemplate(name);
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(t.name, name);
        EXPECT_EQ(t.page.paperSize(), QSizeF(210, 297));
        EXPECT_DOUBLE_EQ(t.page.leftMargin, 5);
        EXPECT_DOUBLE_EQ(t.page.bottomMargin, 5);
        EXPECT_DOUBLE_EQ(t.page.bandWidth(), 200);
        EXPECT_EQ(t.page.printer, QString("پيش فرض"));
        const ReportBand* header = t.findBand(ReportBandKind::GroupHeader);
        ASSERT_TRUE(header);
        EXPECT_TRUE(header->startNewPage);
        EXPECT_TRUE(header->keepTogether);
        EXPECT_EQ(header->condition, QString("Dataset.\"StudentCode\""));
        EXPECT_EQ(t.findBand(ReportBandKind::PageFooter) != nullptr, name != "m1");
        ASSERT_TRUE(t.findObject("Picture"));
        EXPECT_EQ(t.findObject("Picture")->kind, ReportObjectKind::Picture);
    }
    EXPECT_TRUE(builtinTemplate("nothing").bands.isEmpty());
}

TEST(ReportTemplate, SavedTemplateOpensEqual)
{
    QTemporaryDir dir;
    ReportTemplate t = builtinTemplate("m1");
    ReportObject* qr = t.findObject("QrCode");
    ASSERT_TRUE(qr);
    qr->text = "https://example.org/کارنامه";
    t.findObject("Status")->font.size = 5.5;
    t.findObject("Remarks")->rect.translate(0.1, -0.25);
    ReportObject extra;
    extra.kind = ReportObjectKind::Text;
    extra.name = "Extra";
    extra.rect = QRectF(1, 2, 3, 4);
    extra.text = "متن\n[Dataset.\"FirstName\"]";
    extra.valueMap = {{"1", "یک"}, {"2", "دو"}};
    extra.frame.setAll(true);
    extra.frame.color = QColor(10, 20, 30, 40);
    extra.fill = QColor(Qt::yellow);
    extra.rotation = 270;
    t.bands[0].objects.append(extra);
    t.bands[1].objects.removeLast();
    t.page.landscape = true;

    const QString path = dir.filePath("m1.json");
    ASSERT_EQ(saveTemplateFile(t, path).text(), QString());
    ReportTemplate back;
    ASSERT_EQ(loadTemplateFile(path, &back).text(), QString());
    EXPECT_TRUE(back == t);
    EXPECT_FALSE(back == builtinTemplate("m1"));
}

TEST(ReportTemplate, FileThatIsNoTemplateChangesNothing)
{
    QTemporaryDir dir;
    const QByteArray good = builtinTemplate("Reportsh").toJsonBytes();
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
        ReportTemplate t = builtinTemplate("m1");
        const Result read = loadTemplateFile(path, &t);
        EXPECT_FALSE(read.ok());
        EXPECT_FALSE(read.message().isEmpty());
        EXPECT_TRUE(t == builtinTemplate("m1"));
    }
    ReportTemplate t;
    const Result read = loadTemplateFile(dir.filePath("missing.json"), &t);
    EXPECT_FALSE(read.ok());
    EXPECT_TRUE(read.text().contains("missing.json"));
}

TEST(ReportTemplate, EditsLastForTheRunUntilReset)
{
    ReportTemplate& t = reportTemplate("Reportsh2");
    EXPECT_TRUE(t == builtinTemplate("Reportsh2"));
    t.findObject("ParentSign")->text = "امضای ولی";
    EXPECT_EQ(reportTemplate("Reportsh2").findObject("ParentSign")->text, QString("امضای ولی"));
    EXPECT_NE(builtinTemplate("Reportsh2").findObject("ParentSign")->text, QString("امضای ولی"));
    resetReportTemplate("Reportsh2");
    EXPECT_TRUE(reportTemplate("Reportsh2") == builtinTemplate("Reportsh2"));
}
