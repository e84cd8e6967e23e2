#include "ui/reports/classwindow.h"

#include "core/db/codes.h"
#include "core/db/database.h"
#include "core/reportengine/fitpage.h"
#include "core/reportengine/reportapi.h"
#include "core/reportrows/emptyrows.h"
#include "core/reportrows/reportrows.h"
#include "ui/designer/designerapi.h"
#include "ui/evaluation/evaluationwindows.h"
#include "ui/preview/previewwindow.h"
#include "ui/preview/workprogress.h"
#include "ui/widgets/datagrid.h"
#include "ui/widgets/gridfill.h"
#include "ui/widgets/messages.h"
#include "ui/widgets/windows.h"

#include "core/db/schema.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>

namespace {

const char* const kHint = "جهت اعمال تغییرات انجام شده کلیک نمایید";

QString formTitle(FormMode formselected, const ReportDataset& rows)
{
    const QString form =
        formselected == FormMode::FormB ? QStringLiteral("خروجی فرم ب") : QStringLiteral("خروجی Sarvinak");
    QString grade = rows.value(0, QStringLiteral("Grade")).toString();
    if (grade.isEmpty())
        grade = rows.value(0, QStringLiteral("GradeId")).toString();
    return grade.isEmpty() ? form : form + QStringLiteral(" - پایه ") + grade;
}

}  // namespace

QString reportTemplateName(FormMode formselected, bool bothTurns)
{
    if (formselected == FormMode::FormB)
        return QStringLiteral("m1");
    return bothTurns ? QStringLiteral("Reportsh") : QStringLiteral("Reportsh2");
}

