#include "ui/designer/designdocument.h"
#include "core/reportengine/reportapi.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

int bandOf(const DesignDocument& d, report::ReportBandKind kind)
{
    for (int i = 0; i < d.report().bands.size(); ++i)
        if (d.report().bands.at(i).kind == kind)
            return i;
    return -1;
}

ObjectRef refOf(const DesignDocument& d, const QString& name)
{
    for (int b = 0; b < d.report().bands.size(); ++b)
        for (int i = 0; i < d.report().bands.at(b).objects.size(); ++i)
            if (d.report().bands.at(b).objects.at(i).name == name)
                return {b, i};
    return {};
}

struct Edit {
    const char* name;
    std::function<void(DesignDocument&)> apply;
};

const QVector<Edit>& edits()
{
    static const QVector<Edit> e = {
        {"move",
         [](DesignDocument& d) {
             d.select({refOf(d, "Tosifi1"), refOf(d, "tval1")});
             d.moveSelection({-1.5, 0.1});
         }},
        {"font",
         [](DesignDocument& d) {
             d.select({refOf(d, "Tosifi2")});
             d.changeSelection("قلم", [](report::ReportObject& o) {
                 o.font.size = 5.5;
                 o.font.bold = true;
             });
         }},
        {"new object",
         [](DesignDocument& d) {
             report::ReportObject o;
             o.kind = report::ReportObjectKind::QrCode;
             o.rect = QRectF(3, 1, 12, 12);
             o.text = "https://example.org/کارنامه";
             d.addObject(bandOf(d, report::ReportBandKind::GroupFooter), o);
         }},
        {"deleted object",
         [](DesignDocument& d) {
             d.select({refOf(d, "ParentSign")});
             d.deleteSelection();
         }},
        {"band height",
         [](DesignDocument& d) {
             d.changeBand(bandOf(d, report::ReportBandKind::MasterData), "ارتفاع",
                          [](report::ReportBand& b) { b.height = 12.5; });
         }},
        {"new band", [](DesignDocument& d) { d.addBand(report::ReportBandKind::ReportTitle); }},
        {"deleted band", [](DesignDocument& d) { d.deleteBand(bandOf(d, report::ReportBandKind::PageFooter)); }},
    };
    return e;
}

DesignDocument* delivered(const char* name = "Reportsh")
{
    auto* d = new DesignDocument;
    d->reset(report::builtinTemplate(name));
    return d;
}

}  // namespace

TEST(DesignDocument, EditSurvivesSaveAndOpen)
{
    QTemporaryDir dir;
    for (const Edit& e : edits()) {
        SCOPED_TRACE(e.name);
        std::unique_ptr<DesignDocument> d(delivered());
        e.apply(*d);
        ASSERT_NE(d->report(), report::builtinTemplate("Reportsh"));
        const QString path = dir.filePath(QString::fromLatin1(e.name) + ".json");
        ASSERT_EQ(d->saveFile(path).text(), QString());

        std::unique_ptr<DesignDocument> opened(delivered());
        ASSERT_EQ(opened->openFile(path).text(), QString());
        EXPECT_EQ(opened->report(), d->report());
    }
}

TEST(DesignDocument, UndoAndRedoRestoreEveryState)
{
    std::unique_ptr<DesignDocument> d(delivered());
    QVector<report::ReportTemplate> states = {d->report()};
    QVector<QVector<ObjectRef>> selections = {d->selection()};
    for (const Edit& e : edits()) {
        e.apply(*d);
        states << d->report();
        selections << d->selection();
    }
    for (int i = states.size() - 2; i >= 0; --i) {
        ASSERT_TRUE(d->canUndo());
        d->undo();
        EXPECT_EQ(d->report(), states.at(i)) << "undo to state " << i;
    }
    EXPECT_FALSE(d->canUndo());
    for (int i = 1; i < states.size(); ++i) {
        ASSERT_TRUE(d->canRedo());
        d->redo();
        EXPECT_EQ(d->report(), states.at(i)) << "redo to state " << i;
        EXPECT_EQ(d->selection(), selections.at(i)) << "redo to state " << i;
    }
    EXPECT_FALSE(d->canRedo());

    // A new edit after an undo drops what could have been redone.
    d->undo();
    d->moveSelection({1, 1});
    d->select({refOf(*d, "sharh")});
    d->moveSelection({1, 0});
    EXPECT_FALSE(d->canRedo());
}

