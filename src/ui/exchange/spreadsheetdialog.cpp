#include "ui/exchange/spreadsheetdialog.h"

#include "core/appcore/bidi.h"
#include "core/appcore/display.h"

#include "core/appcore/platform.h"
#include "core/exchange/spreadsheets.h"
#include "ui/widgets/messages.h"
#include "ui/widgets/windows.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// formselected 1 or 2; false for any other value.
bool currentMode(FormMode formselected, exchange::SanaadMode* mode)
{
    if (formselected == FormMode::Students)
        *mode = exchange::SanaadMode::Students;
    else if (formselected == FormMode::Scores)
        *mode = exchange::SanaadMode::Scores;
    else
        return false;
    return true;
}

const char* kHelp[] = {
    "برای وارد نمودن مشخصات با استفاده از فایل اکسل پیش فرض لطفا مراحل زیر را انجام دهید:",
    "1- با کلید «ایجاد اکسل» فایل پیش فرض را بسازید؛ برنامه فایل ساخته شده را به شما نشان می دهد.",
    "2- به عنوان بالای هر ستون دقت کنید و همه موارد خواسته شده را در همه ردیف ها وارد کنید، حتی اگر تکراری باشند.",
    "3- ستون های کد پایه، کلاس، کد ملی، نام، نام خانوادگی و نام پدر در هیچ ردیفی نباید خالی بمانند.",
    "4- تاریخ تولد را شش رقمی و بدون جداکننده، مانند 980717 بنویسید.",
    "5- کد پایه را حتما به صورت عدد وارد کنید.",
    "6- کد کلاس همه دانش آموزان یک کلاس باید دقیقا یکسان باشد تا کلاس اضافه ساخته نشود.",
    "7- فایل تکمیل شده را به پوشه دیگری منتقل کنید تا ساختن قالب تازه آن را بازنویسی نکند.",
    "8- پس از ذخیره اطلاعات، برنامه اکسل را ببندید.",
};

const char* kScoresHelp[] = {
    "برای وارد نمودن نمره‌ها با استفاده از فایل اکسل لطفا مراحل زیر را انجام دهید:",
    "1- نخست مشخصات دانش آموزان را از «ورود اطلاعات» و «ورود مشخصات دانش آموزان از اکسل» وارد کنید؛ فایل نمره‌ها از روی آنها ساخته می‌شود.",
    "2- با کلید «ایجاد اکسل» فایل نمره‌ها را بسازید؛ برای هر دانش آموز و هر درس یک ردیف دارد.",
    "3- در ستون‌های نوبت اول، نوبت دوم و نوبت تابستان سطح هر درس را با عدد بنویسید: 1 خیلی خوب، 2 خوب، 3 قابل قبول، 4 نیاز به تلاش بیشتر.",
    "4- ستون‌های کد پایه، کد کلاس، کد دانش آموز و کد درس را تغییر ندهید.",
    "5- فایل تکمیل شده را به پوشه دیگری منتقل کنید تا ساختن قالب تازه آن را بازنویسی نکند.",
    "6- پس از ذخیره اطلاعات، برنامه اکسل را ببندید.",
};

template <size_t N> QString helpText(const char* const (&lines)[N])
{
    // Rich text only to give the tall Persian lines some room.
    QString help;
    for (const char* line : lines)
        help += QStringLiteral("<div style=\"line-height:135%\">%1</div>")
                    .arg(appcore::persianNumerals(QString::fromUtf8(line)).toHtmlEscaped());
    return help;
}

}  // namespace

