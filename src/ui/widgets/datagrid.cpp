#include "ui/widgets/datagrid.h"

#include "core/appcore/display.h"
#include "ui/widgets/gridproxy.h"
#include "ui/widgets/messages.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionFrame>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <functional>
#include <numeric>

namespace {

const QString kFilterHint = QStringLiteral("پالایش");

// The word in an empty filter cell, or nothing where the column is too
// narrow for it (Qt would cut it to «پالای…»); the tooltip says it anyway.
void fitFilterHint(QLineEdit* e)
{
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.lineWidth = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e);
    const QRect text = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
    const QMargins m = e->textMargins();
    constexpr int kSideRoom = 2;  // QLineEdit's own margin on either side
    const int room = text.width() - m.left() - m.right() - 2 * kSideRoom;
    e->setPlaceholderText(e->fontMetrics().horizontalAdvance(kFilterHint) <= room ? kFilterHint : QString());
}

// Column titles, wrapped onto up to three lines to fit their column when
// `wrapped` is on, and the row indicator (a navy mark on the current row).
class TitleHeader : public QHeaderView {
public:
    TitleHeader(Qt::Orientation o, QTableView* view) : QHeaderView(o, view), m_view(view)
    {
        setSectionsClickable(true);
        setHighlightSections(true);
        // A narrower or wider column may need more or fewer title lines.
        connect(this, &QHeaderView::sectionResized, this, [this] {
            if (wrapped && orientation() == Qt::Horizontal)
                emit geometriesChanged();
        });
    }
    bool wrapped = false;

    QSize sizeHint() const override
    {
        QSize s = QHeaderView::sizeHint();
        if (orientation() == Qt::Horizontal && wrapped && model()) {
            int tallest = 0;
            for (int i = 0; i < count(); ++i)
                if (!isSectionHidden(i))
                    tallest = qMax(tallest, titleRect(i, sectionSize(i)).height());
            const int line = QFontMetrics(font()).height();
            s.setHeight(qBound(line + kPad, tallest + kPad, 3 * line + kPad));
        }
        if (orientation() == Qt::Vertical)
            s.setWidth(14);
        return s;
    }

protected:
    // Wide enough for the title's longest word, so titles wrap rather than
    // widen their columns.
    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        QSize s = QHeaderView::sectionSizeFromContents(logicalIndex);
        if (orientation() != Qt::Horizontal || !wrapped || !model())
            return s;
        const QFontMetrics fm(font());
        int word = 0;
        for (const QString& w : title(logicalIndex).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            word = qMax(word, fm.horizontalAdvance(w));
        return QSize(word + 2 * kPad, s.height());
    }

    void paintSection(QPainter* p, const QRect& rect, int logicalIndex) const override
    {
        if (orientation() == Qt::Vertical) {
            p->save();
            p->fillRect(rect, palette().button());
            p->setPen(palette().mid().color());
            p->drawRect(rect.adjusted(0, 0, -1, -1));
            if (m_view->currentIndex().isValid() && m_view->currentIndex().row() == logicalIndex) {
                p->setRenderHint(QPainter::Antialiasing);
                p->setBrush(QColor(0, 0, 128));
                p->setPen(Qt::NoPen);
                const QPointF c = QRectF(rect).center();
                // Points towards the row's cells.
                const qreal dir = isRightToLeft() ? -1 : 1;
                QPolygonF tri;
                tri << QPointF(c.x() - 3 * dir, c.y() - 4) << QPointF(c.x() + 3 * dir, c.y())
                    << QPointF(c.x() - 3 * dir, c.y() + 4);
                p->drawPolygon(tri);
            }
            p->restore();
            return;
        }
        if (!wrapped) {
            QHeaderView::paintSection(p, rect, logicalIndex);
            return;
        }
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = rect;
        opt.section = logicalIndex;
        opt.text.clear();
        // The style leaves its own clip behind: keep it out of the title.
        p->save();
        style()->drawControl(QStyle::CE_Header, &opt, p, this);
        p->restore();
        p->save();
        p->setFont(font());
        p->setPen(palette().buttonText().color());
        p->drawText(rect.adjusted(kPad / 2, 0, -kPad / 2, 0), Qt::AlignCenter | Qt::TextWordWrap, title(logicalIndex));
        p->restore();
    }

private:
    static constexpr int kPad = 8;
    QString title(int section) const { return model()->headerData(section, Qt::Horizontal).toString(); }
    QRect titleRect(int section, int width) const
    {
        return QFontMetrics(font()).boundingRect(QRect(0, 0, qMax(1, width - kPad), 1000),
                                                 Qt::AlignCenter | Qt::TextWordWrap, title(section));
    }

private:
    QTableView* m_view;
};