TEST(DesignDocument, MergedStepsAndEditsThatChangeNothing)
{
    std::unique_ptr<DesignDocument> d(delivered());
    const report::ReportTemplate before = d->report();
    d->select({refOf(*d, "ParentSign")});
    for (const char* typed : {"ن", "نظ", "نظر"})
        d->changeSelection(
            "متن", [&](report::ReportObject& o) { o.text = QString::fromUtf8(typed); }, "text");
    d->moveSelection({0.1, 0}, "nudge");
    d->moveSelection({0.1, 0}, "nudge");
    d->endMerge();
    d->moveSelection({0.1, 0}, "nudge");
    d->moveSelection({0, 0});  // nothing moves: no step

    EXPECT_NEAR(d->object(refOf(*d, "ParentSign"))->rect.x(), 137.3, 1e-9);
    int steps = 0;
    while (d->canUndo()) {
        d->undo();
        ++steps;
    }
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(d->report(), before);
}

TEST(DesignDocument, InvalidFileChangesNothing)
{
    QTemporaryDir dir;
    report::ReportTemplate badFont = report::builtinTemplate("m1");
    QByteArray badFontJson = badFont.toJsonBytes();
    badFontJson.replace("\"size\": 9.75", "\"size\": -9.75");
    ASSERT_NE(badFontJson, badFont.toJsonBytes());

    const struct {
        const char* name;
        QByteArray bytes;  // no file at all when null
    } cases[] = {
        {"missing", QByteArray()},
        {"empty", QByteArray("")},
        {"not json", QByteArray("PK\x03\x04 binary")},
        {"json array", QByteArray("[1, 2]")},
        {"another json", QByteArray(R"({"format": "prepared-report", "pages": []})")},
        {"bad value", badFontJson},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<DesignDocument> d(delivered());
        d->select({refOf(*d, "sharh")});
        d->moveSelection({2, 0});
        const report::ReportTemplate before = d->report();
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        if (!c.bytes.isNull()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        const QString error = d->openFile(path).text();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(error.contains(QStringLiteral("الگو"))) << error.toStdString();
        EXPECT_EQ(d->report(), before);
        EXPECT_EQ(d->undoLabel(), QStringLiteral("جابه‌جایی"));
        EXPECT_EQ(d->selection(), QVector<ObjectRef>{refOf(*d, "sharh")});
    }
}

TEST(DesignDocument, BandsKeepTheirOrderAndOneOfEachKind)
{
    std::unique_ptr<DesignDocument> d(delivered("m1"));
    EXPECT_FALSE(d->addBand(report::ReportBandKind::MasterData));
    EXPECT_TRUE(d->addBand(report::ReportBandKind::PageFooter));
    EXPECT_TRUE(d->addBand(report::ReportBandKind::PageHeader));
    QVector<report::ReportBandKind> kinds;
    for (const report::ReportBand& b : d->report().bands)
        kinds << b.kind;
    EXPECT_EQ(kinds, (QVector<report::ReportBandKind>{
                         report::ReportBandKind::PageHeader, report::ReportBandKind::GroupHeader,
                         report::ReportBandKind::GroupContinued, report::ReportBandKind::MasterData,
                         report::ReportBandKind::GroupFooter, report::ReportBandKind::PageFooter}));
    EXPECT_EQ(d->currentBand(), 0);

    // A deleted band takes its objects along; undo brings them back.
    const int footer = bandOf(*d, report::ReportBandKind::GroupFooter);
    const report::ReportBand kept = d->report().bands.at(footer);
    d->deleteBand(footer);
    EXPECT_EQ(d->report().findObject("QrCode"), nullptr);
    d->undo();
    EXPECT_EQ(d->report().bands.at(footer), kept);
}

TEST(DesignDocument, NewObjectsGetFreeNames)
{
    std::unique_ptr<DesignDocument> d(delivered());
    report::ReportObject o;
    o.kind = report::ReportObjectKind::Picture;
    const int band = bandOf(*d, report::ReportBandKind::GroupHeader);
    const ObjectRef a = d->addObject(band, o);
    const ObjectRef b = d->addObject(band, o);
    EXPECT_EQ(d->object(a)->name, "Picture1");
    EXPECT_EQ(d->object(b)->name, "Picture2");
    EXPECT_EQ(d->selection(), QVector<ObjectRef>{b});
    d->select({a, b});
    d->deleteSelection();
    EXPECT_EQ(d->report(), report::builtinTemplate("Reportsh"));
    EXPECT_TRUE(d->selection().isEmpty());
}
