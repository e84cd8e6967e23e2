#include "ui/widgets/backupwindow.h"

#include "core/db/backup.h"
#include "core/db/database.h"
#include "ui/widgets/messages.h"

#include "core/db/schema.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The list of backups both windows show: date (the backup's name kept with
// it), the action it was taken before, its size and, when asked, its pupils.
QTableWidget* makeBackupList(QWidget* parent, bool withPupils)
{
    auto* list = new QTableWidget(0, withPupils ? 4 : 3, parent);
    list->setObjectName(QStringLiteral("backupList"));
    QStringList headings{QStringLiteral("تاریخ و ساعت"), QStringLiteral("گرفته شده"), QStringLiteral("اندازه")};
    if (withPupils)
        headings << QStringLiteral("دانش‌آموزان");
    list->setHorizontalHeaderLabels(headings);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->verticalHeader()->hide();
    list->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    for (int c = 0; c < list->columnCount(); ++c)
        if (c != 1)
            list->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    return list;
}

void fillBackupList(QTableWidget* list, const QVector<db::BackupInfo>& backups)
{
    const bool withPupils = list->columnCount() > 3;
    list->setRowCount(0);
    list->setRowCount(backups.size());
    for (int r = 0; r < backups.size(); ++r) {
        const db::BackupInfo& b = backups[r];
        auto* when = new QTableWidgetItem(db::persianDigits(b.when));
        when->setData(Qt::UserRole, b.name);
        when->setToolTip(b.name);
        list->setItem(r, 0, when);
        list->setItem(r, 1, new QTableWidgetItem(b.action));
        list->setItem(r, 2, new QTableWidgetItem(db::sizeText(b.size)));
        if (withPupils) {
            const int pupils = db::backupPupilCount(b.path);
            list->setItem(r, 3,
                          new QTableWidgetItem(pupils < 0 ? QStringLiteral("خوانده نشد")
                                                          : db::persianDigits(QString::number(pupils))));
        }
    }
}

// The chosen backup's file name once the user has agreed to `question`
// (%1 its date, %2 its action); empty when nothing is chosen or the answer is no.
QString askForChosenBackup(QWidget* parent, QTableWidget* list, const QString& question)
{
    const int row = list->currentRow();
    if (row < 0)
        return {};
    if (!askYesNo(parent, question.arg(list->item(row, 0)->text(), list->item(row, 1)->text())))
        return {};
    return list->item(row, 0)->data(Qt::UserRole).toString();
}

}  // namespace

BackupWindow::BackupWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("backupWindow"));
    setWindowTitle(QStringLiteral("بازگرداندن نسخه پشتیبان"));
    setLayoutDirection(Qt::RightToLeft);
    resize(640, 420);
    auto* lay = new QVBoxLayout(this);
    auto* note = new QLabel(
        QStringLiteral(
            "پیش از هر کاری که اطلاعات را یکجا جایگزین یا حذف می‌کند، نسخه‌ای از پایگاه داده نگه داشته می‌شود (تا %1 نسخه آخر). نسخه‌ای را برگزینید تا پایگاه داده به همان حالت برگردد.")
            .arg(db::persianDigits(QString::number(db::kBackupsKept))),
        this);
    note->setWordWrap(true);
    lay->addWidget(note);
    backupList = makeBackupList(this, false);
    lay->addWidget(backupList, 1);
    auto* buttons = new QHBoxLayout;
    restoreButton = new QPushButton(QStringLiteral("بازگرداندن"), this);
    restoreButton->setObjectName(QStringLiteral("restoreButton"));
    closeButton = new QPushButton(QStringLiteral("بستن"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    buttons->addStretch(1);
    buttons->addWidget(restoreButton);
    buttons->addWidget(closeButton);
    lay->addLayout(buttons);
    connect(restoreButton, &QPushButton::clicked, this, &BackupWindow::onRestoreClicked);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(backupList, &QTableWidget::itemSelectionChanged, this,
            [this] { restoreButton->setEnabled(backupList->currentRow() >= 0); });
}

void BackupWindow::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    reloadBackups();
}

void BackupWindow::reloadBackups()
{
    const QVector<db::BackupInfo> list = db::listBackups(db::database().databaseName());
    fillBackupList(backupList, list);
    if (!list.isEmpty())
        backupList->setCurrentCell(0, 0);
    restoreButton->setEnabled(!list.isEmpty());
}

void BackupWindow::onRestoreClicked()
{
    const QString name = askForChosenBackup(
        this, backupList,
        QStringLiteral(
            "پایگاه داده به حالت نسخه پشتیبان %1 (%2) برگردانده شود؟\nهرچه پس از آن وارد شده کنار می‌رود، ولی حالت کنونی نیز پیش از آن در یک نسخه پشتیبان نگه داشته می‌شود."));
    if (name.isEmpty())
        return;
    if (!showFailure(this, db::restoreBackup(name))) {
        reloadBackups();
        return;
    }
    emit restored();
    showMessage(this, MessageKind::Information, QStringLiteral("نسخه پشتیبان بازگردانده شد."));
    reloadBackups();
}

