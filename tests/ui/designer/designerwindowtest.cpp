#include "ui/designer/designerwindow.h"
#include "core/reportengine/reportapi.h"
#include "testutil.h"
#include "ui/designer/cards.h"
#include "ui/designer/fieldcaptions.h"
#include "ui/designer/propertypanel.h"
#include "ui/widgets/messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Screenshots go to $SARVINAK_SHOTS when it is set.
void shot(QWidget* w, const QString& name)
{
    const QImage img = w->grab().toImage();
    EXPECT_FALSE(img.isNull());
    const QString dir = qEnvironmentVariable("SARVINAK_SHOTS");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        img.save(QDir(dir).filePath(name + ".png"));
    }
}

void mouse(QWidget* w, QEvent::Type type, const QPointF& pos, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, pos, w->mapToGlobal(pos), Qt::LeftButton, held, mods);
    QApplication::sendEvent(w, &e);
}

void drag(QWidget* w, const QPointF& from, const QPointF& to)
{
    mouse(w, QEvent::MouseButtonPress, from);
    mouse(w, QEvent::MouseMove, (from + to) / 2);
    mouse(w, QEvent::MouseMove, to);
    mouse(w, QEvent::MouseButtonRelease, to);
}

class DesignerWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setMessageSink([this](MessageKind, const QString& text) {
            messages << text;
            return true;
        });
    }
    void TearDown() override
    {
        setMessageSink(nullptr);
        for (const QString& name : report::builtinTemplateNames())
            report::resetReportTemplate(name);
    }

    // A designer shown on a template of this run.
    std::unique_ptr<DesignerWindow> open(const QString& name,
                                         const report::ReportDataset& rows = pupils({{11, kShort}}))
    {
        auto f = std::make_unique<DesignerWindow>();
        f->setReport(name, rows, managers(), {});
        f->show();
        QApplication::processEvents();
        return f;
    }
    ObjectRef ref(DesignerWindow& f, const QString& name)
    {
        const report::ReportTemplate& t = f.document()->report();
        for (int b = 0; b < t.bands.size(); ++b)
            for (int i = 0; i < t.bands.at(b).objects.size(); ++i)
                if (t.bands.at(b).objects.at(i).name == name)
                    return {b, i};
        ADD_FAILURE() << "no object " << name.toStdString();
        return {};
    }
    QPointF centre(DesignerWindow& f, const QString& name) { return f.canvas()->objectRect(ref(f, name)).center(); }
    void click(DesignerWindow& f, const QString& name, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        mouse(f.canvas(), QEvent::MouseButtonPress, centre(f, name), mods);
        mouse(f.canvas(), QEvent::MouseButtonRelease, centre(f, name), mods);
    }
    QRectF rectOf(DesignerWindow& f, const QString& name) { return f.document()->object(ref(f, name))->rect; }
    void showSelection(DesignerWindow& f)
    {
        const QRectF r = f.canvas()->objectRect(f.document()->selection().value(0));
        f.findChild<QScrollArea*>("pagearea")->ensureVisible(int(r.center().x()), int(r.center().y()), 250, 250);
        QApplication::processEvents();
    }

    QStringList messages;
};

}  // namespace

TEST_F(DesignerWindowTest, EachTemplateOpensAndSelectsWithTheMouse)
{
    const struct {
        const char* templateName;
        const char* object;
    } cases[] = {{"Reportsh", "Tosifi1"}, {"Reportsh2", "Tosifi3"}, {"m1", "QrCode"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.templateName);
        auto f = open(c.templateName);
        EXPECT_EQ(f->layoutDirection(), Qt::RightToLeft);
        EXPECT_TRUE(f->windowTitle().contains(c.templateName));
        EXPECT_EQ(f->document()->report(), report::builtinTemplate(c.templateName));
        click(*f, c.object);
        EXPECT_EQ(f->document()->selection(), QVector<ObjectRef>{ref(*f, c.object)});
        EXPECT_EQ(f->findChild<QDoubleSpinBox*>("posX")->value(), rectOf(*f, c.object).x());
        showSelection(*f);
        shot(f.get(), QStringLiteral("designer-%1").arg(c.templateName));
    }
}

