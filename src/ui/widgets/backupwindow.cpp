#include "ui/widgets/backupwindow.h"

#include "core/db/backup.h"
#include "core/db/database.h"
#include "ui/widgets/messages.h"

#include "core/db/schema.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

BackupWindow::BackupWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("backupfrm"));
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
    backuplist = new QTableWidget(0, 3, this);
    backuplist->setObjectName(QStringLiteral("backuplist"));
    backuplist->setHorizontalHeaderLabels(
        {QStringLiteral("تاریخ و ساعت"), QStringLiteral("گرفته شده"), QStringLiteral("اندازه")});
    backuplist->setSelectionBehavior(QAbstractItemView::SelectRows);
    backuplist->setSelectionMode(QAbstractItemView::SingleSelection);
    backuplist->setEditTriggers(QAbstractItemView::NoEditTriggers);
    backuplist->verticalHeader()->hide();
    backuplist->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    backuplist->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    backuplist->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    lay->addWidget(backuplist, 1);
    auto* buttons = new QHBoxLayout;
    restorebtn = new QPushButton(QStringLiteral("بازگرداندن"), this);
    restorebtn->setObjectName(QStringLiteral("restorebtn"));
    Cancelbtn = new QPushButton(QStringLiteral("بستن"), this);
    Cancelbtn->setObjectName(QStringLiteral("Cancelbtn"));
    buttons->addStretch(1);
    buttons->addWidget(restorebtn);
    buttons->addWidget(Cancelbtn);
    lay->addLayout(buttons);
    connect(restorebtn, &QPushButton::clicked, this, &BackupWindow::restorebtnClick);
    connect(Cancelbtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(backuplist, &QTableWidget::itemSelectionChanged, this,
            [this] { restorebtn->setEnabled(backuplist->currentRow() >= 0); });
}

void BackupWindow::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormShow();
}

void BackupWindow::FormShow()
{
    const QVector<db::BackupInfo> list = db::listBackups(db::database().databaseName());
    backuplist->setRowCount(0);
    backuplist->setRowCount(list.size());
    for (int r = 0; r < list.size(); ++r) {
        const db::BackupInfo& b = list[r];
        auto* when = new QTableWidgetItem(db::persianDigits(b.when));
        when->setData(Qt::UserRole, b.name);
        when->setToolTip(b.name);
        backuplist->setItem(r, 0, when);
        backuplist->setItem(r, 1, new QTableWidgetItem(b.action));
        backuplist->setItem(r, 2, new QTableWidgetItem(db::sizeText(b.size)));
    }
    if (!list.isEmpty())
        backuplist->setCurrentCell(0, 0);
    restorebtn->setEnabled(!list.isEmpty());
}

void BackupWindow::restorebtnClick()
{
    const int row = backuplist->currentRow();
    if (row < 0)
        return;
    const QString name = backuplist->item(row, 0)->data(Qt::UserRole).toString();
    if (!askYesNo(
            this,
            QStringLiteral(
                "پایگاه داده به حالت نسخه پشتیبان %1 (%2) برگردانده شود؟\nهرچه پس از آن وارد شده کنار می‌رود، ولی حالت کنونی نیز پیش از آن در یک نسخه پشتیبان نگه داشته می‌شود.")
                .arg(backuplist->item(row, 0)->text(), backuplist->item(row, 1)->text())))
        return;
    if (!showFailure(this, db::restoreBackup(name))) {
        FormShow();
        return;
    }
    emit restored();
    showMessage(this, MessageKind::Information, QStringLiteral("نسخه پشتیبان بازگردانده شد."));
    FormShow();
}