ClassWindow::ClassWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("kelasfrm"));
    setWindowTitle(QStringLiteral("انتخاب کلاس "));
    setLayoutDirection(Qt::RightToLeft);
    setModal(true);
    setFixedSize(640, 540);

    dbtable = new DataGrid(this);
    dbtable->setObjectName(QStringLiteral("dbtable"));
    kelasq = new QSqlQueryModel(this);

    ng = new QGroupBox(QStringLiteral("نحوه ورود نمرات"), this);
    ng->setObjectName(QStringLiteral("ng"));
    R1 = new QRadioButton(QStringLiteral("به صورت گروهی "), ng);
    R1->setObjectName(QStringLiteral("R1"));
    R1->setChecked(true);
    R2 = new QRadioButton(QStringLiteral("به صورت انفرادی"), ng);
    R2->setObjectName(QStringLiteral("R2"));
    auto* ngLayout = new QHBoxLayout(ng);
    ngLayout->addWidget(R1);
    ngLayout->addWidget(R2);
    ngLayout->addStretch();

    tarahi = new QCheckBox(QStringLiteral("طراحی"), this);
    tarahi->setObjectName(QStringLiteral("tarahi"));
    yeksafhe = new QCheckBox(QStringLiteral("کوچک کردن قلم برای جا شدن کارنامه در یک صفحه"), this);
    yeksafhe->setObjectName(QStringLiteral("yeksafhe"));

    note2 = new QLabel(
        QStringLiteral(
            "در صورتی که خروجی Sarvinak از یک صفحه بزرگتر هست با استفاده از تیک طراحی وارد حالت طراحی شوید و فونت قسمت زیر نوار نارنجی مربوط به هدف ها و یا توصیف ها را کوچکتر کنید"),
        this);
    note2->setObjectName(QStringLiteral("note2"));
    note2->setWordWrap(true);
    note2->setStyleSheet(QStringLiteral("color: red;"));

    Addbtn = new QPushButton(QStringLiteral("تایید"), this);
    Addbtn->setObjectName(QStringLiteral("Addbtn"));
    Addbtn->setToolTip(QString::fromUtf8(kHint));
    Addbtn->setDefault(true);
    RzBitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("انصراف"), this);
    RzBitBtn1->setObjectName(QStringLiteral("RzBitBtn1"));
    RzBitBtn1->setToolTip(QString::fromUtf8(kHint));
    for (QPushButton* b : {Addbtn, RzBitBtn1})
        b->setMinimumWidth(90);

    yearnote = new QLabel(this);
    yearnote->setObjectName(QStringLiteral("yearnote"));
    yearnote->setWordWrap(true);
    QFont bold = yearnote->font();
    bold.setBold(true);
    yearnote->setFont(bold);
    yearsbox = new QWidget(this);
    yearsbox->setObjectName(QStringLiteral("yearsbox"));
    auto* yearsLayout = new QHBoxLayout(yearsbox);
    yearsLayout->setContentsMargins(0, 0, 0, 0);

    moalem = new QLineEdit(this);
    moalem->setObjectName(QStringLiteral("moalem"));
    moalem->setMaxLength(61);
    moalem->setPlaceholderText(QStringLiteral("نام و نام خانوادگی"));
    teacherbtn = new QPushButton(QStringLiteral("ثبت آموزگار"), this);
    teacherbtn->setObjectName(QStringLiteral("teacherbtn"));
    teacherbtn->setToolTip(QStringLiteral(
        "در کادر «آموزگار مربوطه» کارنامه دانش آموزان این کلاس چاپ می‌شود"));
    connect(teacherbtn, &QPushButton::clicked, this, &ClassWindow::teacherbtnClick);
    connect(moalem, &QLineEdit::returnPressed, this, &ClassWindow::teacherbtnClick);
    connect(dbtable, &DataGrid::currentRowChanged, this, &ClassWindow::showTeacher);
    auto* teacherRow = new QHBoxLayout;
    teacherRow->addWidget(new QLabel(QStringLiteral("آموزگار این کلاس :"), this));
    teacherRow->addWidget(moalem, 1);
    teacherRow->addWidget(teacherbtn);

    auto* options = new QHBoxLayout;
    options->addWidget(ng);
    options->addWidget(tarahi);
    options->addWidget(yeksafhe);
    options->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Addbtn);
    buttons->addWidget(RzBitBtn1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(yearnote);
    layout->addWidget(yearsbox);
    layout->addWidget(dbtable, 1);
    layout->addLayout(teacherRow);
    layout->addLayout(options);
    layout->addWidget(note2);
    layout->addLayout(buttons);

    connect(Addbtn, &QPushButton::clicked, this, &ClassWindow::AddbtnClick);
    connect(RzBitBtn1, &QPushButton::clicked, this, &ClassWindow::RzBitBtn1Click);
}

void ClassWindow::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous())
        FormShow();
}

void ClassWindow::FormShow()
{
    const FormMode mode = m_handOver.formselected;
    note2->setVisible(mode == FormMode::Sarvinak);
    ng->setVisible(mode == FormMode::ScoreEntry);
    tarahi->setVisible(mode == FormMode::Sarvinak || mode == FormMode::FormB);
    yeksafhe->setVisible(mode == FormMode::Sarvinak);
    if (mode == FormMode::ScoreEntry) {
        Addbtn->setText(QStringLiteral("تایید"));
        Addbtn->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    } else {
        Addbtn->setText(QStringLiteral("چاپ"));
        Addbtn->setIcon(QIcon::fromTheme(QStringLiteral("document-print")));
    }
    kelasspro();
}

void ClassWindow::kelasspro()
{
    QSqlQuery q(db::database());
    q.prepare(classListSql());
    q.addBindValue(m_handOver.yearCode);
    if (!q.exec()) {
        showMessage(this, MessageKind::Error,
                    QStringLiteral("فهرست کلاس‌ها خوانده نشد.\n") +
                        db::describeError(q.lastError()));
        return;
    }
    kelasq->setQuery(std::move(q));
    while (kelasq->canFetchMore())
        kelasq->fetchMore();
    filldbgridR(kelasq, dbtable,
                {QStringLiteral("کدپایه"), QStringLiteral("پایه"), QStringLiteral("کد کلاس"), QStringLiteral("کلاس")},
                {QStringLiteral("gradeid")});
    // Like a freshly opened list, the first class is the current one.
    if (kelasq->rowCount() > 0)
        dbtable->setCurrentRow(0);
    showYearNote(kelasq->rowCount() > 0);
    showTeacher();
}

