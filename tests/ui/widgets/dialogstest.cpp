// Qt's own dialogs inside the right-to-left program: Persian words and paths
// that read left to right.
#include "core/appcore/display.h"
#include "core/appcore/folders.h"
#include "core/appcore/solardate.h"
#include "core/appcore/translations.h"
#include "ui/widgets/standarddialogs.h"
#include "ui/widgets/windowplaces.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Every caption of the dialog that holds a Latin word, apart from names that
// stay Latin in Persian too.
QStringList latinCaptions(const QWidget* dialog)
{
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    static const QStringList kept{"PDF", "A4", "mm"};
    QStringList texts;
    for (const QLabel* l : dialog->findChildren<QLabel*>())
        texts << l->text();
    for (const QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        texts << b->text();
    for (const QGroupBox* g : dialog->findChildren<QGroupBox*>())
        texts << g->title();
    for (const QTabWidget* t : dialog->findChildren<QTabWidget*>())
        for (int i = 0; i < t->count(); ++i)
            texts << t->tabText(i);
    QStringList latin;
    for (const QString& t : texts) {
        QString rest = t;
        for (const QString& k : kept)
            rest.remove(k);
        if (rest.contains(word))
            latin << t;
    }
    return latin;
}

class StandardDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (appcore::installQtTranslations().isEmpty())
            GTEST_SKIP() << "qtbase_fa.qm not installed (qt6-translations-l10n)";
        installStandardDialogFixes();
        QApplication::setLayoutDirection(Qt::RightToLeft);
    }
};

TEST_F(StandardDialogs, FileDialogSpeaksPersianAndShowsPathsLeftToRight)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("کلاس سوم")));
    QFileDialog d(nullptr, QStringLiteral("باز کردن"), dir.path());
    d.setOption(QFileDialog::DontUseNativeDialog);
    auto* model = d.findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
    d.show();
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(5000));
    EXPECT_EQ(d.findChild<QComboBox*>(QStringLiteral("lookInCombo"))->layoutDirection(), Qt::LeftToRight);
    EXPECT_GE(d.width(), 760) << "room for the name, size, type and date columns";
#ifndef Q_OS_WIN
    // Windows names file types itself, in the language of the system.
    const QModelIndex folder = model->index(QDir(dir.path()).filePath(QStringLiteral("کلاس سوم")), 2);
    EXPECT_EQ(model->data(folder).toString(), QStringLiteral("پوشه"));
#endif
    EXPECT_EQ(latinCaptions(&d), QStringList());

    // The list the user sees: Persian units, a solar date and Persian digits, a
    // type named by its suffix.
    QFile file(QDir(dir.path()).filePath(QStringLiteral("students.xls")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(3000, 'x'));
    file.close();
    QAbstractItemModel* shown = d.proxyModel();
    ASSERT_NE(shown, nullptr);
    auto* proxy = qobject_cast<QAbstractProxyModel*>(shown);
    ASSERT_NE(proxy, nullptr);
    QModelIndex row;
    for (int i = 0; i < 50 && !row.isValid(); ++i) {
        row = proxy->mapFromSource(model->index(file.fileName()));
        if (!row.isValid())
            QTest::qWait(50);
    }
    ASSERT_TRUE(row.isValid());
    EXPECT_EQ(shown->index(row.row(), 1, row.parent()).data().toString(), QStringLiteral("۲٫۹ کیلوبایت"));
    EXPECT_EQ(shown->index(row.row(), 2, row.parent()).data().toString(), QStringLiteral("پرونده XLS"));
    const QString date = shown->index(row.row(), 3, row.parent()).data().toString();
    EXPECT_TRUE(date.startsWith(appcore::persianNumerals(appcore::solarDateText(QDate::currentDate()).left(4))))
        << date.toStdString();
    EXPECT_FALSE(date.contains(QRegularExpression(QStringLiteral("[0-9A-Za-z]")))) << date.toStdString();

    // Typing a path opens the completion list; closing the dialog closes it too.
    auto* name = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->layoutDirection(), Qt::LeftToRight);
    if (QCompleter* c = name->completer()) {
        c->complete();
        d.reject();
        EXPECT_FALSE(c->popup()->isVisible());
    }
}