DamageDialog::DamageDialog(const QString& dbPath, const Result& found, QWidget* parent)
    : QDialog(parent), m_dbPath(dbPath)
{
    setObjectName(QStringLiteral("damageDialog"));
    setWindowTitle(QStringLiteral("پرونده پایگاه داده آسیب دیده است"));
    setLayoutDirection(Qt::RightToLeft);
    resize(700, 440);
    const QVector<db::BackupInfo> list = db::listBackups(dbPath);
    auto* lay = new QVBoxLayout(this);
    // The engine's words say what was found; the message only what to do.
    const QString what = found.detail().isEmpty() ? found.message() : found.detail();
    QString text =
        QStringLiteral(
            "پرونده پایگاه داده «\u2066%1\u2069» آسیب دیده است و برنامه چیزی در آن نمی‌نویسد.\nآنچه پیدا شد: %2\n\n")
            .arg(QDir::toNativeSeparators(dbPath), what.left(400));
    text +=
        list.isEmpty()
            ? QStringLiteral(
                  "هیچ نسخه پشتیبانی در پوشه backups کنار آن پیدا نشد. اگر نسخه‌ای از پرونده جای دیگری دارید، برنامه را ببندید و آن را به جای این پرونده بگذارید.")
            : QStringLiteral(
                  "یکی از نسخه‌های پشتیبان زیر را برگزینید و «بازگرداندن» را بزنید. پرونده آسیب‌دیده پاک نمی‌شود: با نامی دیگر در همان پوشه نگه داشته می‌شود.");
    auto* note = new QLabel(text, this);
    note->setObjectName(QStringLiteral("damageText"));
    note->setWordWrap(true);
    note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lay->addWidget(note);
    backupList = makeBackupList(this, true);
    fillBackupList(backupList, list);
    lay->addWidget(backupList, 1);
    auto* buttons = new QHBoxLayout;
    restoreButton = new QPushButton(QStringLiteral("بازگرداندن"), this);
    restoreButton->setObjectName(QStringLiteral("restoreButton"));
    goOnButton = new QPushButton(QStringLiteral("ادامه بدون بازگرداندن"), this);
    goOnButton->setObjectName(QStringLiteral("goOnButton"));
    goOnButton->setToolTip(QStringLiteral(
        "برنامه باز می‌ماند ولی چیزی در پرونده آسیب‌دیده نوشته نمی‌شود."));
    quitButton = new QPushButton(QStringLiteral("خروج از برنامه"), this);
    quitButton->setObjectName(QStringLiteral("quitButton"));
    buttons->addStretch(1);
    buttons->addWidget(restoreButton);
    buttons->addWidget(goOnButton);
    buttons->addWidget(quitButton);
    lay->addLayout(buttons);
    restoreButton->setDefault(!list.isEmpty());
    restoreButton->setEnabled(!list.isEmpty());
    if (!list.isEmpty())
        backupList->setCurrentCell(0, 0);
    connect(restoreButton, &QPushButton::clicked, this, &DamageDialog::onRestoreClicked);
    connect(goOnButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(quitButton, &QPushButton::clicked, this, [this] { done(Quit); });
    connect(backupList, &QTableWidget::itemSelectionChanged, this,
            [this] { restoreButton->setEnabled(backupList->currentRow() >= 0); });
}

void DamageDialog::onRestoreClicked()
{
    const QString name = askForChosenBackup(
        this, backupList,
        QStringLiteral(
            "نسخه پشتیبان %1 (%2) به جای پرونده آسیب‌دیده گذاشته شود؟\nپرونده آسیب‌دیده پاک نمی‌شود و با نامی دیگر کنار آن می‌ماند."));
    if (name.isEmpty())
        return;
    // The damaged file is never opened again as the program's database.
    db::closeDatabase();
    QString aside;
    if (!showFailure(this, db::restoreBackupToFile(m_dbPath, name, &aside, true)))
        return;
    m_keptAside = aside;
    const QString date = backupList->item(backupList->currentRow(), 0)->text();
    showMessage(
        this, MessageKind::Information,
        aside.isEmpty()
            ? QStringLiteral("نسخه پشتیبان %1 بازگردانده شد.").arg(date)
            : QStringLiteral(
                  "نسخه پشتیبان %1 بازگردانده شد. پرونده آسیب‌دیده با نام «\u2066%2\u2069» کنار آن نگه داشته شد.")
                  .arg(date, aside));
    accept();
}
