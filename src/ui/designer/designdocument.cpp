#include "ui/designer/designdocument.h"

#include <algorithm>
#include <cmath>

namespace {

// Enough for a long session; the oldest steps go first.
constexpr int kHistory = 500;

double round2(double v) { return std::round(v * 100.0) / 100.0; }

QRectF rounded(const QRectF& r) { return QRectF(round2(r.x()), round2(r.y()), round2(r.width()), round2(r.height())); }

}  // namespace

QString bandKindName(report::ReportBandKind kind)
{
    switch (kind) {
    case report::ReportBandKind::ReportTitle:
        return QStringLiteral("عنوان گزارش");
    case report::ReportBandKind::PageHeader:
        return QStringLiteral("سر صفحه");
    case report::ReportBandKind::GroupHeader:
        return QStringLiteral("سر گروه");
    case report::ReportBandKind::GroupContinued:
        return QStringLiteral("ادامه گروه");
    case report::ReportBandKind::MasterData:
        return QStringLiteral("ردیف‌های داده");
    case report::ReportBandKind::GroupFooter:
        return QStringLiteral("پایان گروه");
    case report::ReportBandKind::ReportSummary:
        return QStringLiteral("پایان گزارش");
    case report::ReportBandKind::PageFooter:
        return QStringLiteral("پاصفحه");
    }
    return QString();
}

DesignDocument::DesignDocument(QObject* parent) : QObject(parent) {}

void DesignDocument::reset(const report::ReportTemplate& t)
{
    m_t = t;
    m_undo.clear();
    m_redo.clear();
    m_mergeKey.clear();
    m_sel.clear();
    m_band = -1;
    emit changed();
    emit selectionChanged();
}

const report::ReportObject* DesignDocument::object(ObjectRef r) const
{
    if (r.band < 0 || r.band >= m_t.bands.size())
        return nullptr;
    const report::ReportBand& b = m_t.bands.at(r.band);
    if (r.index < 0 || r.index >= b.objects.size())
        return nullptr;
    return &b.objects.at(r.index);
}

const report::ReportBand* DesignDocument::band(int index) const
{
    return index >= 0 && index < m_t.bands.size() ? &m_t.bands.at(index) : nullptr;
}

void DesignDocument::setSelectionQuietly(const QVector<ObjectRef>& sel, int band)
{
    QVector<ObjectRef> valid;
    for (const ObjectRef& r : sel)
        if (object(r) && !valid.contains(r))
            valid.append(r);
    if (!valid.isEmpty())
        band = valid.first().band;
    if (!this->band(band))
        band = -1;
    m_sel = valid;
    m_band = band;
}

void DesignDocument::setSelection(const QVector<ObjectRef>& sel, int band)
{
    const QVector<ObjectRef> oldSel = m_sel;
    const int oldBand = m_band;
    setSelectionQuietly(sel, band);
    if (m_sel != oldSel || m_band != oldBand)
        emit selectionChanged();
}

void DesignDocument::select(const QVector<ObjectRef>& objects)
{
    m_mergeKey.clear();
    setSelection(objects, -1);
}

void DesignDocument::selectBand(int band)
{
    m_mergeKey.clear();
    setSelection({}, band);
}

bool DesignDocument::edit(const QString& label, const std::function<void(report::ReportTemplate&)>& change,
                          const QString& mergeKey)
{
    report::ReportTemplate next = m_t;
    change(next);
    return commit(label, next, mergeKey, m_sel, m_band);
}

bool DesignDocument::commit(const QString& label, const report::ReportTemplate& next, const QString& mergeKey,
                            QVector<ObjectRef> sel, int band)
{
    if (next == m_t)
        return false;
    const bool merge = !mergeKey.isEmpty() && mergeKey == m_mergeKey && canUndo();
    if (!merge) {
        m_undo.append({label, m_t, next, {m_sel, m_band}, {}});
        if (m_undo.size() > kHistory)
            m_undo.removeFirst();
    }
    m_redo.clear();
    m_mergeKey = mergeKey;
    m_t = next;
    const QVector<ObjectRef> oldSel = m_sel;
    const int oldBand = m_band;
    m_sel.clear();
    m_band = -1;
    setSelectionQuietly(sel, band);
    m_undo.last().after = m_t;
    m_undo.last().selAfter = {m_sel, m_band};
    emit changed();
    if (m_sel != oldSel || m_band != oldBand)
        emit selectionChanged();
    return true;
}

void DesignDocument::moveSelection(const QPointF& delta, const QString& mergeKey)
{
    const QVector<ObjectRef> sel = m_sel;
    edit(
        QStringLiteral("جابه‌جایی"),
        [&](report::ReportTemplate& t) {
            for (const ObjectRef& r : sel) {
                QRectF& rect = t.bands[r.band].objects[r.index].rect;
                rect = rounded(rect.translated(delta));
            }
        },
        mergeKey);
}

void DesignDocument::resizeSelection(const QSizeF& delta, const QString& mergeKey)
{
    const QVector<ObjectRef> sel = m_sel;
    edit(
        QStringLiteral("تغییر اندازه"),
        [&](report::ReportTemplate& t) {
            for (const ObjectRef& r : sel) {
                QRectF& rect = t.bands[r.band].objects[r.index].rect;
                rect.setWidth(std::max(0.1, rect.width() + delta.width()));
                rect.setHeight(std::max(0.1, rect.height() + delta.height()));
                rect = rounded(rect);
            }
        },
        mergeKey);
}