TEST_F(DesignerWindowTest, MovesAndResizesWithMouseAndKeys)
{
    auto f = open("Reportsh");
    DesignCanvas* canvas = f->canvas();
    const double px = canvas->pxPerMm();
    click(*f, "ParentSign");
    const QRectF start = rectOf(*f, "ParentSign");

    const struct {
        int key;
        Qt::KeyboardModifiers mods;
        QRectF change;  // x, y, width, height added
    } keys[] = {
        {Qt::Key_Right, Qt::NoModifier, {1, 0, 0, 0}},
        {Qt::Key_Left, Qt::ShiftModifier, {-0.1, 0, 0, 0}},
        {Qt::Key_Up, Qt::ShiftModifier, {0, -0.1, 0, 0}},
        {Qt::Key_Down, Qt::ControlModifier, {0, 0, 0, 1}},
        {Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier, {0, 0, -0.1, 0}},
    };
    for (const auto& k : keys) {
        const QRectF before = rectOf(*f, "ParentSign");
        QTest::keyClick(canvas, Qt::Key(k.key), k.mods);
        const QRectF after = rectOf(*f, "ParentSign");
        EXPECT_NEAR(after.x() - before.x(), k.change.x(), 1e-9) << k.key;
        EXPECT_NEAR(after.y() - before.y(), k.change.y(), 1e-9) << k.key;
        EXPECT_NEAR(after.width() - before.width(), k.change.width(), 1e-9) << k.key;
        EXPECT_NEAR(after.height() - before.height(), k.change.height(), 1e-9) << k.key;
    }
    for (size_t i = 0; i < std::size(keys); ++i)
        named<QAction>(f.get(), "undoAction")->trigger();
    EXPECT_EQ(rectOf(*f, "ParentSign"), start);

    // A drag is one step, in tenths of a millimetre.
    drag(canvas, centre(*f, "ParentSign"), centre(*f, "ParentSign") + QPointF(-5 * px, 2 * px));
    EXPECT_NEAR(rectOf(*f, "ParentSign").x(), start.x() - 5, 1e-9);
    EXPECT_NEAR(rectOf(*f, "ParentSign").y(), start.y() + 2, 1e-9);
    named<QAction>(f.get(), "undoAction")->trigger();
    EXPECT_EQ(rectOf(*f, "ParentSign"), start);

    // The handle on the left edge makes it wider to the left.
    const QRectF w = canvas->objectRect(ref(*f, "ParentSign"));
    drag(canvas, QPointF(w.left(), w.center().y()), QPointF(w.left() - 10 * px, w.center().y()));
    EXPECT_NEAR(rectOf(*f, "ParentSign").left(), start.left() - 10, 1e-9);
    EXPECT_NEAR(rectOf(*f, "ParentSign").right(), start.right(), 1e-9);

    // The lower edge of the data band sets its height.
    int data = 0;
    while (f->document()->report().bands.at(data).kind != report::ReportBandKind::MasterData)
        ++data;
    const QRectF band = canvas->bandRect(data);
    const QPointF edge = canvas->toWidget(QPointF(band.center().x(), band.bottom()));
    drag(canvas, edge, edge + QPointF(0, 3 * px));
    EXPECT_NEAR(f->document()->report().bands.at(data).height, band.height() + 3, 1e-9);

    // Shift-click adds to the selection; a rubber band over empty page selects what it touches.
    click(*f, "Tosifi1");
    click(*f, "Tosifi2", Qt::ShiftModifier);
    EXPECT_EQ(f->document()->selection().size(), 2);
    const QPointF header = canvas->bandRect(ref(*f, "TitleState").band).topLeft();
    drag(canvas, canvas->toWidget(header + QPointF(199.5, 0.5)), canvas->toWidget(header + QPointF(190, 16)));
    QVector<QString> names;
    for (const ObjectRef& r : f->document()->selection())
        names << f->document()->object(r)->name;
    EXPECT_TRUE(names.contains("TitleState") && names.contains("TitleForm") && names.contains("TitleCourse"))
        << names.size();
}