SpreadsheetDialog::SpreadsheetDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("spreadsheetDialog"));
    setWindowTitle(QStringLiteral("دریافت مشخصات دانش آموزان  یا تلفن آنها"));
    setLayoutDirection(Qt::RightToLeft);
    setFont(QFont(QStringLiteral("B Titr"), 10));

    auto* upper = new QGroupBox(this);
    upper->setObjectName(QStringLiteral("stepsBox"));
    auto* grid = new QGridLayout(upper);
    auto label = [&](const QString& name, const QString& text) {
        auto* l = new QLabel(text, upper);
        l->setObjectName(name);
        return l;
    };
    templateButton = new QPushButton(QStringLiteral("ایجاد اکسل"), upper);
    templateButton->setObjectName(QStringLiteral("templateButton"));
    templateButton->setToolTip(QStringLiteral("ایجاد فایل اکسل ورود اطلاعات دانش آموزان "));
    pathEdit = new QLineEdit(upper);
    pathEdit->setObjectName(QStringLiteral("pathEdit"));
    pathEdit->setLayoutDirection(Qt::LeftToRight);
    pathEdit->setMinimumWidth(260);
    chooseButton = new QPushButton(QStringLiteral("انتخاب فایل اکسل تکمیل شده"), upper);
    chooseButton->setObjectName(QStringLiteral("chooseButton"));
    chooseButton->setToolTip(QStringLiteral("فايل اكسل تکمیل شده را  با استفاده از اين كليد \n"
                                            "وارد برنامه نماييد\n"
                                            "توجه: حتما برنامه اکسل را بعد از ذخیره اطلاعات ببندید "));
    importButton = new QPushButton(QStringLiteral("استخراج اطلاعات"), upper);
    importButton->setObjectName(QStringLiteral("importButton"));
    importButton->setToolTip(QStringLiteral("برای استخراج اطلاعات فایل اکسل انتخاب شده بر روی این کلید کلیک نمایید"));
    for (QWidget* w : {static_cast<QWidget*>(templateButton), static_cast<QWidget*>(chooseButton),
                       static_cast<QWidget*>(importButton)})
        w->setToolTipDuration(50000);

    grid->addWidget(
        label(QStringLiteral("step1Label"), QStringLiteral("1- ایجاد قالب فایل اکسل برای ورود مشخصات  یا تلفن آنها")),
        0, 0);
    grid->addWidget(templateButton, 0, 1, Qt::AlignLeading);
    grid->addWidget(label(QStringLiteral("step2Label"), QStringLiteral("2- آدرس فایل اکسل تکمیل شده ")), 1, 0);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(pathEdit, 1);
    pathRow->addWidget(chooseButton);
    grid->addLayout(pathRow, 1, 1);
    grid->addWidget(
        label(QStringLiteral("step3Label"), QStringLiteral("3- استخراج مشخصات و یا تلفن از فایل انتخاب شده")), 2, 0);
    grid->addWidget(importButton, 2, 1, Qt::AlignLeading);
    replaceButton = new QRadioButton(
        QStringLiteral(
            "جایگزینی همه دانش آموزان، کلاس‌ها و نمره‌ها با پرونده"),
        upper);
    replaceButton->setObjectName(QStringLiteral("replaceButton"));
    updateButton = new QRadioButton(
        QStringLiteral(
            "به‌روزرسانی: افزودن دانش آموزان تازه و به‌روز کردن مشخصات، بی هیچ حذفی"),
        upper);
    updateButton->setObjectName(QStringLiteral("updateButton"));
    updateButton->setToolTip(QStringLiteral(
        "دانش آموزان با کد دانش آموزی شناخته می‌شوند؛ عکس‌ها، نمره‌ها و توصیف‌ها و دانش آموزانی که در پرونده نیستند می‌مانند."));
    replaceButton->setChecked(true);
    auto* modes = new QVBoxLayout;
    modes->addWidget(replaceButton);
    modes->addWidget(updateButton);
    grid->addLayout(modes, 3, 1);
    grid->setColumnStretch(1, 1);

    auto* lower = new QGroupBox(QStringLiteral("راهنما"), this);
    lower->setObjectName(QStringLiteral("helpBox"));
    auto* lowerLayout = new QVBoxLayout(lower);
    helpLabel = new QLabel(helpText(kHelp), lower);
    helpLabel->setTextFormat(Qt::RichText);
    helpLabel->setObjectName(QStringLiteral("helpLabel"));
    helpLabel->setWordWrap(true);
    helpLabel->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    QFont bold = helpLabel->font();
    bold.setBold(true);
    helpLabel->setFont(bold);
    helpLabel->setStyleSheet(QStringLiteral("color: #0000ff;"));
    lowerLayout->addWidget(helpLabel);

    auto* main = new QVBoxLayout(this);
    main->addWidget(upper);
    main->addWidget(lower);
    main->setSizeConstraint(QLayout::SetFixedSize);
    helpLabel->setFixedWidth(720);
    // A fixed-size dialog takes the label's plain size hint; make room for
    // every wrapped line.
    helpLabel->setMinimumHeight(helpLabel->heightForWidth(720) + helpLabel->fontMetrics().height() / 2);

    openDialog = new QFileDialog(this);
    openDialog->setObjectName(QStringLiteral("openDialog"));
    openDialog->setOption(QFileDialog::DontUseNativeDialog);
    openDialog->setFileMode(QFileDialog::ExistingFile);
    openDialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Newer spreadsheet programs save .xlsx; both are read.
    openDialog->setNameFilter(QStringLiteral("Excel (*.xls *.xlsx)"));
    openDialog->setLayoutDirection(Qt::RightToLeft);

    connect(templateButton, &QPushButton::clicked, this, &SpreadsheetDialog::onTemplateClicked);
    connect(chooseButton, &QPushButton::clicked, this, &SpreadsheetDialog::onChooseClicked);
    connect(importButton, &QPushButton::clicked, this, &SpreadsheetDialog::onImportClicked);
    // Enter in the path box reads the file named there (the import asks before
    // it replaces anything); no button is pressed by Enter elsewhere, so it
    // never writes a template over one the user may have filled.
    for (QPushButton* b : {templateButton, chooseButton, importButton})
        b->setAutoDefault(false);
    connect(pathEdit, &QLineEdit::returnPressed, this, &SpreadsheetDialog::onImportClicked);
}

void SpreadsheetDialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    showMode();
}

void SpreadsheetDialog::showMode()
{
    templateButton->setEnabled(true);
    // A workbook chosen for the other mode is not the one to read now.
    if (m_handOver.formselected != m_shownMode)
        pathEdit->clear();
    m_shownMode = m_handOver.formselected;
    exchange::SanaadMode mode = exchange::SanaadMode::Scores;
    const bool students = currentMode(m_handOver.formselected, &mode) && mode == exchange::SanaadMode::Students;
    replaceButton->setVisible(students);
    updateButton->setVisible(students);
    const bool scores = m_handOver.formselected == FormMode::Scores;
    setWindowTitle(scores ? QStringLiteral("دریافت نمرات دانش آموزان از اکسل")
                          : QStringLiteral("دریافت مشخصات دانش آموزان  یا تلفن آنها"));
    findChild<QLabel*>(QStringLiteral("step1Label"))
        ->setText(scores ? QStringLiteral("1- ایجاد قالب فایل اکسل برای ورود نمرات")
                         : QStringLiteral("1- ایجاد قالب فایل اکسل برای ورود مشخصات  یا تلفن آنها"));
    findChild<QLabel*>(QStringLiteral("step3Label"))
        ->setText(scores ? QStringLiteral("3- استخراج نمرات از فایل انتخاب شده")
                         : QStringLiteral("3- استخراج مشخصات و یا تلفن از فایل انتخاب شده"));
    templateButton->setToolTip(scores ? QStringLiteral("ایجاد فایل اکسل ورود نمرات دانش آموزان")
                                      : QStringLiteral("ایجاد فایل اکسل ورود اطلاعات دانش آموزان "));
    helpLabel->setText(scores ? helpText(kScoresHelp) : helpText(kHelp));
    helpLabel->setMinimumHeight(helpLabel->heightForWidth(720) + helpLabel->fontMetrics().height() / 2);
}