// Cells as the windows show text: Persian digits and Persian letter forms.
// Only the drawing changes; editors and the model keep the stored value.
class ShownCells : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Asked on Tab in an open cell: true when the grid moves along the column
    // itself, after the cell has been handed on and closed here.
    std::function<bool()> tabStaysInColumn;
    std::function<void(bool back)> stepInColumn;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && tabStaysInColumn && tabStaysInColumn()) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
                auto* editor = qobject_cast<QWidget*>(watched);
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                stepInColumn(key == Qt::Key_Backtab);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(watched, event);
    }
    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        if (value.typeId() == QMetaType::QString)
            return appcore::persianNumerals(appcore::persianLetters(value.toString()));
        return appcore::persianNumerals(QStyledItemDelegate::displayText(value, QLocale::c()));
        Q_UNUSED(locale)
    }
};

}  // namespace

DataGrid::DataGrid(QWidget* parent) : QWidget(parent)
{
    setLayoutDirection(Qt::RightToLeft);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);

    m_searchPanel = new QWidget(this);
    auto* sl = new QHBoxLayout(m_searchPanel);
    sl->setContentsMargins(2, 2, 2, 2);
    sl->addWidget(new QLabel(QStringLiteral("جستجو:"), m_searchPanel));
    m_search = new QLineEdit(m_searchPanel);
    m_search->setObjectName(QStringLiteral("searchpanel"));
    m_search->setClearButtonEnabled(true);
    m_search->setPlaceholderText(QStringLiteral("برای جستجو در همه ستون‌ها بنویسید"));
    sl->addWidget(m_search, 1);
    lay->addWidget(m_searchPanel);

    m_filterRow = new QWidget(this);
    m_filterRow->setObjectName(QStringLiteral("filterrow"));
    lay->addWidget(m_filterRow);

    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("view"));
    m_view->setHorizontalHeader(new TitleHeader(Qt::Horizontal, m_view));
    m_view->setVerticalHeader(new TitleHeader(Qt::Vertical, m_view));
    auto* cells = new ShownCells(m_view);
    cells->tabStaysInColumn = [this] { return m_tabColumns.contains(m_view->currentIndex().column()); };
    cells->stepInColumn = [this](bool back) { stepInColumn(back); };
    m_view->setItemDelegate(cells);
    m_view->installEventFilter(this);
    m_view->verticalHeader()->setDefaultSectionSize(24);
    m_view->horizontalHeader()->setSectionsMovable(true);
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_view->horizontalHeader()->setMinimumSectionSize(30);
    m_view->horizontalHeader()->setSortIndicatorShown(false);
    m_view->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_view->setContextMenuPolicy(Qt::ActionsContextMenu);
    lay->addWidget(m_view, 1);

    m_proxy = new GridProxyModel(this);
    m_view->setModel(m_proxy);
    // The view keeps this selection model: the proxy stays its model.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& cur) {
        m_view->verticalHeader()->viewport()->update();
        emit currentRowChanged(cur.isValid() ? m_proxy->mapToSource(cur).row() : -1);
    });
    m_view->viewport()->installEventFilter(this);

    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& t) { m_proxy->setSearchText(t); });
    connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        const bool add = QApplication::keyboardModifiers() & Qt::ControlModifier;
        m_proxy->toggleSortColumn(section, add);
    });
    auto relayout = [this]() { layoutFilterRow(); };
    connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, this, relayout);
    connect(m_view->horizontalHeader(), &QHeaderView::sectionMoved, this, relayout);
    connect(m_view->horizontalHeader(), &QHeaderView::geometriesChanged, this, relayout);
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, relayout);

    struct Act {
        QString text;
        QKeySequence key;
        void (DataGrid::*fn)();
    };
    const Act acts[] = {
        {QStringLiteral("برش"), QKeySequence::Cut, &DataGrid::cut},
        {QStringLiteral("رونوشت"), QKeySequence::Copy, &DataGrid::copy},
        {QStringLiteral("چسباندن"), QKeySequence::Paste, &DataGrid::paste},
        {QStringLiteral("پاک کردن"), QKeySequence::Delete, &DataGrid::deleteSelection},
        {QStringLiteral("انتخاب همه"), QKeySequence::SelectAll, &DataGrid::selectAll},
        {QStringLiteral("یافتن..."), QKeySequence::Find, &DataGrid::showFindDialog},
    };
    for (const Act& a : acts) {
        auto* act = new QAction(a.text, m_view);
        act->setShortcut(a.key);
        act->setShortcutContext(Qt::WidgetShortcut);
        connect(act, &QAction::triggered, this, a.fn);
        m_view->addAction(act);
    }
}