TEST_F(DesignerWindowTest, EditsReachTheNextPrintUntilTheProgramEnds)
{
    const report::ReportDataset rows = pupils({{3, kShort}});
    {
        auto f = open("Reportsh", rows);
        click(*f, "Tosifi1");
        f->findChild<QDoubleSpinBox*>("fontSize")->setValue(5.5);
        f->document()->selectBand(ref(*f, "ParentSign").band);
        named<QAction>(f.get(), "addTextAction")->trigger();
        f->findChild<QPlainTextEdit*>("objText")->setPlainText("مهر مدرسه");
    }
    const report::ReportTemplate& now = report::reportTemplate("Reportsh");
    EXPECT_EQ(now.findObject("Tosifi1")->font.size, 5.5);
    const report::PreparedReport r = report::prepareReport(now, rows, managers(), {});
    int shrunk = 0, stamps = 0;
    for (const report::ReportObject& item : r.pages.first().items) {
        shrunk += item.name == "Tosifi1" && item.font.size == 5.5;
        stamps += item.text == "مهر مدرسه";
    }
    EXPECT_EQ(shrunk, 3);
    EXPECT_EQ(stamps, 1);

    // Opened again in the same run, the designer shows the edited layout.
    auto again = open("Reportsh", rows);
    EXPECT_EQ(again->document()->report(), now);
    EXPECT_FALSE(again->document()->canUndo());

    // What a restart does: the delivered layout is back.
    report::resetReportTemplate("Reportsh");
    EXPECT_EQ(report::reportTemplate("Reportsh"), report::builtinTemplate("Reportsh"));
}

// The designer names fields and data sets in Persian, in its list and on the
// page, and says how long its edits last.
TEST_F(DesignerWindowTest, FieldsAndItsNoteReadInPersian)
{
    auto f = open("Reportsh");
    auto* list = named<QTreeWidget>(f.get(), "fieldList");
    static const QRegularExpression latin("[A-Za-z]");
    QStringList latinNames;
    QString lastName;
    for (int t = 0; t < list->topLevelItemCount(); ++t) {
        const QTreeWidgetItem* top = list->topLevelItem(t);
        if (top->text(0).contains(latin))
            latinNames << top->text(0);
        for (int c = 0; c < top->childCount(); ++c) {
            if (top->child(c)->text(0).contains(latin))
                latinNames << top->child(c)->text(0);
            if (top->child(c)->data(0, Qt::UserRole + 1).toString() == "LastName")
                lastName = top->child(c)->text(0);
        }
    }
    EXPECT_EQ(latinNames, QStringList());
    EXPECT_EQ(lastName, QString("نام خانوادگی"));
    const QString note = named<QLabel>(f.get(), "status")->text();
    EXPECT_TRUE(note.contains("تا بسته شدن برنامه") && note.contains("«ذخیره در پرونده»")) << note.toStdString();

    const struct {
        const char* stored;
        const char* shown;
    } texts[] = {
        {"[Dataset.\"LastName\"]", "[نام خانوادگی]"},
        {"نام: [Dataset.\"FirstName\"] [ Dataset1 . \"modirname\" ]", "نام: [نام] [مدیر مدرسه]"},
        {"[Dataset.\"NoSuchField\"]", "[Dataset.\"NoSuchField\"]"},
        {"صفحه [Page#]", "صفحه [Page#]"},
        {"تاریخ: [ShamsiDate()]", "تاریخ: [تاریخ امروز]"},
    };
    for (const auto& t : texts)
        EXPECT_EQ(withFieldCaptions(QString::fromUtf8(t.stored)), QString::fromUtf8(t.shown)) << t.stored;
}

TEST_F(DesignerWindowTest, SavesAndOpensTemplateFiles)
{
    QTemporaryDir dir;
    auto f = open("m1");
    click(*f, "Status");
    named<QAction>(f.get(), "deleteAction")->trigger();
    const report::ReportTemplate saved = f->document()->report();
    ASSERT_TRUE(f->saveToFile(dir.filePath("m1.json")));

    named<QAction>(f.get(), "undoAction")->trigger();
    ASSERT_TRUE(f->openFromFile(dir.filePath("m1.json")));
    EXPECT_EQ(f->document()->report(), saved);
    EXPECT_EQ(report::reportTemplate("m1"), saved);

    QFile bad(dir.filePath("notes.json"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("{\"format\": \"report-template\", \"bands\": [{\"kind\": \"sideways\"}]}");
    bad.close();
    EXPECT_FALSE(f->openFromFile(bad.fileName()));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith(QStringLiteral("الگو از پرونده خوانده نشد.")))
        << messages.first().toStdString();
    EXPECT_EQ(f->document()->report(), saved);
    EXPECT_EQ(report::reportTemplate("m1"), saved);

    EXPECT_FALSE(f->saveToFile(dir.filePath("no/such/folder/m1.json")));
    EXPECT_EQ(messages.size(), 2);
}

TEST_F(DesignerWindowTest, FieldsDropOnTheBandUnderThePointer)
{
    auto f = open("m1");
    DesignCanvas* canvas = f->canvas();
    int footer = 0;
    while (f->document()->report().bands.at(footer).kind != report::ReportBandKind::GroupFooter)
        ++footer;
    const QRectF band = canvas->bandRect(footer);
    const struct {
        const char* field;
        report::ReportObjectKind kind;
        const char* text;
        const char* dataField;
    } cases[] = {{"tstatus", report::ReportObjectKind::Text, "[Dataset.\"tstatus\"]", ""},
                 {"studentphoto", report::ReportObjectKind::Picture, "", "Dataset.\"studentphoto\""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        QMimeData mime;
        mime.setData(DesignCanvas::kFieldMime, QByteArray("Dataset\n") + c.field);
        const QPointF at = canvas->toWidget(band.topLeft() + QPointF(100, 20));
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &enter);
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &drop);
        ASSERT_EQ(f->document()->selection().size(), 1);
        const ObjectRef r = f->document()->selection().first();
        EXPECT_EQ(r.band, footer);
        const report::ReportObject* o = f->document()->object(r);
        EXPECT_EQ(o->kind, c.kind);
        EXPECT_EQ(o->text, c.text);
        EXPECT_EQ(o->dataField, c.dataField);
        EXPECT_NEAR(o->rect.right(), 100, 0.01);
        EXPECT_NEAR(o->rect.top(), 20, 0.01);
    }
}