void SpreadsheetDialog::onTemplateClicked()
{
    exchange::SanaadMode mode;
    if (!currentMode(m_handOver.formselected, &mode))
        return;
    const QString path = exchange::defaultTemplatePath(mode);
    // A template written earlier may hold the user's typing.
    if (QFileInfo::exists(path) &&
        !askYesNo(this, QStringLiteral(
                            "فایل «%1» از پیش هست و شاید اطلاعاتی در آن نوشته باشید. فایل تازه به جای آن نوشته شود؟")
                            .arg(appcore::shownPath(path)))) {
        showMessage(this, MessageKind::Information,
                    QStringLiteral("فایل «%1» دست نخورد.").arg(appcore::shownPath(path)));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Result written = exchange::writeTemplate(mode, path);
    QApplication::restoreOverrideCursor();
    if (!showFailure(this, written))
        return;
    if (!appcore::platform().openDocument(path))
        showMessage(
            this, MessageKind::Warning,
            QStringLiteral(
                "فایل «%1» ساخته شد، ولی برنامه‌ای برای باز کردن آن پیدا نشد.")
                .arg(appcore::shownPath(path)));
}

void SpreadsheetDialog::onChooseClicked()
{
    exchange::SanaadMode mode = exchange::SanaadMode::Students;
    currentMode(m_handOver.formselected, &mode);
    const QString preset = exchange::defaultTemplatePath(mode);
    openDialog->setDirectory(QFileInfo(preset).absolutePath());
    openDialog->selectFile(preset);
    if (openDialog->exec() != QDialog::Accepted || openDialog->selectedFiles().isEmpty())
        return;
    pathEdit->setText(QDir::toNativeSeparators(openDialog->selectedFiles().first()));
}

void SpreadsheetDialog::onImportClicked()
{
    const QString path = pathEdit->text().trimmed();
    exchange::SanaadMode mode;
    if (path.isEmpty() || !currentMode(m_handOver.formselected, &mode))
        return;
    exchange::ImportRequest req;
    req.mode = mode;
    req.yearCode = m_handOver.yearCode;
    req.schoolCode = m_handOver.SchoolCode;
    req.path = QDir::fromNativeSeparators(path);
    if (!progress) {
        progress = new QProgressDialog(this);
        progress->setObjectName(QStringLiteral("progress"));
        progress->setWindowTitle(windowTitle());
        progress->setLabelText(QStringLiteral("در حال ورود اطلاعات از فایل اکسل…"));
        progress->setCancelButtonText(QStringLiteral("انصراف"));
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(0);
        progress->setAutoReset(false);
        progress->setAutoClose(false);
        progress->reset();
        progress->hide();
    }
    req.progress = [this](int done, int total) {
        if (total <= kProgressRows)
            return true;
        if (!progress->isVisible()) {
            progress->setRange(0, total);
            progress->setValue(0);
            progress->show();
        }
        progress->setValue(done);
        QCoreApplication::processEvents();
        return !progress->wasCanceled();
    };
    req.update = mode == exchange::SanaadMode::Students && updateButton->isChecked();
    req.confirm = [this](const exchange::ImportPreview& p) {
        QApplication::restoreOverrideCursor();
        const bool yes = askYesNo(
            this,
            p.text() +
                QStringLiteral(
                    ".\nپیش از آن یک نسخه پشتیبان از پایگاه داده در پوشه backups کنار آن ساخته می‌شود. ادامه داده شود؟"));
        QApplication::setOverrideCursor(Qt::WaitCursor);
        return yes;
    };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const exchange::ImportResult r = exchange::importWorkbook(req);
    QApplication::restoreOverrideCursor();
    progress->hide();
    progress->reset();
    showMessage(this,
                r.ok() ? MessageKind::Information : (r.result.wasStopped() ? MessageKind::Warning : MessageKind::Error),
                exchange::importSummary(mode, r));
}

QDialog* createSpreadsheetDialog(QWidget* parent) { return new SpreadsheetDialog(parent); }