DataGrid::~DataGrid()
{
    // The view outlives this object's members while QWidget deletes the children.
    m_view->horizontalHeader()->disconnect(this);
    m_view->horizontalScrollBar()->disconnect(this);
    m_view->selectionModel()->disconnect(this);
    m_view->viewport()->removeEventFilter(this);
}

void DataGrid::setSourceModel(QAbstractItemModel* source)
{
    m_proxy->clearFilters();
    m_proxy->setSortKeys({});
    m_proxy->setSourceModel(source);
    rebuildFilterRow();
}

QAbstractItemModel* DataGrid::sourceModel() const { return m_proxy->sourceModel(); }
QTableView* DataGrid::view() const { return m_view; }
GridProxyModel* DataGrid::proxy() const { return m_proxy; }

void DataGrid::setFieldNames(const QStringList& names)
{
    m_fields = names;
    rebuildFilterRow();
}

QStringList DataGrid::fieldNames() const { return m_fields; }

int DataGrid::columnOf(const QString& field) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int DataGrid::currentRow() const
{
    const QModelIndex i = m_view->currentIndex();
    return i.isValid() ? m_proxy->mapToSource(i).row() : -1;
}

void DataGrid::setCurrentRow(int sourceRow)
{
    if (!sourceModel())
        return;
    int col = 0;
    while (col < m_proxy->columnCount() && m_view->isColumnHidden(col))
        ++col;
    const QModelIndex src = sourceModel()->index(sourceRow, qMin(col, qMax(0, sourceModel()->columnCount() - 1)));
    const QModelIndex p = m_proxy->mapFromSource(src);
    if (p.isValid())
        m_view->setCurrentIndex(p);
}

QVariant DataGrid::value(int sourceRow, const QString& field) const
{
    const int c = columnOf(field);
    if (c < 0 || !sourceModel() || sourceRow < 0 || sourceRow >= sourceModel()->rowCount())
        return QVariant();
    return sourceModel()->index(sourceRow, c).data(Qt::EditRole);
}

QVariant DataGrid::currentValue(const QString& field) const { return value(currentRow(), field); }

int DataGrid::rowCount() const { return m_proxy->rowCount(); }

void DataGrid::setSearchPanelVisible(bool on) { m_searchPanel->setVisible(on); }

void DataGrid::setFilterRowVisible(bool on)
{
    m_filterRowVisible = on;
    m_filterRow->setVisible(on);
}

