/*
 * Shows a fixed-size dialog that explains how to gather pupil photos, then imports a whole folder
 * of them in one go. The import button runs chooseFolder(), which shows a hint, asks for a folder
 * and passes it to importFolder(). importFolder() calls students::importPhotoFolder with the
 * large-photo rule from the two radio buttons and a progress callback that can stop the import,
 * then reports the outcome in one message. InstructionLabel repaints the help text through
 * QTextDocument so its right-to-left lines stay on the right edge.
 */
#include "ui/students/photofolderwindow.h"

#include "core/appcore/display.h"
#include "ui/widgets/messages.h"
#include "ui/widgets/windows.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>

namespace {

// A word-wrapped right-to-left label whose lines all hug the right edge:
// QLabel pushes a line that ends in a space off that edge.
class InstructionLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // A fresh document is laid out on every paint from the label's current font, text and contents
    // rectangle, so font or size changes need no extra step.
    void paintEvent(QPaintEvent*) override
    {
        QTextDocument doc;
        doc.setDefaultFont(font());
        doc.setDocumentMargin(0);
        // AlignAbsolute makes "right" mean the physical right edge whatever the layout direction.
        // IncludeTrailingSpaces lays out trailing spaces as part of the line.
        QTextOption o(Qt::AlignRight | Qt::AlignAbsolute);
        o.setTextDirection(Qt::RightToLeft);
        o.setWrapMode(QTextOption::WordWrap);
        o.setFlags(QTextOption::IncludeTrailingSpaces);
        doc.setDefaultTextOption(o);
        doc.setPlainText(text());
        const QRect r = contentsRect();
        doc.setTextWidth(r.width());
        QPainter p(this);
        // Translating to contentsRect's corner keeps the label's frame and margins clear of the
        // text.
        p.translate(r.topLeft());
        doc.drawContents(&p, QRectF(0, 0, r.width(), r.height()));
    }
};

}  // namespace

PhotoFolderWindow::PhotoFolderWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("photoFolderWindow"));
    setWindowTitle(QStringLiteral("دریافت عکس دانش آموزان از سیدا"));
    setLayoutDirection(Qt::RightToLeft);
    setFont(QFont(QStringLiteral("Segoe UI"), 9));
    // The layout below must fit within 740×205. The help label takes all spare height because of
    // its stretch factor of 1.
    setFixedSize(740, 205);

    helpLabel = new InstructionLabel(this);
    helpLabel->setObjectName(QStringLiteral("helpLabel"));
    QFont f(QStringLiteral("B Nazanin"));
    f.setPointSizeF(11.25);
    helpLabel->setFont(f);
    helpLabel->setWordWrap(true);
    helpLabel->setText(
        QStringLiteral(
            "برای وارد نمودن عکس همه دانش آموزان  به صورت زیر عمل کنید   وارد قسمت مشخصات فردی و پرونده تحصیلی دانش آموزان شوید ") +
        QLatin1Char('\n') +
        QStringLiteral(
            "در این قسمت که مشخصات دانش آموزان همراه با عکس آنها نمایش داده می شود، هر صفحه را با کلیک راست و گزینه Save As یا با Control+S ذخیره کنید. همه صفحه ها را با یک نام و در یک جا ذخیره کنید و هر بار پرسش جایگزینی را تایید کنید تا هر ذخیره جای ذخیره قبلی را بگیرد. در پایان پوشه ای هم نام با فایل html ساخته می شود که عکس همه دانش آموزان در آن است؛ اگر این پوشه روی دسکتاپ است، آن را به درایو D یا E منتقل کنید."));

    // Camera photos are far larger than the card needs; scaling keeps the
    // pupil's photo, skipping leaves it out.
    scaleLargeButton = new QRadioButton(
        QStringLiteral(
            "عکس بزرگ‌تر از %1 مگابایت به اندازه عکس کارنامه کوچک شود")
            .arg(appcore::shownNumber(students::kMaxPhotoBytes / (1024 * 1024))),
        this);
    scaleLargeButton->setObjectName(QStringLiteral("scaleLargeButton"));
    // Both buttons are children of the dialog and are auto-exclusive, so checking one clears the
    // other. Scaling is the default, and importFolder reads only skipLargeButton.
    scaleLargeButton->setChecked(true);
    skipLargeButton =
        new QRadioButton(QStringLiteral("عکس بزرگ‌تر از %1 مگابایت کنار گذاشته شود")
                             .arg(appcore::shownNumber(students::kMaxPhotoBytes / (1024 * 1024))),
                         this);
    skipLargeButton->setObjectName(QStringLiteral("skipLargeButton"));

    importButton = new QPushButton(QStringLiteral("وارد نمودن عکس دانش آموزان از داخل پوشه به صورت یکجا"), this);
    importButton->setObjectName(QStringLiteral("importButton"));
    importButton->setMinimumHeight(32);
    connect(importButton, &QPushButton::clicked, this, &PhotoFolderWindow::chooseFolder);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 10);
    layout->addWidget(helpLabel, 1);
    auto* large = new QHBoxLayout;
    large->addWidget(scaleLargeButton);
    large->addWidget(skipLargeButton);
    large->addStretch(1);
    layout->addLayout(large);
    layout->addWidget(importButton, 0, Qt::AlignHCenter);
}