TEST_F(StandardDialogs, PrintDialogSpeaksPersianAndShowsItsFileLeftToRight)
{
    QTemporaryDir dir;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("کارنامه.pdf")));
    QPrintDialog d(&printer);
    d.show();
    if (auto* file = d.findChild<QLineEdit*>(QStringLiteral("filename"))) {
        EXPECT_EQ(file->layoutDirection(), Qt::LeftToRight);
        EXPECT_EQ(file->text(), printer.outputFileName()) << "the program's own choice stays";
    }
    // Printing to a file is offered where the program saves its output, not
    // in the home or current folder Qt picks.
    QPrinter plain;
    plain.setDocName(QStringLiteral("کارنامه"));
    QPrintDialog offered(&plain);
    offered.show();
    if (auto* file = offered.findChild<QLineEdit*>(QStringLiteral("filename")); file && !file->text().isEmpty())
        EXPECT_EQ(QFileInfo(file->text()).absolutePath(), QDir(appcore::outputFolder()).absolutePath());
    EXPECT_EQ(latinCaptions(&d), QStringList());
    // The printer's properties (reached only with a real printer) name their second tab too.
    EXPECT_EQ(QCoreApplication::translate("QPrintPropertiesWidget", "Advanced"), QStringLiteral("پیشرفته"));
}

// A button with a picture and a caption keeps its caption inside, off the
// far edge, with about as much room on either side of the pair.
TEST_F(StandardDialogs, ButtonCaptionBesideItsPictureStaysInside)
{
    QPixmap square(16, 16);
    square.fill(Qt::red);
    for (const char* caption : {"خیر", "انصراف", "ذخیره تغییرات"}) {
        QPushButton b(QIcon(square), QString::fromUtf8(caption));
        b.setLayoutDirection(Qt::RightToLeft);
        b.resize(b.sizeHint().width() + 40, b.sizeHint().height());
        const QImage shot = b.grab().toImage();
        // Columns holding ink: the caption's dark letters or the red picture.
        int first = -1, last = -1, pictureLeft = -1;
        for (int x = 3; x < shot.width() - 3; ++x)
            for (int y = 3; y < shot.height() - 3; ++y) {
                const QColor c = shot.pixelColor(x, y);
                const bool red = c.red() > 200 && c.green() < 80;
                if (red && pictureLeft < 0)
                    pictureLeft = x;
                if (red || c.lightness() < 100) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
            }
        ASSERT_GE(first, 0) << caption;
        EXPECT_GT(pictureLeft, first) << caption << ": the picture at the right of the caption";
        const int leftRoom = first, rightRoom = shot.width() - 1 - last;
        EXPECT_GE(leftRoom, 10) << caption;
        EXPECT_LE(std::abs(leftRoom - rightRoom), 8) << caption << " " << leftRoom << " " << rightRoom;
    }
}

TEST_F(StandardDialogs, ProgressShowsPersianPercentages)
{
    QProgressDialog d(QStringLiteral("در حال کار…"), QStringLiteral("انصراف"), 0, 200);
    d.setMinimumDuration(0);
    d.setValue(138);
    d.show();
    EXPECT_EQ(d.findChild<QProgressBar*>()->text(), QStringLiteral("۶۹٪"));
}

// A kept dialog opened again comes back where the user left it, as often as
// it is opened, and keeps the size it was given.
TEST(WindowPlaces, DialogReopensWhereItWasLeft)
{
    keepWindowPlaces();
    QWidget owner;
    owner.setGeometry(100, 100, 500, 400);
    owner.show();
    QDialog d(&owner);
    d.resize(300, 200);
    const auto openAndClose = [&d](const std::function<void()>& whileOpen) {
        QTimer::singleShot(0, &d, [&] {
            whileOpen();
            d.reject();
        });
        d.exec();
    };
    QPoint first;
    openAndClose([&] { first = d.geometry().topLeft(); });
    // Moved as a user moves it: through the window, not by the program.
    const QPoint moved = first + QPoint(-60, 45);
    openAndClose([&] {
        d.windowHandle()->setPosition(moved);
        QTest::qWait(20);
    });
    for (int reopen = 0; reopen < 3; ++reopen) {
        QPoint shown;
        openAndClose([&] { shown = d.geometry().topLeft(); });
        EXPECT_EQ(shown, moved) << "reopen " << reopen;
    }
    d.resize(340, 220);
    QSize shownSize;
    openAndClose([&] { shownSize = d.size(); });
    EXPECT_EQ(shownSize, QSize(340, 220));
}

}  // namespace