void DataGrid::setFilterText(int column, const QString& text)
{
    if (column >= 0 && column < m_filters.size())
        m_filters[column]->setText(text);
    else
        m_proxy->setColumnFilter(column, text);
}

void DataGrid::setSearchText(const QString& text) { m_search->setText(text); }

void DataGrid::clearFilters()
{
    m_search->clear();
    for (QLineEdit* f : m_filters)
        f->clear();
    m_proxy->clearFilters();
}

void DataGrid::sortBy(const QList<QPair<int, Qt::SortOrder>>& keys) { m_proxy->setSortKeys(keys); }

void DataGrid::applyHouseStyle()
{
    QFont cell(QStringLiteral("B Nazanin"), 11);
    m_view->setFont(cell);
    QFont title = cell;
    title.setBold(true);
    m_view->horizontalHeader()->setFont(title);
    static_cast<TitleHeader*>(m_view->horizontalHeader())->wrapped = true;
    m_view->setAlternatingRowColors(true);
    QPalette pal = m_view->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Window).lighter(105));
    pal.setColor(QPalette::AlternateBase, QColor(192, 192, 192));
    pal.setColor(QPalette::Text, palette().color(QPalette::WindowText));
    m_view->setPalette(pal);
    m_view->setLayoutDirection(layoutDirection());
    m_view->verticalHeader()->setDefaultSectionSize(QFontMetrics(cell).height() + 6);
    m_view->horizontalHeader()->updateGeometry();
    stretchColumns();
}

void DataGrid::rebuildFilterRow()
{
    qDeleteAll(m_filters);
    m_filters.clear();
    const int n = m_proxy->columnCount();
    for (int c = 0; c < n; ++c) {
        auto* e = new QLineEdit(m_filterRow);
        e->setObjectName(QStringLiteral("filter_%1").arg(c));
        e->setPlaceholderText(kFilterHint);
        e->setToolTip(QStringLiteral(
            "پالایش این ستون: فقط ردیف‌هایی که این نوشته را دارند نشان داده می‌شوند"));
        connect(e, &QLineEdit::textChanged, this, [this, c](const QString& t) { m_proxy->setColumnFilter(c, t); });
        m_filters << e;
    }
    m_filterRow->setFixedHeight(n > 0 && m_filterRowVisible ? QLineEdit().sizeHint().height() : 0);
    m_filterRow->setVisible(m_filterRowVisible && n > 0);
    stretchColumns();
    layoutFilterRow();
}

void DataGrid::layoutFilterRow()
{
    QHeaderView* h = m_view->horizontalHeader();
    const QPoint origin = m_view->viewport()->mapTo(this, QPoint(0, 0));
    for (int c = 0; c < m_filters.size(); ++c) {
        QLineEdit* e = m_filters[c];
        if (m_view->isColumnHidden(c)) {
            e->hide();
            continue;
        }
        const int x = h->sectionViewportPosition(c);
        const int w = h->sectionSize(c);
        e->setGeometry(origin.x() + x - m_filterRow->x(), 0, w, m_filterRow->height());
        fitFilterHint(e);
        e->show();
    }
}

