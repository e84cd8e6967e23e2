#include "ui/evaluation/evaluationforms.h"

#include "ui/widgets/datagrid.h"
#include "ui/widgets/gridfill.h"
#include "ui/widgets/messages.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QTableView>
#include <QVBoxLayout>

SentenceBox::SentenceBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    setFocusPolicy(Qt::StrongFocus);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(10);
}

void SentenceBox::showPopup()
{
    emit aboutToPopup();
    // Long sentences: let the list be wider than the box.
    view()->setMinimumWidth(qMax(width(), 560));
    view()->setTextElideMode(Qt::ElideMiddle);
    QComboBox::showPopup();
}

bool SentenceBox::event(QEvent* e)
{
    // Each change of the shown sentence is added to the description, so the
    // closed box takes no stepping or typing: those keys open the list.
    if (e->type() == QEvent::Wheel)
        return true;
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        switch (k->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            showPopup();
            return true;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Escape:
        case Qt::Key_Space:
        case Qt::Key_F4:
            break;
        default:
            if (!k->text().isEmpty())
                return true;
        }
    }
    return QComboBox::event(e);
}

void setupDialog(QDialog* d, const QString& name, const QString& caption, const QSize& size)
{
    d->setObjectName(name);
    d->setWindowTitle(caption);
    d->setLayoutDirection(Qt::RightToLeft);
    d->setFont(QFont(QStringLiteral("Tahoma"), 8));
    d->setFixedSize(size);
    d->setModal(true);
}

ListPicker::ListPicker(const QString& name, const QString& caption, const QSize& size, QWidget* parent)
    : QDialog(parent)
{
    setupDialog(this, name, caption, size);
    const QString hint = QStringLiteral("جهت اعمال تغییرات انجام شده کلیک نمایید");
    auto* lay = new QHBoxLayout(this);
    listGrid = new DataGrid(this);
    listGrid->setObjectName(QStringLiteral("listGrid"));
    lay->addWidget(listGrid, 1);
    auto* ops = new QGroupBox(QStringLiteral("عملیات"), this);
    auto* ol = new QVBoxLayout(ops);
    confirmButton = makeButton(ops, "confirmButton", QStringLiteral("تایید"), hint);
    cancelButton = makeButton(ops, "cancelButton", QStringLiteral("انصراف"), hint);
    ol->addWidget(confirmButton);
    ol->addWidget(cancelButton);
    ol->addStretch(1);
    ops->setFixedWidth(110);
    lay->addWidget(ops);
    followCurrentRow(listGrid, confirmButton);
    listQuery = new QSqlQueryModel(this);
    listQuery->setObjectName(QStringLiteral("listQuery"));
    connect(confirmButton, &QPushButton::clicked, this, &ListPicker::onConfirmClicked);
    connect(cancelButton, &QPushButton::clicked, this, &ListPicker::onCancelClicked);
    // Enter on a row or in the search box, or a double click, takes the row.
    auto take = [this] {
        if (confirmButton->isEnabled())
            confirmButton->click();
    };
    connect(listGrid->view(), &QAbstractItemView::activated, this, take);
    if (auto* search = listGrid->findChild<QLineEdit*>(QStringLiteral("searchpanel")))
        connect(search, &QLineEdit::returnPressed, this, take);
}

void ListPicker::onCancelClicked() { reject(); }

void ListPicker::showList(const Result& read, const QStringList& titles)
{
    if (!read) {
        listQuery->clear();
        showFailure(this, read);
    }
    showInGrid(listQuery, listGrid, titles, {});
    if (listGrid->rowCount() > 0)
        listGrid->setCurrentRow(0);
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QString& hint)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Enter belongs to the grid and the lists, never to a button.
    b->setAutoDefault(false);
    b->setDefault(false);
    if (!hint.isEmpty())
        b->setToolTip(hint);
    b->setMinimumHeight(30);
    return b;
}

void onCurrentRow(DataGrid* grid, QObject* context, const std::function<void(int)>& fn)
{
    // The view keeps one selection model for the grid's life, whatever
    // source the grid shows.
    QObject::connect(grid->view()->selectionModel(), &QItemSelectionModel::currentRowChanged, context,
                     [grid, fn]() { fn(grid->currentRow()); });
}

void fitColumns(DataGrid* grid)
{
    QTableView* v = grid->view();
    QHeaderView* h = v->horizontalHeader();
    QList<int> shown;
    int total = 0;
    for (int c = 0; c < h->count(); ++c) {
        if (v->isColumnHidden(c))
            continue;
        v->resizeColumnToContents(c);
        const int w = h->sectionSize(c) + 8;
        h->resizeSection(c, w);
        total += w;
        shown << c;
    }
    const int avail = v->viewport()->width();
    if (total > 0 && avail > total)
        for (int c : shown)
            h->resizeSection(c, h->sectionSize(c) * avail / total);
}

void followCurrentRow(DataGrid* grid, QPushButton* button)
{
    auto update = [grid, button]() { button->setEnabled(grid->rowCount() > 0 && grid->currentRow() >= 0); };
    QAbstractItemModel* m = grid->view()->model();
    onCurrentRow(grid, button, [update](int) { update(); });
    QObject::connect(m, &QAbstractItemModel::modelReset, button, update);
    QObject::connect(m, &QAbstractItemModel::layoutChanged, button, update);
    QObject::connect(m, &QAbstractItemModel::rowsInserted, button, update);
    QObject::connect(m, &QAbstractItemModel::rowsRemoved, button, update);
    update();
}