void DesignDocument::setObjectRect(ObjectRef r, const QRectF& rect, const QString& mergeKey)
{
    if (!object(r))
        return;
    edit(
        QStringLiteral("تغییر اندازه"),
        [&](report::ReportTemplate& t) { t.bands[r.band].objects[r.index].rect = rounded(rect.normalized()); },
        mergeKey);
}

void DesignDocument::setObjectRects(const QString& label, const QVector<QPair<ObjectRef, QRectF>>& rects,
                                    const QString& mergeKey)
{
    edit(
        label,
        [&](report::ReportTemplate& t) {
            for (const auto& r : rects)
                if (object(r.first))
                    t.bands[r.first.band].objects[r.first.index].rect = rounded(r.second.normalized());
        },
        mergeKey);
}

void DesignDocument::changeSelection(const QString& label, const std::function<void(report::ReportObject&)>& change,
                                     const QString& mergeKey)
{
    const QVector<ObjectRef> sel = m_sel;
    edit(
        label,
        [&](report::ReportTemplate& t) {
            for (const ObjectRef& r : sel)
                change(t.bands[r.band].objects[r.index]);
        },
        mergeKey);
}

QString DesignDocument::freeName(report::ReportObjectKind kind) const
{
    QString prefix;
    switch (kind) {
    case report::ReportObjectKind::Text:
        prefix = QStringLiteral("Text");
        break;
    case report::ReportObjectKind::Rect:
        prefix = QStringLiteral("Rect");
        break;
    case report::ReportObjectKind::Picture:
        prefix = QStringLiteral("Picture");
        break;
    case report::ReportObjectKind::QrCode:
        prefix = QStringLiteral("QrCode");
        break;
    }
    for (int n = 1;; ++n) {
        const QString name = prefix + QString::number(n);
        if (!m_t.findObject(name))
            return name;
    }
}

ObjectRef DesignDocument::addObject(int band, const report::ReportObject& o)
{
    if (!this->band(band))
        return {};
    report::ReportObject added = o;
    if (added.name.isEmpty())
        added.name = freeName(o.kind);
    added.rect = rounded(added.rect);
    const ObjectRef ref{band, int(m_t.bands.at(band).objects.size())};
    report::ReportTemplate next = m_t;
    next.bands[band].objects.append(added);
    commit(QStringLiteral("افزودن شیء"), next, QString(), {ref}, band);
    return ref;
}

void DesignDocument::deleteSelection()
{
    if (m_sel.isEmpty())
        return;
    QVector<ObjectRef> sel = m_sel;
    std::sort(sel.begin(), sel.end(), [](const ObjectRef& a, const ObjectRef& b) {
        return a.band != b.band ? a.band > b.band : a.index > b.index;
    });
    report::ReportTemplate next = m_t;
    for (const ObjectRef& r : sel)
        next.bands[r.band].objects.removeAt(r.index);
    commit(QStringLiteral("حذف"), next, QString(), {}, m_band);
}

int DesignDocument::bandPosition(report::ReportBandKind kind) const
{
    int i = 0;
    while (i < m_t.bands.size() && int(m_t.bands.at(i).kind) <= int(kind))
        ++i;
    return i;
}

bool DesignDocument::addBand(report::ReportBandKind kind)
{
    if (m_t.findBand(kind))
        return false;
    report::ReportBand b;
    b.kind = kind;
    b.height = 10;
    b.name = bandKindName(kind);
    if (kind == report::ReportBandKind::GroupHeader)
        b.condition = QStringLiteral("Dataset.\"StudentCode\"");
    const int at = bandPosition(kind);
    report::ReportTemplate next = m_t;
    next.bands.insert(at, b);
    commit(QStringLiteral("افزودن نوار"), next, QString(), {}, at);
    return true;
}

void DesignDocument::deleteBand(int band)
{
    if (!this->band(band))
        return;
    report::ReportTemplate next = m_t;
    next.bands.removeAt(band);
    commit(QStringLiteral("حذف نوار"), next, QString(), {}, -1);
}

void DesignDocument::changeBand(int band, const QString& label, const std::function<void(report::ReportBand&)>& change,
                                const QString& mergeKey)
{
    if (!this->band(band))
        return;
    edit(
        label, [&](report::ReportTemplate& t) { change(t.bands[band]); }, mergeKey);
}

void DesignDocument::changePage(const QString& label, const std::function<void(report::ReportPage&)>& change,
                                const QString& mergeKey)
{
    edit(
        label, [&](report::ReportTemplate& t) { change(t.page); }, mergeKey);
}

void DesignDocument::replace(const QString& label, const report::ReportTemplate& t)
{
    report::ReportTemplate next = t;
    next.name = m_t.name;
    commit(label, next, QString(), {}, -1);
}

Result DesignDocument::openFile(const QString& path)
{
    report::ReportTemplate t;
    if (const Result read = report::loadTemplateFile(path, &t); !read)
        return read.prefixed(QStringLiteral("الگو از پرونده خوانده نشد.\n"));
    replace(QStringLiteral("باز کردن از پرونده"), t);
    return Result();
}

Result DesignDocument::saveFile(const QString& path) const { return report::saveTemplateFile(m_t, path); }

void DesignDocument::restore(const report::ReportTemplate& t, const Selection& sel)
{
    m_t = t;
    m_mergeKey.clear();
    setSelectionQuietly(sel.objects, sel.band);
    emit changed();
    emit selectionChanged();
}

void DesignDocument::undo()
{
    if (!canUndo())
        return;
    m_redo.append(m_undo.takeLast());
    restore(m_redo.last().before, m_redo.last().selBefore);
}

void DesignDocument::redo()
{
    if (!canRedo())
        return;
    m_undo.append(m_redo.takeLast());
    restore(m_undo.last().after, m_undo.last().selAfter);
}