// A school shrinks the description fonts of a card that runs past one page
// and sees it fit in the preview; screenshots of each step.
TEST_F(DesignerWindowTest, ShrinkingDescriptionsInThePreview)
{
    auto f = open("Reportsh", pupils({{11, kLong}}));
    EXPECT_EQ(f->previewReport().pageCount(), 2);
    shot(f.get(), "walk-1-open");

    click(*f, "Tosifi1");
    click(*f, "Tosifi2", Qt::ShiftModifier);
    showSelection(*f);
    shot(f.get(), "walk-2-descriptions-selected");

    auto* size = f->findChild<QDoubleSpinBox*>("fontSize");
    for (double v = 6.5; v >= 5.5; v -= 0.25)
        size->setValue(v);
    QApplication::processEvents();
    shot(f.get(), "walk-3-font-5.5");
    named<QAction>(f.get(), "undoAction")->trigger();
    EXPECT_EQ(f->document()->report(), report::builtinTemplate("Reportsh"));
    named<QAction>(f.get(), "redoAction")->trigger();

    const report::PreparedReport r = f->previewReport();
    EXPECT_EQ(r.pageCount(), 1);
    const QImage page = report::renderPage(r, 0, 100);
    EXPECT_FALSE(page.isNull());
    const QString dir = qEnvironmentVariable("SARVINAK_SHOTS");
    if (!dir.isEmpty())
        page.save(QDir(dir).filePath("walk-4-preview.png"));
}

