/*
 * Implements the duplicate register window. reload asks loadRegister for the rows matching the
 * filter text, keeps them in m_rows, and mirrors them into a read-only table whose headings come
 * from registerHeadings and whose cells come from registerCells. It reloads whenever the window is
 * shown and on each change of the filter. Export writes m_rows, so the file holds the filtered
 * rows on screen.
 */
#include "core/appcore/display.h"
#include "core/db/codes.h"
#include "core/db/database.h"
#include "core/db/schema.h"
#include "ui/carddesk/carddeskwindows.h"
#include "ui/widgets/messages.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

RegisterWindow::RegisterWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RegisterWindow"));
    setWindowTitle(QStringLiteral("دفتر المثنی"));
    setLayoutDirection(Qt::RightToLeft);
    auto* lay = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("پالایش:"), this));
    filterEdit = new QLineEdit(this);
    filterEdit->setObjectName(QStringLiteral("filterEdit"));
    filterEdit->setPlaceholderText(QStringLiteral("نام، کد، تاریخ یا درخواست‌کننده"));
    filterEdit->setClearButtonEnabled(true);
    top->addWidget(filterEdit, 1);
    lay->addLayout(top);
    registerTable = new QTableWidget(this);
    registerTable->setObjectName(QStringLiteral("registerTable"));
    // Cells cannot be edited, and clicks select whole rows.
    registerTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    registerTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    registerTable->setColumnCount(carddesk::registerHeadings().size());
    registerTable->setHorizontalHeaderLabels(carddesk::registerHeadings());
    registerTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    registerTable->verticalHeader()->hide();
    lay->addWidget(registerTable, 1);
    auto* buttons = new QHBoxLayout;
    exportButton = new QPushButton(QStringLiteral("خروجی اکسل"), this);
    exportButton->setObjectName(QStringLiteral("exportButton"));
    closeButton = new QPushButton(QStringLiteral("بستن"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    // Enter in the filter box filters only; it never opens the export.
    for (QPushButton* b : {exportButton, closeButton})
        b->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(exportButton);
    buttons->addWidget(closeButton);
    lay->addLayout(buttons);
    // textChanged fires on every change, clearing included, so each keystroke runs a fresh
    // register query.
    connect(filterEdit, &QLineEdit::textChanged, this, &RegisterWindow::reload);
    connect(exportButton, &QPushButton::clicked, this, &RegisterWindow::onExportClicked);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
    resize(1000, 420);
}

// Reloading on each show brings in rows issued since the window was last open.
void RegisterWindow::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    reload();
}

// Equals the size of m_rows after a successful reload, and zero after a failed one.
int RegisterWindow::rowCount() const { return registerTable->rowCount(); }

void RegisterWindow::reload()
{
    m_rows.clear();
    // Emptied before loading, so a failed load leaves an empty table rather than stale rows.
    registerTable->setRowCount(0);
    if (!showFailure(this, carddesk::loadRegister(&m_rows, filterEdit->text())))
        return;
    registerTable->setRowCount(m_rows.size());
    for (int r = 0; r < m_rows.size(); ++r) {
        const QVariantList cells = carddesk::registerCells(m_rows.at(r));
        for (int c = 0; c < cells.size(); ++c)
            registerTable->setItem(
                r, c, new QTableWidgetItem(db::persianDigits(appcore::persianLetters(cells.at(c).toString()))));
    }
}

// Writes the rows last loaded, that is, the current filtered result.
Result RegisterWindow::exportTo(const QString& path) { return carddesk::exportRegister(path, m_rows); }

void RegisterWindow::onExportClicked()
{
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("خروجی دفتر المثنی"), QDir(db::dataFolder()).filePath(QStringLiteral("دفتر المثنی.xls")),
        QStringLiteral("Excel 97-2003 (*.xls)"));
    if (path.isEmpty())
        return;
    // The success message counts m_rows, the rows just written.
    if (showFailure(this, exportTo(path)))
        showMessage(this, MessageKind::Information,
                    QStringLiteral("%1 ردیف دفتر المثنی در «%2» نوشته شد.")
                        .arg(db::persianDigits(QString::number(m_rows.size())), QDir::toNativeSeparators(path)));
}