void PhotoFolderWindow::chooseFolder()
{
    showMessage(
        this, MessageKind::Information,
        QStringLiteral(
            " در صورتي كه عكس دانش آموزان را با فرمت   jpg      و با كد دانش آموزي در پوشه يا فولدر خاصي قرار داده ايد كافي است  آدرس پوشه را به برنامه بدهيد برنامه براي همه دانش آموزان داخل پايگاه اطلاعاتي كه داراي عكس در پوشه معرفي شده هستند عكس وارد خواهد نمود "));
    // An empty result means the folder dialog was cancelled.
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("پوشه عکس دانش آموزان"));
    if (folder.isEmpty()) {
        showMessage(this, MessageKind::Information,
                    QStringLiteral("پوشه‌ای انتخاب نشد؛ هیچ عکسی وارد نشد."));
        return;
    }
    importFolder(folder);
}

students::PhotoImportResult PhotoFolderWindow::importFolder(const QString& folder)
{
    // A 0–0 range shows a busy indicator until the first callback sets the real maximum.
    QProgressDialog progress(QStringLiteral("در حال وارد کردن عکس دانش آموزان…"), QStringLiteral("انصراف"), 0, 0, this);
    progress.setObjectName(QStringLiteral("progress"));
    progress.setWindowTitle(windowTitle());
    progress.setWindowModality(Qt::WindowModal);
    // Imports that finish within half a second never show the dialog.
    progress.setMinimumDuration(500);
    progress.setAutoReset(false);
    const students::LargePhoto large =
        skipLargeButton->isChecked() ? students::LargePhoto::Skip : students::LargePhoto::Scale;
    // Returning false once Cancel is pressed asks importPhotoFolder to stop, which then reports
    // wasStopped().
    const students::PhotoImportResult r = students::importPhotoFolder(folder, large, [&progress](int done, int total) {
        progress.setMaximum(total);
        progress.setValue(done);
        return !progress.wasCanceled();
    });
    progress.close();
    // A stop is checked before a failure, so a cancelled import gets its own message and not an
    // error box.
    if (r.result.wasStopped())
        showMessage(this, MessageKind::Information,
                    QStringLiteral("وارد کردن عکس‌ها لغو شد؛ هیچ عکسی ذخیره نشد."));
    else if (!r.ok())
        showFailure(this, r.result);
    else
        showMessage(this, MessageKind::Information, r.summary());
    // The result is returned as well as shown, so a caller can see the outcome without reading the
    // message.
    return r;
}

// Matches the QDialog* (*)(QWidget*) factory shape that MainWindow::openWindow takes.
QDialog* createPhotoFolderWindow(QWidget* parent) { return new PhotoFolderWindow(parent); }