TEST_F(DesignerWindowTest, PanelControlsSetTheirProperty)
{
    auto f = open("Reportsh");
    click(*f, "Tosifi1");
    using Check = std::function<bool(const report::ReportObject&)>;
    const struct {
        const char* control;
        std::function<void(QWidget*)> use;
        Check done;
    } cases[] = {
        {"fontFamily", [](QWidget* w) { static_cast<QComboBox*>(w)->setCurrentText("B Yekan"); },
         [](const report::ReportObject& o) { return o.font.family == "B Yekan"; }},
        {"fontBold", [](QWidget* w) { static_cast<QCheckBox*>(w)->setChecked(true); },
         [](const report::ReportObject& o) { return o.font.bold; }},
        {"fontItalic", [](QWidget* w) { static_cast<QCheckBox*>(w)->setChecked(true); },
         [](const report::ReportObject& o) { return o.font.italic; }},
        {"hAlign", [](QWidget* w) { static_cast<QComboBox*>(w)->setCurrentIndex(2); },
         [](const report::ReportObject& o) { return o.hAlign == report::ReportHAlign::Left; }},
        {"vAlign", [](QWidget* w) { static_cast<QComboBox*>(w)->setCurrentIndex(2); },
         [](const report::ReportObject& o) { return o.vAlign == report::ReportVAlign::Bottom; }},
        {"rotation", [](QWidget* w) { static_cast<QComboBox*>(w)->setCurrentIndex(1); },
         [](const report::ReportObject& o) { return o.rotation == 90; }},
        {"lineSpacing", [](QWidget* w) { static_cast<QDoubleSpinBox*>(w)->setValue(6); },
         [](const report::ReportObject& o) { return o.lineSpacing == 6; }},
        {"wordWrap", [](QWidget* w) { static_cast<QCheckBox*>(w)->setChecked(false); },
         [](const report::ReportObject& o) { return !o.wordWrap; }},
        {"frameRight", [](QWidget* w) { static_cast<QCheckBox*>(w)->setChecked(false); },
         [](const report::ReportObject& o) { return !o.frame.right && o.frame.left && o.frame.top && o.frame.bottom; }},
        {"frameTop", [](QWidget* w) { static_cast<QCheckBox*>(w)->setChecked(false); },
         [](const report::ReportObject& o) { return !o.frame.top && o.frame.left && o.frame.bottom; }},
        {"frameWidth", [](QWidget* w) { static_cast<QDoubleSpinBox*>(w)->setValue(2.5); },
         [](const report::ReportObject& o) { return o.frame.width == 2.5; }},
        {"fillOn", [](QWidget* w) { static_cast<QCheckBox*>(w)->setChecked(true); },
         [](const report::ReportObject& o) { return o.fill.isValid(); }},
        {"posX", [](QWidget* w) { static_cast<QDoubleSpinBox*>(w)->setValue(70.25); },
         [](const report::ReportObject& o) { return o.rect.x() == 70.25 && o.rect.width() == 51.5; }},
        {"posY", [](QWidget* w) { static_cast<QDoubleSpinBox*>(w)->setValue(1); },
         [](const report::ReportObject& o) { return o.rect.y() == 1 && o.rect.height() == 17; }},
        {"sizeW", [](QWidget* w) { static_cast<QDoubleSpinBox*>(w)->setValue(40); },
         [](const report::ReportObject& o) { return o.rect.width() == 40 && o.rect.x() == 70.25; }},
        {"sizeH", [](QWidget* w) { static_cast<QDoubleSpinBox*>(w)->setValue(12); },
         [](const report::ReportObject& o) { return o.rect.height() == 12; }},
        {"objText", [](QWidget* w) { static_cast<QPlainTextEdit*>(w)->setPlainText("[Dataset.\"Tosifi3\"]"); },
         [](const report::ReportObject& o) { return o.text == "[Dataset.\"Tosifi3\"]"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        QWidget* w = f->findChild<QWidget*>(c.control);
        ASSERT_NE(w, nullptr);
        c.use(w);
        EXPECT_TRUE(c.done(*report::reportTemplate("Reportsh").findObject("Tosifi1")));
    }
    // Every control was a step of its own.
    int steps = 0;
    for (; f->document()->canUndo(); ++steps)
        named<QAction>(f.get(), "undoAction")->trigger();
    EXPECT_EQ(steps, int(std::size(cases)));
    EXPECT_EQ(report::reportTemplate("Reportsh"), report::builtinTemplate("Reportsh"));

    // Band and page settings when no object is chosen.
    f->document()->selectBand(ref(*f, "Tosifi1").band);
    f->findChild<QDoubleSpinBox*>("bandHeight")->setValue(21);
    EXPECT_EQ(report::reportTemplate("Reportsh").findBand(report::ReportBandKind::MasterData)->height, 21);
    f->document()->select({});
    f->findChild<QDoubleSpinBox*>("marginTop")->setValue(8);
    EXPECT_EQ(report::reportTemplate("Reportsh").page.topMargin, 8);
}

TEST_F(DesignerWindowTest, BlankTemplateIsA4PortraitWithTenMillimetreMargins)
{
    auto f = open("Reportsh2");
    named<QAction>(f.get(), "newAction")->trigger();
    const report::ReportPage& p = f->document()->report().page;
    EXPECT_EQ(p.paperSize(), QSizeF(210, 297));
    EXPECT_EQ(QVector<double>({p.leftMargin, p.topMargin, p.rightMargin, p.bottomMargin}),
              QVector<double>({10, 10, 10, 10}));
    ASSERT_EQ(f->document()->report().bands.size(), 1);
    EXPECT_EQ(f->document()->report().name, "Reportsh2");
    EXPECT_EQ(f->addObject(report::ReportObjectKind::QrCode).band, 0);
    shot(f.get(), "designer-blank");
    named<QAction>(f.get(), "undoAction")->trigger();
    named<QAction>(f.get(), "undoAction")->trigger();
    EXPECT_EQ(report::reportTemplate("Reportsh2"), report::builtinTemplate("Reportsh2"));
}
