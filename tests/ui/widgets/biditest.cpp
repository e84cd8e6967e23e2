#include "core/appcore/bidi.h"
#include "core/appcore/translations.h"
#include "ui/widgets/messages.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
const QString LRI(QChar(0x2066)), FSI(QChar(0x2068)), PDI(QChar(0x2069));
}

TEST(Bidi, PathsAndLatinRunsAreIsolated)
{
    const struct {
        QString in, out;
    } cases[] = {
        // a Persian sentence without Latin text stays as it is
        {QStringLiteral("درس «فارسي» ثبت شد."), QStringLiteral("درس «فارسي» ثبت شد.")},
        // a path in guillemets, with Persian folder names inside
        {QStringLiteral("پرونده «/home/مدرسه/نمرات کلاس سوم.xls» باز نشد."),
         QStringLiteral("پرونده «") + LRI + QStringLiteral("/home/مدرسه/نمرات کلاس سوم.xls") + PDI +
             QStringLiteral("» باز نشد.")},
        // a bare file name takes the direction of its first letter
        {QStringLiteral("«report.pdf» ساخته شد"),
         QStringLiteral("«") + FSI + QStringLiteral("report.pdf") + PDI + QStringLiteral("» ساخته شد")},
        // engine words outside guillemets: one run, the closing full stop outside
        {QStringLiteral("خطا: database or disk is full."),
         QStringLiteral("خطا: ") + FSI + QStringLiteral("database or disk is full") + PDI + QStringLiteral(".")},
        // a date with slashes in running text
        {QStringLiteral("تاریخ 1402/06/31 است"),
         QStringLiteral("تاریخ ") + LRI + QStringLiteral("1402/06/31") + PDI + QStringLiteral(" است")},
        // lines are isolated one by one
        {QStringLiteral("نشد\nno such table"), QStringLiteral("نشد\n") + FSI + QStringLiteral("no such table") + PDI},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isolateForDisplay(c.in).toStdString(), c.out.toStdString()) << c.in.toStdString();

    const QString once = isolateForDisplay(cases[1].in);
    EXPECT_EQ(isolateForDisplay(once), once) << "isolating twice must not nest";
    // Shown with the system's own separators.
    EXPECT_EQ(shownPath(QStringLiteral("/a/b.xls")), LRI + QDir::toNativeSeparators(QStringLiteral("/a/b.xls")) + PDI);
}

// Through the real message box: Qt's Persian texts loaded, the path isolated.
TEST(Bidi, RealMessageBoxShowsIsolatedPathAndPersianButtons)
{
    const QString loaded = installQtTranslations();
    if (loaded.isEmpty())
        GTEST_SKIP() << "qtbase_fa.qm not installed (qt6-translations-l10n)";
    QDialogButtonBox buttons(QDialogButtonBox::Open | QDialogButtonBox::Cancel);
    EXPECT_NE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("&Cancel"));
    EXPECT_NE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));

    setMessageSink({});
    QString shownText;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                shownText = box->text();
                box->accept();
            }
    });
    showMessage(nullptr, MessageKind::Error, QStringLiteral("پرونده «/tmp/x.xls» باز نشد."));
    EXPECT_TRUE(shownText.contains(LRI + QStringLiteral("/tmp/x.xls") + PDI)) << shownText.toStdString();
}

// Enter on a real question box: "no" unless the question only keeps work.
TEST(Messages, EnterAnswersTheDefaultOfAQuestion)
{
    setMessageSink({});
    for (const bool yesByDefault : {false, true}) {
        QTimer::singleShot(0, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                    QTest::keyClick(box, Qt::Key_Return);
        });
        EXPECT_EQ(askYesNo(nullptr, QStringLiteral("دانش آموز حذف شود؟"), yesByDefault), yesByDefault);
    }
}