void DataGrid::stretchColumns()
{
    QHeaderView* h = m_view->horizontalHeader();
    const int n = m_proxy->columnCount();
    const int avail = m_view->viewport()->width();
    if (n == 0 || avail <= 0)
        return;
    m_view->resizeColumnsToContents();
    QVector<int> shown;
    QVector<int> widths;
    for (int c = 0; c < n; ++c)
        if (!m_view->isColumnHidden(c)) {
            shown << c;
            widths << qMax(30, h->sectionSize(c));
        }
    if (shown.isEmpty())
        return;
    int total = std::accumulate(widths.begin(), widths.end(), 0);
    if (total <= avail) {
        // Room to spare: every column grows in proportion.
        for (int& w : widths)
            w = w * avail / total;
    } else {
        // Too wide: only the widest columns give way, down to one common
        // width, so short columns keep their whole content.
        QVector<int> sorted = widths;
        std::sort(sorted.begin(), sorted.end());
        int cap = sorted.last(), below = 0;
        for (int i = 0; i < sorted.size(); ++i) {
            const int rest = sorted.size() - i;
            if (below + sorted[i] * rest >= avail) {
                cap = qMax(30, (avail - below) / rest);
                break;
            }
            below += sorted[i];
        }
        for (int& w : widths)
            w = qMin(w, cap);
    }
    for (int i = 0; i < shown.size(); ++i)
        h->resizeSection(shown[i], qMax(30, widths[i]));
    layoutFilterRow();
}

void DataGrid::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    stretchColumns();
}

void DataGrid::keepTabInColumn(int column) { m_tabColumns.insert(column); }

void DataGrid::stepInColumn(bool back)
{
    // Once the closed cell's value has been taken (or refused: then the
    // refused cell is open again and stays the current one).
    QMetaObject::invokeMethod(
        this,
        [this, back] {
            const QModelIndex cur = m_view->currentIndex();
            if (!cur.isValid() || m_refusal || m_view->indexWidget(cur))
                return;
            const int row = cur.row() + (back ? -1 : 1);
            if (row < 0 || row >= m_proxy->rowCount())
                return;
            const QModelIndex next = m_proxy->index(row, cur.column());
            m_view->setCurrentIndex(next);
            m_view->scrollTo(next);
        },
        Qt::QueuedConnection);
}

bool DataGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && event->type() == QEvent::KeyPress &&
        m_tabColumns.contains(m_view->currentIndex().column())) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            stepInColumn(key == Qt::Key_Backtab);
            return true;
        }
    }
    if (watched == m_view->viewport() && event->type() == QEvent::Resize)
        stretchColumns();
    return QWidget::eventFilter(watched, event);
}

void DataGrid::copy()
{
    QModelIndexList sel = m_view->selectionModel() ? m_view->selectionModel()->selectedIndexes() : QModelIndexList();
    if (sel.isEmpty() && m_view->currentIndex().isValid())
        sel << m_view->currentIndex();
    if (sel.isEmpty())
        return;
    std::sort(sel.begin(), sel.end(), [](const QModelIndex& a, const QModelIndex& b) {
        return a.row() != b.row() ? a.row() < b.row() : a.column() < b.column();
    });
    QString text;
    int row = sel.first().row();
    bool first = true;
    for (const QModelIndex& i : sel) {
        if (m_view->isColumnHidden(i.column()))
            continue;
        if (i.row() != row) {
            text += QLatin1Char('\n');
            row = i.row();
            first = true;
        }
        if (!first)
            text += QLatin1Char('\t');
        text += i.data(Qt::DisplayRole).toString();
        first = false;
    }
    QApplication::clipboard()->setText(text);
}

void DataGrid::cut()
{
    copy();
    deleteSelection();
}

void DataGrid::paste()
{
    const QModelIndex start = m_view->currentIndex();
    if (!start.isValid())
        return;
    const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    for (int r = 0; r < lines.size(); ++r) {
        if (lines[r].isEmpty() && r == lines.size() - 1)
            break;
        const QStringList cells = lines[r].split(QLatin1Char('\t'));
        for (int c = 0; c < cells.size(); ++c) {
            const QModelIndex i = m_proxy->index(start.row() + r, start.column() + c);
            if (i.isValid() && (m_proxy->flags(i) & Qt::ItemIsEditable))
                m_proxy->setData(i, cells[c], Qt::EditRole);
        }
    }
}

void DataGrid::deleteSelection()
{
    const QModelIndexList sel =
        m_view->selectionModel() ? m_view->selectionModel()->selectedIndexes() : QModelIndexList();
    for (const QModelIndex& i : sel)
        if (m_proxy->flags(i) & Qt::ItemIsEditable)
            m_proxy->setData(i, QVariant(), Qt::EditRole);
}