void ClassWindow::showTeacher()
{
    const bool chosen = dbtable->currentRow() >= 0;
    moalem->setEnabled(chosen);
    teacherbtn->setEnabled(chosen);
    moalem->setText(chosen
                        ? classTeacher(m_handOver.yearCode, dbtable->currentValue(QStringLiteral("ClassCode")).toInt(),
                                       dbtable->currentValue(QStringLiteral("GradeId")).toInt())
                        : QString());
}

void ClassWindow::teacherbtnClick()
{
    if (dbtable->currentRow() < 0)
        return;
    showFailure(this, saveClassTeacher(m_handOver.yearCode, dbtable->currentValue(QStringLiteral("ClassCode")).toInt(),
                                       dbtable->currentValue(QStringLiteral("GradeId")).toInt(), moalem->text()));
}

void ClassWindow::showYearNote(bool hasClasses)
{
    const int code = m_handOver.yearCode;
    const int solarYear = code < 100 ? 1300 + code : 1000 + code;
    const QString yearText = db::persianDigits(QStringLiteral("%1-%2").arg(solarYear).arg(solarYear + 1));
    const QString turn = m_handOver.bothTurns ? QStringLiteral("نوبت اول و دوم") : QStringLiteral("نوبت تابستان");
    QLayout* buttons = yearsbox->layout();
    while (QLayoutItem* item = buttons->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (hasClasses) {
        yearnote->setText(QStringLiteral("کلاس‌های سال تحصیلی %1، %2").arg(yearText, turn));
        yearsbox->hide();
        return;
    }
    QVector<int> years;
    // Unreadable years leave none, and the note then says no class is registered.
    (void)classYears(&years);
    years.removeAll(solarYear);
    if (years.isEmpty()) {
        yearnote->setText(
            QStringLiteral(
                "برای سال تحصیلی %1 هیچ کلاسی ثبت نشده است. نخست دانش آموزان را از «ورود اطلاعات» وارد کنید.")
                .arg(yearText));
        yearsbox->hide();
        return;
    }
    yearnote->setText(
        QStringLiteral(
            "برای سال تحصیلی %1 هیچ کلاسی ثبت نشده است. این سال‌ها کلاس دارند؛ با زدن هر کدام، سال پنجره اصلی هم عوض می‌شود:")
            .arg(yearText));
    auto* row = static_cast<QHBoxLayout*>(buttons);
    for (int y : years) {
        auto* b = new QPushButton(db::persianDigits(QStringLiteral("%1-%2").arg(y).arg(y + 1)), yearsbox);
        b->setObjectName(QStringLiteral("year%1").arg(y));
        connect(b, &QPushButton::clicked, this, [this, y] {
            m_handOver.yearCode = db::yearCode(y);
            emit yearChosen(y);
            kelasspro();
        });
        row->addWidget(b);
    }
    row->addStretch(1);
    yearsbox->show();
}

void ClassWindow::AddbtnClick()
{
    if (dbtable->currentRow() < 0) {
        showMessage(this, MessageKind::Information, QStringLiteral("ابتدا یک کلاس را از فهرست انتخاب کنید."));
        return;
    }
    const FormMode mode = m_handOver.formselected;
    if (mode == FormMode::ScoreEntry)
        scorepro();
    else if (mode == FormMode::Sarvinak || mode == FormMode::FormB)
        printpro();
}

void ClassWindow::RzBitBtn1Click() { close(); }

void ClassWindow::scorepro()
{
    auto field = [this](const char* name) { return dbtable->currentValue(QString::fromLatin1(name)).toString(); };
    m_handOver.selectedstr = {field("GradeId"), field("ClassCode"), field("Grade"), field("ClassName")};
    emit classChosen(m_handOver.selectedstr);
    showTstudentfrm(studentfrm, this, m_handOver, R1->isChecked());
}

void ClassWindow::printpro()
{
    const int gradeId = dbtable->currentValue(QStringLiteral("GradeId")).toInt();
    const int yearCode = m_handOver.yearCode;
    const QString name = reportTemplateName(m_handOver.formselected, m_handOver.bothTurns);
    const bool design = tarahi->isChecked();
    const bool fit = m_handOver.formselected == FormMode::Sarvinak && yeksafhe->isChecked();
    ReportContext ctx;
    ctx.shamsiDate = ShamsiDate();
    // Form B lets an object named "picture" take its image from a file the
    // user picks; the delivered templates have none. The layout runs on a
    // worker thread, the file dialog on the window's.
    if (name == QLatin1String("m1"))
        ctx.loadPicture = [this](const QString&) {
            QByteArray bytes;
            auto pick = [&] {
                const QString path = QFileDialog::getOpenFileName(this);
                QFile f(path);
                if (!path.isEmpty() && f.open(QIODevice::ReadOnly))
                    bytes = f.readAll();
            };
            if (QThread::currentThread() == thread())
                pick();
            else
                QMetaObject::invokeMethod(this, pick, Qt::BlockingQueuedConnection);
            return bytes;
        };
    const ReportTemplate tmpl = reportTemplate(name);

    Result built;
    // A cancel between building and reading leaves the rows unread: the
    // user's own stop, with nothing to say.
    Result loaded = Result::stopped();
    ReportDataset d, d1;
    PreparedReport prepared;
    const bool finished =
        runWithProgress(this, QStringLiteral("ساختن کارنامه‌ها"), [&](WorkProgress& w) {
            w.report(QStringLiteral("ساختن ردیف‌های کارنامه…"), 0, 0);
            built = buildReportRows(yearCode, gradeId, [&w] { return w.cancelled(); });
            if (!built || w.cancelled())
                return;
            w.report(QStringLiteral("خواندن ردیف‌های کارنامه…"), 0, 0);
            loaded = loadReportDatasets(&d, &d1);
            if (!loaded || design || w.cancelled())
                return;
            const auto step = [&](int done, int total) {
                return w.report(QStringLiteral("چیدن صفحه‌ها: ") + rowProgressText(done + 1, total), done,
                                total);
            };
            if (fit) {
                w.report(QStringLiteral(
                             "چیدن صفحه‌ها و جا دادن هر کارنامه در یک صفحه…"),
                         0, 0);
                prepared = prepareReportFitted(tmpl, d, d1, ctx);
            } else {
                prepared = prepareReport(tmpl, d, d1, ctx, step);
            }
        });
    if (!finished && !built)
        return;  // cancelled while the rows were built: nothing to say
    if (!built) {
        showFailure(this, built);
        return;
    }
    if (!loaded) {
        showFailure(this, loaded);
        return;
    }
    if (!finished)
        return;
    if (d.rowCount() == 0)
        if (const Result why = explainEmptyRows(yearCode, gradeId); !why) {
            showFailure(this, why);
            return;
        }
    Dataset = std::move(d);
    Dataset1 = std::move(d1);
    if (design) {
        showDesigner(designerfrm, this, name, Dataset, Dataset1, ctx);
        return;
    }
    showPreview(previewfrm, this, prepared, formTitle(m_handOver.formselected, Dataset));
}

QString ClassWindow::ShamsiDate() const { return m_handOver.ShamsiDate; }

QDialog* createClassWindow(QWidget* parent) { return new ClassWindow(parent); }
