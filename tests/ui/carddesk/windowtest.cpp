#include "core/db/database.h"
#include "testutil.h"
#include "ui/carddesk/carddeskwindows.h"
#include "ui/preview/previewwindow.h"
#include "ui/widgets/messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Grade 3 of 1402: two pupils, the first with a national code that starts
// with zeros and a name stored with Arabic letter forms; no descriptions of
// the second turn for the second pupil.
struct Desk {
    TempDb t;
    Desk()
    {
        EXPECT_TRUE(t.ok());
        mustExec("UPDATE Ostans SET OstanName = 'فارس'");
        mustExec("UPDATE Regions SET RegionName = 'ناحیه یک', OstanCode = 94");
        mustExec("UPDATE Schools SET SchoolName = 'دبستان نمونه', RegionCode = 9494");
        mustExec("INSERT INTO ClassGroups (TimeYear, TimeDore, SchoolCode, ClassCode, ClassName, GradeId) VALUES "
                 "(402, 1, 94949494, 301, 'سوم الف', 3)");
        mustExec(
            "INSERT INTO Students (StudentCode, FirstName, LastName, FatherName, NationalCode, sex, status) "
            "VALUES (3001, 'علي', 'كريمي', 'حسین', 12345678, 1, 1), (3002, 'سارا', 'زارعی', 'یوسف', 1112223334, 2, 1)");
        mustExec(
            "INSERT INTO TosifiScore VALUES (402, 1, 94949494, 3, 301, 301, 3001, 1, 2, NULL, 'خوب', 'بهتر', NULL), "
            "(402, 1, 94949494, 3, 301, 301, 3002, 1, 2, NULL, 'خوب', NULL, NULL)");
    }
};

// Runs `check` on the modal dialog that `open` shows, then closes it.
void onModal(const std::function<void()>& open, const std::function<void(QWidget*)>& check)
{
    bool seen = false;
    QTimer::singleShot(0, [&] {
        QWidget* m = QApplication::activeModalWidget();
        ASSERT_NE(m, nullptr);
        seen = true;
        check(m);
        if (auto* d = qobject_cast<QDialog*>(m))
            d->reject();
    });
    open();
    EXPECT_TRUE(seen);
}

}  // namespace

TEST(CardDeskWindows, SearchAsTypedEnterOpensTheFirstYearAndADuplicateIsRegistered)
{
    Desk desk;
    MessageRecorder msgs;
    PupilSearchWindow w;
    w.setDefaults(carddesk::CardForm::Sarvinak, QStringLiteral("1404/09/25"));
    w.show();
    auto* edit = named<QLineEdit>(&w, "searchEdit");
    auto* print = named<QPushButton>(&w, "printButton");
    EXPECT_FALSE(print->isEnabled()) << "nothing found yet";
    typeText(edit, QStringLiteral("۰۰۱۲۳۴۵۶۷۸"));  // national code, Persian digits, leading zeros
    QTRY_COMPARE(w.resultCount(), 1);
    // Stored with Arabic yeh and kaf, shown with Persian ones.
    EXPECT_EQ(named<QTreeWidget>(&w, "resultList")->topLevelItem(0)->text(1), QStringLiteral("علی کریمی"));
    EXPECT_TRUE(print->isEnabled());
    edit->clear();
    typeText(edit, QStringLiteral("کریمی"));  // typed with Persian letters
    QTRY_COMPARE(w.resultCount(), 1);
    edit->clear();
    typeText(edit, QStringLiteral("ناشناس"));
    QTRY_COMPARE(w.resultCount(), 0);
    EXPECT_FALSE(print->isEnabled());

    // Enter opens the print step of the first result's year; the card goes
    // out as a duplicate and is registered once.
    edit->clear();
    typeText(edit, QStringLiteral("3001"));
    QTemporaryDir dir;
    const QString pdf = dir.filePath("card.pdf");
    onModal([&] { QTest::keyClick(edit, Qt::Key_Return); },
            [&](QWidget* m) {
                auto* d = qobject_cast<CardPrintDialog*>(m);
                ASSERT_NE(d, nullptr);
                EXPECT_EQ(d->scope().studentCode, 3001);
                EXPECT_EQ(d->scope().yearCode, 402);
                EXPECT_FALSE(named<QLineEdit>(d, "requesterEdit")->isEnabled());
                named<QCheckBox>(d, "duplicateBox")->setChecked(true);
                EXPECT_TRUE(named<QLineEdit>(d, "requesterEdit")->isEnabled());
                typeText(named<QLineEdit>(d, "requesterEdit"), QStringLiteral("حسین کریمی"));
                EXPECT_TRUE(d->writePdfTo(pdf).ok());
                EXPECT_EQ(d->lastIssued().serial, 1);
            });
    EXPECT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(scalar("SELECT count(*) FROM DuplicateRegister WHERE StudentCode = 3001 AND "
                     "RequesterName = 'حسین کریمی'")
                  .toInt(),
              1);

    RegisterWindow r;
    r.show();
    EXPECT_EQ(r.rowCount(), 1);
    EXPECT_EQ(named<QTableWidget>(&r, "registerTable")->item(0, 3)->text(), QStringLiteral("علی کریمی"));
    typeText(named<QLineEdit>(&r, "filterEdit"), QStringLiteral("زارعی"));
    EXPECT_EQ(r.rowCount(), 0);
    named<QLineEdit>(&r, "filterEdit")->clear();
    EXPECT_EQ(r.rowCount(), 1);
    // Enter in the filter box opens no window (it pressed «خروجی اکسل»).
    QStringList opened;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* m = QApplication::activeModalWidget()) {
            opened << m->windowTitle();
            m->close();
        }
    });
    closer.start(20);
    QTest::keyClick(named<QLineEdit>(&r, "filterEdit"), Qt::Key_Return);
    QTest::qWait(100);
    EXPECT_TRUE(opened.isEmpty()) << opened.join('|').toStdString();
    const QString xls = dir.filePath("register.xls");
    EXPECT_TRUE(r.exportTo(xls).ok());
    EXPECT_GT(QFileInfo(xls).size(), 1000);
}