void DataGrid::selectAll() { m_view->selectAll(); }

bool DataGrid::findNext(const QString& text, bool caseSensitive)
{
    if (text.isEmpty() || m_proxy->rowCount() == 0)
        return false;
    const int rows = m_proxy->rowCount(), cols = m_proxy->columnCount();
    const QModelIndex cur = m_view->currentIndex();
    int start = cur.isValid() ? cur.row() * cols + cur.column() + 1 : 0;
    for (int k = 0; k < rows * cols; ++k) {
        const int pos = (start + k) % (rows * cols);
        const QModelIndex i = m_proxy->index(pos / cols, pos % cols);
        if (m_view->isColumnHidden(i.column()))
            continue;
        if (GridProxyModel::searchKey(i.data(Qt::DisplayRole).toString())
                .contains(GridProxyModel::searchKey(text), caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive)) {
            m_view->setCurrentIndex(i);
            m_view->scrollTo(i);
            return true;
        }
    }
    return false;
}

void DataGrid::showFindDialog()
{
    QDialog dlg(this);
    dlg.setWindowTitle(QStringLiteral("یافتن"));
    dlg.setLayoutDirection(Qt::RightToLeft);
    auto* lay = new QVBoxLayout(&dlg);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("متن مورد نظر:"), &dlg));
    auto* edit = new QLineEdit(&dlg);
    row->addWidget(edit, 1);
    lay->addLayout(row);
    auto* status = new QLabel(&dlg);
    lay->addWidget(status);
    auto* buttons = new QDialogButtonBox(&dlg);
    QPushButton* next = buttons->addButton(QStringLiteral("یافتن بعدی"), QDialogButtonBox::ActionRole);
    buttons->addButton(QStringLiteral("بستن"), QDialogButtonBox::RejectRole);
    lay->addWidget(buttons);
    next->setDefault(true);
    connect(next, &QPushButton::clicked, &dlg, [this, edit, status]() {
        status->setText(findNext(edit->text()) ? QString() : QStringLiteral("چیزی یافت نشد."));
    });
    connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    dlg.exec();
}

void DataGrid::refuseEdit(int sourceRow, int column, const QString& typed, const QString& reason)
{
    // A paste may refuse several cells; the first one is taken up.
    if (m_refusal)
        return;
    m_refusal = Refusal{sourceRow, column, typed, reason};
    QMetaObject::invokeMethod(
        this, [this] { showRefusal(); }, Qt::QueuedConnection);
}

bool DataGrid::showRefusal(const QString& more)
{
    if (!m_refusal)
        return false;
    const Refusal r = *m_refusal;
    m_refusal.reset();
    QPointer<DataGrid> self(this);
    showMessage(window(), MessageKind::Warning, r.reason + more);
    if (!self || !isVisible() || !sourceModel())
        return true;
    const QModelIndex at = m_proxy->mapFromSource(sourceModel()->index(r.row, r.column));
    if (!at.isValid())
        return true;
    m_view->setFocus();
    m_view->setCurrentIndex(at);
    m_view->scrollTo(at);
    m_view->edit(at);
    if (auto* editor = qobject_cast<QLineEdit*>(m_view->indexWidget(at))) {
        editor->setText(r.typed);
        editor->selectAll();
    }
    return true;
}

void DataGrid::commitEditor()
{
    const QModelIndex cur = m_view->currentIndex();
    QWidget* editor = cur.isValid() ? m_view->indexWidget(cur) : nullptr;
    if (!editor)
        return;
    QMetaObject::invokeMethod(m_view, "commitData", Qt::DirectConnection, Q_ARG(QWidget*, editor));
    QMetaObject::invokeMethod(m_view, "closeEditor", Qt::DirectConnection, Q_ARG(QWidget*, editor),
                              Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
}
