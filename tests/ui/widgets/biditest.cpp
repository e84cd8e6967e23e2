#include "core/appcore/bidi.h"
#include "core/appcore/display.h"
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
const QString LRI(QChar(0x2066)), FSI(QChar(0x2068)), PDI(QChar(0x2069)), LRM(QChar(0x200E));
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
         QStringLiteral("پرونده «") + LRI + QStringLiteral("/") + LRM + QStringLiteral("home/") + LRM +
             QStringLiteral("مدرسه/") + LRM + QStringLiteral("نمرات کلاس سوم.xls") + PDI +
             QStringLiteral("» باز نشد.")},
        // a bare file name takes the direction of its first letter
        {QStringLiteral("«report.pdf» ساخته شد"),
         QStringLiteral("«") + FSI + QStringLiteral("report.pdf") + PDI + QStringLiteral("» ساخته شد")},
        // engine words outside guillemets: one run, the closing full stop outside
        {QStringLiteral("خطا: database or disk is full."),
         QStringLiteral("خطا: ") + FSI + QStringLiteral("database or disk is full") + PDI + QStringLiteral(".")},
        // a date with slashes reads right as it is
        {QStringLiteral("تاریخ 1402/06/31 است"), QStringLiteral("تاریخ 1402/06/31 است")},
        // a path put in already isolated is kept; the rest is still looked at
        {QStringLiteral("«") + LRI + QStringLiteral("/a/b") + PDI + QStringLiteral("» ذخیره شد: disk full"),
         QStringLiteral("«") + LRI + QStringLiteral("/a/b") + PDI + QStringLiteral("» ذخیره شد: ") + FSI +
             QStringLiteral("disk full") + PDI},
        // lines are isolated one by one
        {QStringLiteral("نشد\nno such table"), QStringLiteral("نشد\n") + FSI + QStringLiteral("no such table") + PDI},
    };
    for (const auto& c : cases)
        EXPECT_EQ(appcore::isolateForDisplay(c.in).toStdString(), c.out.toStdString()) << c.in.toStdString();

    const QString once = appcore::isolateForDisplay(cases[1].in);
    EXPECT_EQ(appcore::isolateForDisplay(once), once) << "isolating twice must not nest";
    // Shown with the system's own separators.
    const QString sep = QDir::toNativeSeparators(QStringLiteral("/"));
    EXPECT_EQ(appcore::shownPath(QStringLiteral("/a/b.xls")),
              LRI + sep + LRM + QStringLiteral("a") + sep + LRM + QStringLiteral("b.xls") + PDI);
}

// Numbers in windows: Persian digits, percent sign and decimal separator;
// isolated runs (paths, the engine's words) keep theirs.
TEST(Display, NumbersNamesAndSizesReadPersian)
{
    const struct {
        QString in, out;
    } numerals[] = {
        {QStringLiteral("از 62 ردیف، 60 ثبت شد"), QStringLiteral("از ۶۲ ردیف، ۶۰ ثبت شد")},
        {QStringLiteral("69%"), QStringLiteral("۶۹٪")},
        {QStringLiteral("2.09 و 5."), QStringLiteral("۲٫۰۹ و ۵.")},
        {QStringLiteral("1402/06/31"), QStringLiteral("۱۴۰۲/۰۶/۳۱")},
        {QStringLiteral("7 ") + LRI + QStringLiteral("/x/2024.pdf") + PDI,
         QStringLiteral("۷ ") + LRI + QStringLiteral("/x/2024.pdf") + PDI},
    };
    for (const auto& c : numerals)
        EXPECT_EQ(appcore::persianNumerals(c.in).toStdString(), c.out.toStdString());
    EXPECT_EQ(appcore::shownText(QStringLiteral("پرونده «/t/a2.xls» با 3 خطا: error 11")).toStdString(),
              (QStringLiteral("پرونده «") + LRI + QStringLiteral("/") + LRM + QStringLiteral("t/") + LRM +
               QStringLiteral("a2.xls") + PDI + QStringLiteral("» با ۳ خطا: ") + FSI + QStringLiteral("error 11") + PDI)
                  .toStdString());
    EXPECT_EQ(appcore::shownNumber(1402), QStringLiteral("۱۴۰۲"));
    EXPECT_EQ(appcore::shownSize(512), QStringLiteral("۵۱۲ بایت"));
    EXPECT_EQ(appcore::shownSize(2191523), QStringLiteral("۲٫۱ مگابایت"));
    EXPECT_EQ(appcore::shownSize(300 * 1024), QStringLiteral("۳۰۰ کیلوبایت"));
    // Stored Arabic forms shown with Persian letters; the text is otherwise kept.
    EXPECT_EQ(appcore::persianLetters(QStringLiteral("فارسي - كار و فناوري")), QStringLiteral("فارسی - کار و فناوری"));
}

// Through the real message box: Qt's Persian texts loaded, the path isolated.
TEST(Bidi, RealMessageBoxShowsIsolatedPathAndPersianButtons)
{
    const QString loaded = appcore::installQtTranslations();
    if (loaded.isEmpty())
        GTEST_SKIP() << "qtbase_fa.qm not installed (qt6-translations-l10n)";
    QDialogButtonBox buttons(QDialogButtonBox::Open | QDialogButtonBox::Cancel);
    EXPECT_NE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("&Cancel"));
    EXPECT_NE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));

    setMessageSink({});
    QString boxText;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                boxText = box->text();
                box->accept();
            }
    });
    showMessage(nullptr, MessageKind::Error, QStringLiteral("پرونده «/tmp/ب/الف.xls» از 12 ردیف باز نشد."));
    EXPECT_TRUE(boxText.contains(LRI + QStringLiteral("/") + LRM + QStringLiteral("tmp/") + LRM + QStringLiteral("ب/") +
                                 LRM + QStringLiteral("الف.xls") + PDI))
        << boxText.toStdString();
    EXPECT_TRUE(boxText.contains(QStringLiteral("از ۱۲ ردیف"))) << boxText.toStdString();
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