// The list of empty cells through a real message box: «انصراف» stops,
// «چاپ با همین وضع» goes on.
TEST(CardDeskWindows, GapsAskThroughARealBox)
{
    Desk desk;
    setMessageSink(nullptr);
    QVector<carddesk::CardGap> gaps;
    ASSERT_TRUE(carddesk::checkCards({402, 3, 0, 0}, carddesk::CardForm::Sarvinak, &gaps).ok());
    ASSERT_EQ(gaps.size(), 1);
    for (const bool goOn : {false, true}) {
        QString shown;
        QTimer::singleShot(50, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shown = box->text();
            for (QAbstractButton* b : box->buttons())
                if (b->text() == (goOn ? QStringLiteral("چاپ با همین وضع") : QStringLiteral("انصراف")))
                    b->click();
        });
        EXPECT_EQ(confirmGaps(nullptr, gaps), goOn);
        EXPECT_TRUE(shown.contains(QStringLiteral("سارا زارعی"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("توصیف نوبت دوم"))) << shown.toStdString();
    }
    EXPECT_TRUE(confirmGaps(nullptr, {}));  // nothing to say: no box
}

// A duplicate's preview carries a mark without a serial: print, PDF,
// pictures and saving from it say to print from the print step, where the
// register row is written, and do nothing; a plain card's preview prints.
TEST(CardDeskWindows, ADuplicatesPreviewSendsThePrintBackToThePrintStep)
{
    Desk desk;
    MessageRecorder msgs;
    const carddesk::PupilSearch found = carddesk::findPupils(QStringLiteral("3001"));
    ASSERT_EQ(found.pupils.size(), 1);
    CardPrintDialog d;
    d.setCard(found.pupils.first(), found.pupils.first().years.first(), carddesk::CardForm::Sarvinak,
              QStringLiteral("1404/09/25"));
    // Any other window (a file or print dialog) would mean the output went ahead.
    QStringList others;
    QTimer closer;
    closer.setInterval(50);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget* m = QApplication::activeModalWidget();
        if (m && !qobject_cast<PreviewWindow*>(m) && m != &d) {
            others << m->metaObject()->className();
            m->close();
        }
    });
    closer.start();
    for (const bool duplicate : {true, false}) {
        SCOPED_TRACE(duplicate);
        named<QCheckBox>(&d, "duplicateBox")->setChecked(duplicate);
        msgs.texts.clear();
        onModal([&] { d.onPreviewClicked(); },
                [&](QWidget* m) {
                    auto* p = qobject_cast<PreviewWindow*>(m);
                    ASSERT_NE(p, nullptr);
                    EXPECT_EQ(p->outputRefusal().isEmpty(), !duplicate);
                    if (!duplicate)
                        return;
                    p->onPrintClicked();
                    p->onPdfClicked();
                    p->onPngClicked();
                    p->onQuickExportClicked();
                    p->onSaveClicked();
                });
        if (duplicate) {
            ASSERT_EQ(msgs.texts.size(), 5);
            EXPECT_TRUE(msgs.texts.first().contains("«چاپ» یا «ذخیره PDF»")) << msgs.texts.first().toStdString();
        }
    }
    EXPECT_TRUE(others.isEmpty()) << others.join(' ').toStdString();
    EXPECT_EQ(scalar("SELECT count(*) FROM DuplicateRegister").toInt(), 0);
}
