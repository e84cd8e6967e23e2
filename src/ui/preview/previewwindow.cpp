/*
 * Shows a prepared report as a scrolling stack of rendered pages in a dialog, with paging, zoom,
 * search, in-place text editing and output to a printer, PDF, PNG or a saved report file.
 * ReportPageView lays out one rectangle per page at the current zoom, renders pages into a small
 * image cache and paints search highlights over them. PreviewWindow keeps its own copy of the
 * PreparedReport, gives the view a pointer to that copy, and drives it from the toolbar actions.
 * Every change to the copy goes through reportChanged or pagesChanged, so the view, outline, page
 * spin box and hit list are rebuilt together. Page tracking runs both ways: goToPage moves the
 * scroll bar, and scrolling updates the current page. Exports and re-layouts run inside
 * runWithProgress so the user can cancel them.
 */
#include "ui/preview/previewwindow.h"

#include "core/appcore/bidi.h"
#include "core/appcore/display.h"
#include "core/appcore/folders.h"
#include "core/db/database.h"
#include "ui/widgets/messages.h"
#include "ui/widgets/numberbox.h"

#include "core/reportengine/reportapi.h"
#include "core/reportengine/reportlayout.h"
#include "core/reportengine/reportpainter.h"
#include "core/reportengine/textblock.h"
#include "ui/preview/workprogress.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPageSize>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr int kPageGap = 12;       // px between pages and around them
constexpr int kTitleBarRoom = 40;  // px kept free for the window frame and title
// Bounds enforced by ReportPageView::setZoom, so every zoom action ends between 10% and 800%.
constexpr double kMinZoom = 0.1, kMaxZoom = 8;

// Page counts, the zoom percentage and the hit counter are all shown with Persian digits through
// this helper.
QString persian(int n) { return report::persianDigits(QString::number(n)); }

// One character for one: folding keeps the places of hits in the text.
QString foldForSearch(const QString& s)
{
    // Works on a copy and replaces each QChar in place, so the result has the same length as the
    // input and an index found in it is also an index into the original text.
    QString t = s;
    for (QChar& c : t) {
        const ushort u = c.unicode();
        // Alef maksura and Arabic yeh both become Persian yeh, so a search typed with either form
        // matches text written with the other; digits fold to ASCII, so "۱۲" and "12" match.
        if (u == 0x064A || u == 0x0649)
            c = QChar(0x06CC);  // Arabic yeh as Persian yeh
        else if (u == 0x0643)
            c = QChar(0x06A9);  // Arabic kaf as Persian kaf
        else if (u >= 0x06F0 && u <= 0x06F9)
            c = QChar('0' + (u - 0x06F0));
        else if (u >= 0x0660 && u <= 0x0669)
            c = QChar('0' + (u - 0x0660));
        else if (u == 0x200C || c == QLatin1Char('\n') || c == QChar::LineSeparator)
            c = QLatin1Char(' ');
        else
            c = c.toCaseFolded();
    }
    return t;
}

// Turns a title into a file base name: whitespace is simplified, then each path-reserved or
// control character becomes '-'. For example "Grade 7/A: list" gives "Grade 7-A- list". An empty
// title gives an empty string, and quickExportPath falls back to "report" in that case.
QString fileSafe(const QString& s)
{
    QString t = s.simplified();
    static const QString bad = QStringLiteral("\\/:*?\"<>|");
    for (QChar& c : t)
        if (bad.contains(c) || c.unicode() < 32)
            c = QLatin1Char('-');
    return t;
}

}  // namespace

// ---------------------------------------------------------------- page view

ReportPageView::ReportPageView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pageView"));
    setLayoutDirection(Qt::LeftToRight);  // pages are drawn as printed
    setAutoFillBackground(true);
    QPalette pal = palette();
    // Gray shows through between and around the white page images and their darker shadows.
    pal.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    setPalette(pal);
}

// Only the pointer is stored, so the report must outlive the view; PreviewWindow passes its own
// member. Old hits are dropped because they index items of the previous report.
void ReportPageView::setReport(const report::PreparedReport* r)
{
    m_report = r;
    m_hits.clear();
    m_currentHit = -1;
    pagesChanged();
}

// Millimetres to device-independent pixels. At 96 dpi and zoom 1, an A4 width of 210 mm gives 210
// × 96 / 25.4 ≈ 794 px.
double ReportPageView::pixelsPerMm() const { return m_zoom * logicalDpiX() / 25.4; }

void ReportPageView::setZoom(double zoom)
{
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    // A change this small would still clear the cache and lay the pages out again for no visible
    // gain.
    if (std::abs(zoom - m_zoom) < 1e-9)
        return;
    m_zoom = zoom;
    pagesChanged();
}

// Cached images and page rectangles both depend on zoom and content, so any edit to the report
// must call this.
void ReportPageView::pagesChanged()
{
    m_cache.clear();
    relayout();
    update();
}

void ReportPageView::setHits(const QVector<Hit>& hits, int current)
{
    m_hits = hits;
    m_currentHit = current;
    update();
}

// Stacks the pages vertically, with kPageGap above each one and after the last. Two A4 pages at 96
// dpi and zoom 1 measure 794×1123 and start at y 12 and 1147; y ends at 2282, giving a minimum
// size of 818×2282. With no pages the minimum height is two gaps.
void ReportPageView::relayout()
{
    m_pageRects.clear();
    const double px = pixelsPerMm();
    int y = kPageGap, widest = 0;
    const int pages = m_report ? m_report->pages.size() : 0;
    for (int i = 0; i < pages; ++i) {
        const QSizeF mm = m_report->pages.at(i).size;
        const QSize s(qRound(mm.width() * px), qRound(mm.height() * px));
        // x is left at 0 here; placePages sets the horizontal position.
        m_pageRects.append(QRect(QPoint(0, y), s));
        y += s.height() + kPageGap;
        widest = std::max(widest, s.width());
    }
    setMinimumSize(widest + 2 * kPageGap, std::max(y, 2 * kPageGap));
    placePages();
    updateGeometry();
}

// Only moves rectangles sideways; sizes and vertical positions stay as relayout set them. The left
// edge never comes closer than kPageGap.
void ReportPageView::placePages()
{
    // Centred across the view when it is wider than the pages.
    for (QRect& r : m_pageRects)
        r.moveLeft(std::max(kPageGap, (width() - r.width()) / 2));
}

void ReportPageView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Each width change re-centres the pages without rebuilding the layout or the cache.
    placePages();
}

// With a resizable scroll area, this makes the widget at least as large as the whole page stack,
// so the scroll bars cover every page.
QSize ReportPageView::sizeHint() const { return minimumSize(); }

QRect ReportPageView::pageRect(int page) const
{
    // An out-of-range page gives a null QRect, whose top is 0.
    return page >= 0 && page < m_pageRects.size() ? m_pageRects.at(page) : QRect();
}

// The gap beneath a page counts as part of that page. A y past the last page returns the last
// index, and an empty layout returns 0.
int ReportPageView::pageAt(int y) const
{
    for (int i = 0; i < m_pageRects.size(); ++i)
        if (y < m_pageRects.at(i).bottom() + kPageGap)
            return i;
    return std::max(0, int(m_pageRects.size()) - 1);
}

// Converts the point to millimetres relative to the page's top-left corner, then searches the
// items from last to first, so the item drawn on top wins. Only Text items count. The result is
// {page, -1} on a page with no text item under the point, and {-1, -1} outside every page.
QPair<int, int> ReportPageView::itemAt(const QPoint& p) const
{
    for (int page = 0; page < m_pageRects.size(); ++page) {
        const QRect r = m_pageRects.at(page);
        if (!r.contains(p))
            continue;
        const QPointF mm = QPointF(p - r.topLeft()) / pixelsPerMm();
        const QVector<report::ReportObject>& items = m_report->pages.at(page).items;
        for (int i = items.size() - 1; i >= 0; --i)
            if (items.at(i).kind == report::ReportObjectKind::Text && items.at(i).rect.contains(mm))
                return {page, i};
        return {page, -1};
    }
    return {-1, -1};
}

QImage ReportPageView::pageImage(int page)
{
    auto it = m_cache.constFind(page);
    if (it != m_cache.constEnd())
        return *it;
    const qreal dpr = devicePixelRatioF();
    const QRect r = m_pageRects.at(page);
    // Sized in physical pixels for sharp output on high-density screens; for example 794×1123 at
    // ratio 2 becomes about 1588×2246, and setDevicePixelRatio draws it at logical size.
    QImage img(r.size() * dpr, QImage::Format_RGB32);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::white);
    QPainter p(&img);
    // After this scale, paintPage draws in millimetres.
    p.scale(pixelsPerMm(), pixelsPerMm());
    report::paintPage(&p, m_report->pages.at(page));
    p.end();
    // Only the pages near the view are kept.
    if (m_cache.size() > 12)
        m_cache.clear();
    // Clearing the whole cache before this insert leaves the current page as its only entry.
    m_cache.insert(page, img);
    return img;
}

void ReportPageView::paintEvent(QPaintEvent* e)
{
    if (!m_report)
        return;
    QPainter p(this);
    for (int i = 0; i < m_pageRects.size(); ++i) {
        const QRect r = m_pageRects.at(i);
        // The extra 4 px takes in the shadow drawn 3 px down and right of the page.
        if (!r.adjusted(0, 0, 4, 4).intersects(e->rect()))
            continue;
        // The shadow is filled first and the page image is drawn over it, so only an L-shaped
        // strip of shadow stays visible.
        p.fillRect(r.translated(3, 3), QColor(0x50, 0x50, 0x50));
        p.drawImage(r.topLeft(), pageImage(i));
    }
    const double px = pixelsPerMm();
    // Highlights are painted after all the pages, so they lie over the text. The current hit is
    // orange and the others yellow, both semi-transparent.
    for (int h = 0; h < m_hits.size(); ++h) {
        const Hit& hit = m_hits.at(h);
        const QRect r = pageRect(hit.page);
        if (!r.intersects(e->rect()))
            continue;
        const report::ReportObject& item = m_report->pages.at(hit.page).items.at(hit.item);
        const QColor c = h == m_currentHit ? QColor(255, 140, 0, 130) : QColor(255, 230, 0, 110);
        // textRangeRects returns millimetre rectangles for the hit's character range inside the
        // item; each is scaled and shifted by the page's position.
        for (const QRectF& mm : report::textRangeRects(item, hit.from, hit.length))
            p.fillRect(QRectF(r.topLeft() + mm.topLeft() * px, mm.size() * px), c);
    }
}

void ReportPageView::mouseDoubleClickEvent(QMouseEvent* e)
{
    const QPair<int, int> hit = itemAt(e->position().toPoint());
    // Only text items qualify; PreviewWindow connects this signal to editItem.
    if (hit.second >= 0)
        emit itemDoubleClicked(hit.first, hit.second);
}

// ---------------------------------------------------------------- window

PreviewWindow::PreviewWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PreviewWindow"));
    setLayoutDirection(Qt::RightToLeft);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    // On a 768-pixel screen the full size would push the bottom row and the
    // horizontal scroll bar under the task bar.
    QSize size(1000, 760);
    // Only ever shrinks the default size, keeping kTitleBarRoom free below the screen's available
    // height.
    if (const QScreen* s = screen())
        size = size.boundedTo(s->availableGeometry().size() - QSize(0, kTitleBarRoom));
    resize(size);
    buildUi();
}

void PreviewWindow::buildUi()
{
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("toolbar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    top->addWidget(bar);
    // Builds one toolbar action: standard icon, object name, tooltip equal to the text, optional
    // shortcut and a slot. The action is returned so a caller can keep it, as with m_pageSetup, or
    // add a shortcut.
    auto add = [&](const char* name, const QString& text, QStyle::StandardPixmap icon, const QKeySequence& key,
                   auto slot) {
        QAction* a = bar->addAction(style()->standardIcon(icon), text);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(text);
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add("printAction", QStringLiteral("چاپ"), QStyle::SP_DialogOkButton, QKeySequence::Print,
        &PreviewWindow::onPrintClicked);
    add("openAction", QStringLiteral("باز کردن"), QStyle::SP_DialogOpenButton, QKeySequence::Open,
        &PreviewWindow::onOpenClicked);
    add("saveAction", QStringLiteral("ذخیره"), QStyle::SP_DialogSaveButton, QKeySequence::Save,
        &PreviewWindow::onSaveClicked);
    add("pdfAction", QStringLiteral("خروجی PDF"), QStyle::SP_FileIcon, QKeySequence(), &PreviewWindow::onPdfClicked);
    add("pngAction", QStringLiteral("خروجی تصویر"), QStyle::SP_FileIcon, QKeySequence(), &PreviewWindow::onPngClicked);
    add("quickExportAction", QStringLiteral("خروجی سریع"), QStyle::SP_DriveHDIcon, QKeySequence(),
        &PreviewWindow::onQuickExportClicked);
    // Kept so reportChanged can enable it only when the report carries its source.
    m_pageSetup = add("pageSetupAction", QStringLiteral("تنظیم صفحه"), QStyle::SP_FileDialogDetailedView,
                      QKeySequence(), &PreviewWindow::onPageSetupClicked);
    bar->addSeparator();
    auto* nav = new QToolBar(this);
    nav->setObjectName(QStringLiteral("navigation"));
    top->addWidget(nav);
    auto addNav = [&](const char* name, const QString& text, QStyle::StandardPixmap icon, auto slot) {
        QAction* a = nav->addAction(style()->standardIcon(icon), text);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(text);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    // The slot does nothing; the checkable state alone matters, and its toggled signal is later
    // wired to the outline's visibility.
    QAction* outlineAction =
        add("outlineAction", QStringLiteral("فهرست"), QStyle::SP_FileDialogListView, QKeySequence(), [] {});
    outlineAction->setCheckable(true);
    outlineAction->setChecked(true);
    // Accepting ends the exec() started in showPreview.
    add("closeAction", QStringLiteral("بستن"), QStyle::SP_DialogCloseButton, QKeySequence(), &QDialog::accept);

    // Second row, icons only: pages, zoom, search. Right to left: the first page is at the right.
    addNav("firstPageAction", QStringLiteral("صفحه اول"), QStyle::SP_MediaSkipForward, [this] { goToPage(0); });
    addNav("prevPageAction", QStringLiteral("صفحه قبل"), QStyle::SP_MediaSeekForward, [this] { goToPage(m_page - 1); });
    m_pageSpin = new PersianSpinBox(this);
    m_pageSpin->setObjectName(QStringLiteral("pageSpin"));
    m_pageSpin->setMinimum(1);
    // With keyboard tracking off, valueChanged fires on Enter or focus loss rather than on every
    // digit typed, so typing "12" does not jump to page 1 first.
    m_pageSpin->setKeyboardTracking(false);
    connect(m_pageSpin, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) {
        // The spin box is one-based and m_page is zero-based; a value that already matches the
        // current page does not scroll.
        if (v - 1 != m_page)
            goToPage(v - 1);
    });
    nav->addWidget(m_pageSpin);
    m_pageCount = new QLabel(this);
    m_pageCount->setObjectName(QStringLiteral("pageCount"));
    nav->addWidget(m_pageCount);
    addNav("nextPageAction", QStringLiteral("صفحه بعد"), QStyle::SP_MediaSeekBackward,
           [this] { goToPage(m_page + 1); });
    addNav("lastPageAction", QStringLiteral("صفحه آخر"), QStyle::SP_MediaSkipBackward,
           [this] { goToPage(m_report.pageCount() - 1); });
    nav->addSeparator();
    addNav("zoomOutAction", QStringLiteral("کوچک‌نمایی"), QStyle::SP_ArrowDown, [this] {
        // Steps of 1.25×: 100% → 125% → 156%; zooming out divides by the same factor.
        setZoom(zoom() / 1.25);
    })->setShortcut(QKeySequence::ZoomOut);
    m_zoomLabel = new QLabel(this);
    m_zoomLabel->setObjectName(QStringLiteral("zoomLabel"));
    m_zoomLabel->setMinimumWidth(48);
    m_zoomLabel->setAlignment(Qt::AlignCenter);
    nav->addWidget(m_zoomLabel);
    addNav("zoomInAction", QStringLiteral("بزرگ‌نمایی"), QStyle::SP_ArrowUp, [this] {
        setZoom(zoom() * 1.25);
    })->setShortcut(QKeySequence::ZoomIn);
    addNav("actualSizeAction", QStringLiteral("اندازه واقعی (۱۰۰٪)"), QStyle::SP_TitleBarNormalButton,
           [this] { setZoom(1); });
    addNav("fitWidthAction", QStringLiteral("هم‌عرض صفحه"), QStyle::SP_TitleBarMaxButton,
           &PreviewWindow::fitWidth);
    addNav("wholePageAction", QStringLiteral("کل صفحه"), QStyle::SP_TitleBarMinButton, &PreviewWindow::wholePage);
    nav->addSeparator();
    nav->addWidget(new QLabel(QStringLiteral(" جستجو: "), this));
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("searchEdit"));
    m_search->setClearButtonEnabled(true);
    m_search->setMaximumWidth(220);
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        // Enter on unchanged text steps to the next hit instead of searching again, which would
        // reset the position.
        if (m_search->text() == m_findText && !m_hits.isEmpty())
            findNext();
        else
            find(m_search->text());
    });
    nav->addWidget(m_search);
    addNav("findPrevAction", QStringLiteral("یافته قبلی"), QStyle::SP_ArrowRight, &PreviewWindow::findPrevious);
    addNav("findNextAction", QStringLiteral("یافته بعدی"), QStyle::SP_ArrowLeft, &PreviewWindow::findNext);
    m_hitLabel = new QLabel(this);
    m_hitLabel->setObjectName(QStringLiteral("hitLabel"));
    nav->addWidget(m_hitLabel);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("splitter"));
    top->addWidget(split, 1);
    m_outline = new QTreeWidget(split);
    m_outline->setObjectName(QStringLiteral("outline"));
    m_outline->setHeaderLabel(QStringLiteral("فهرست دانش آموزان"));
    m_outline->setRootIsDecorated(false);
    connect(m_outline, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* it) {
        const int i = m_outline->indexOfTopLevelItem(it);
        // Top-level item order matches m_report.outline, since reportChanged adds the items in
        // that order.
        if (i < 0 || i >= m_report.outline.size())
            return;
        const report::OutlineEntry& e = m_report.outline.at(i);
        goToPage(e.page);
        // goToPage first puts the page's top in view; this then scrolls to the entry's own offset,
        // converted from mm to pixels, minus the gap.
        m_scroll->verticalScrollBar()->setValue(m_view->pageRect(e.page).top() + qRound(e.y * m_view->pixelsPerMm()) -
                                                kPageGap);
    });
    connect(outlineAction, &QAction::toggled, m_outline, &QWidget::setVisible);
    m_scroll = new QScrollArea(split);
    m_scroll->setObjectName(QStringLiteral("scroll"));
    // The scroll area runs left to right so scroll values match the view's coordinates, even
    // though the dialog is right to left.
    m_scroll->setLayoutDirection(Qt::LeftToRight);
    m_scroll->setWidgetResizable(true);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_view = new ReportPageView;
    m_view->setToolTip(QStringLiteral("برای ویرایش متن یک خانه روی آن دوبار کلیک کنید"));
    m_scroll->setWidget(m_view);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({200, 800});
    connect(m_view, &ReportPageView::itemDoubleClicked, this, &PreviewWindow::editItem);
    // Each vertical scroll recomputes the current page.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &PreviewWindow::scrolled);
    QScrollBar* h = m_scroll->horizontalScrollBar();
    connect(h, &QScrollBar::rangeChanged, this, [this, h](int, int max) {
        // While m_keepRight is set, each change of scroll range snaps to the maximum, keeping the
        // page's right edge in view after a zoom or relayout.
        if (m_keepRight)
            h->setValue(max);
    });
    // Any horizontal scroll the user makes stops the snapping until the next keepRightEdge.
    connect(h, &QScrollBar::actionTriggered, this, [this] { m_keepRight = false; });
}

void PreviewWindow::setReport(const report::PreparedReport& r, const QString& title)
{
    // A copy; the view is then pointed at this member, not at r.
    m_report = r;
    m_title = title;
    // The refusal is reset here, so showPreview must call refuseOutput after setReport.
    m_refusal.clear();
    setWindowTitle(QStringLiteral("پیش‌نمایش چاپ") +
                   (title.isEmpty() ? QString() : QStringLiteral(" - ") + title));
    m_page = 0;
    // Reset before reportChanged, so the first layout is at 100%.
    m_view->setZoom(1);
    reportChanged();
    goToPage(0);
    keepRightEdge();
    // Opens with the page as wide as the window; before the first showing
    // the window's width is not known yet.
    if (isVisible())
        fitWidth();
    else
        m_fitOnShow = true;
}

void PreviewWindow::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_fitOnShow) {
        m_fitOnShow = false;
        fitWidth();
    }
}

void PreviewWindow::keepRightEdge()
{
    // A right-to-left page is read from its right edge; the scroll range
    // may only be known once the view has been laid out again.
    m_keepRight = true;
    QScrollBar* h = m_scroll->horizontalScrollBar();
    h->setValue(h->maximum());
}

void PreviewWindow::reportChanged()
{
    // Hits index items and characters of the old content, so they are dropped rather than carried
    // over.
    m_hits.clear();
    m_currentHit = -1;
    m_findText.clear();
    m_hitLabel->clear();
    m_view->setReport(&m_report);
    m_outline->clear();
    for (const report::OutlineEntry& e : m_report.outline) {
        auto* it = new QTreeWidgetItem(m_outline, {e.text});
        it->setToolTip(0, QStringLiteral("صفحه %1").arg(persian(e.page + 1)));
    }
    // Page setup needs the source to lay the rows out again, so it is disabled without one.
    m_pageSetup->setEnabled(bool(m_report.source));
    // At least 1, so the spin box keeps a valid range for an empty report.
    m_pageSpin->setMaximum(std::max(1, m_report.pageCount()));
    // Keeps the current page in range after the page count changes; if a re-layout drops from 10
    // pages to 8 while index 9 is shown, index 7 is used.
    m_page = std::clamp(m_page, 0, std::max(0, m_report.pageCount() - 1));
    updatePageControls();
}

void PreviewWindow::updatePageControls()
{
    // Blocks valueChanged so setting the value cannot call goToPage again.
    QSignalBlocker b(m_pageSpin);
    m_pageSpin->setValue(m_page + 1);
    m_pageCount->setText(QStringLiteral(" از %1 ").arg(persian(m_report.pageCount())));
    // A zoom of 1.25 shows as "۱۲۵٪".
    m_zoomLabel->setText(persian(qRound(zoom() * 100)) + QStringLiteral("٪"));
}

// Clamps the page, then scrolls so the page top sits one gap below the viewport top. Does nothing
// when there are no pages.
void PreviewWindow::goToPage(int page)
{
    if (m_report.pages.isEmpty())
        return;
    m_page = std::clamp(page, 0, m_report.pageCount() - 1);
    m_scroll->verticalScrollBar()->setValue(m_view->pageRect(m_page).top() - kPageGap);
    updatePageControls();
}

void PreviewWindow::scrolled()
{
    // The page under a point one third down the viewport becomes the current page. With bar value
    // 1000 and a 600 px viewport, y is 1200; for two A4 pages at 96 dpi the first page's bottom
    // plus gap is 1146, so page index 1 is chosen.
    const int y = m_scroll->verticalScrollBar()->value() + m_scroll->viewport()->height() / 3;
    const int page = m_view->pageAt(y);
    if (page != m_page && !m_report.pages.isEmpty()) {
        m_page = page;
        updatePageControls();
    }
}

double PreviewWindow::zoom() const { return m_view->zoom(); }

void PreviewWindow::setZoom(double z)
{
    // Saved before the view lays itself out again, because the new scroll range can fire scrolled
    // and change m_page.
    const int page = m_page;
    m_view->setZoom(z);
    goToPage(page);
    keepRightEdge();
}

void PreviewWindow::fitWidth()
{
    if (m_report.pages.isEmpty())
        return;
    // Uses the current page's width, so mixed page sizes fit the page being viewed.
    const double pageMm = m_report.pages.at(m_page).size.width();
    // Room is the viewport width minus both gaps and 4 px more. For an 800 px viewport that is
    // 772, and an A4 page of 793.7 px at zoom 1 gives a zoom of about 0.973.
    const double room = m_scroll->viewport()->width() - 2 * kPageGap - 4;
    setZoom(room / (pageMm * m_view->logicalDpiX() / 25.4));
}

void PreviewWindow::wholePage()
{
    if (m_report.pages.isEmpty())
        return;
    const QSizeF mm = m_report.pages.at(m_page).size;
    const double perMm = m_view->logicalDpiX() / 25.4;
    const double w = (m_scroll->viewport()->width() - 2 * kPageGap - 4) / (mm.width() * perMm);
    const double h = (m_scroll->viewport()->height() - 2 * kPageGap - 4) / (mm.height() * perMm);
    // The smaller ratio makes both the width and the height fit.
    setZoom(std::min(w, h));
}

int PreviewWindow::find(const QString& text)
{
    // Keeps the line edit in step when find is called from code, without triggering its own
    // signals.
    if (m_search->text() != text) {
        QSignalBlocker b(m_search);
        m_search->setText(text);
    }
    m_findText = text;
    m_hits.clear();
    m_currentHit = -1;
    const QString needle = foldForSearch(text.trimmed());
    // A blank or whitespace-only search finds nothing, and showHit then clears the label.
    if (!needle.isEmpty()) {
        for (int p = 0; p < m_report.pages.size(); ++p) {
            const QVector<report::ReportObject>& items = m_report.pages.at(p).items;
            for (int i = 0; i < items.size(); ++i) {
                if (items.at(i).kind != report::ReportObjectKind::Text)
                    continue;
                const QString hay = foldForSearch(items.at(i).text);
                // Continues after each match, so matches never overlap: "aa" in "aaaa" is found at
                // 0 and 2. Because folding keeps the length, these offsets apply to the unfolded
                // text as well.
                for (int at = hay.indexOf(needle); at >= 0; at = hay.indexOf(needle, at + needle.size()))
                    m_hits.append({p, i, at, int(needle.size())});
            }
        }
    }
    if (!m_hits.isEmpty()) {
        // The first hit from the page in view onwards.
        m_currentHit = 0;
        // If every hit lies before the current page, the loop finds none and the search starts
        // from hit 0.
        for (int h = 0; h < m_hits.size(); ++h)
            if (m_hits.at(h).page >= m_page) {
                m_currentHit = h;
                break;
            }
    }
    showHit();
    return m_hits.size();
}

void PreviewWindow::findNext()
{
    if (m_hits.isEmpty())
        return;
    // Wraps from the last hit back to the first.
    m_currentHit = (m_currentHit + 1) % m_hits.size();
    showHit();
}

void PreviewWindow::findPrevious()
{
    if (m_hits.isEmpty())
        return;
    // Adding the size keeps the result non-negative: from hit 0 of 5 it goes to 4.
    m_currentHit = (m_currentHit - 1 + m_hits.size()) % m_hits.size();
    showHit();
}

void PreviewWindow::showHit()
{
    m_view->setHits(m_hits, m_currentHit);
    if (m_findText.trimmed().isEmpty())
        m_hitLabel->clear();
    else if (m_hits.isEmpty())
        m_hitLabel->setText(QStringLiteral(" پیدا نشد "));
    else
        m_hitLabel->setText(QStringLiteral(" %1 از %2 ").arg(persian(m_currentHit + 1), persian(m_hits.size())));
    // -1 means no hits; nothing needs to scroll.
    if (m_currentHit < 0)
        return;
    const ReportPageView::Hit& h = m_hits.at(m_currentHit);
    const QVector<QRectF> rects = report::textRangeRects(m_report.pages.at(h.page).items.at(h.item), h.from, h.length);
    if (!rects.isEmpty()) {
        const QPointF c = m_view->pageRect(h.page).topLeft() + rects.first().center() * m_view->pixelsPerMm();
        // ensureVisible scrolls only as much as needed to show the hit's centre with a 60 px
        // margin.
        m_scroll->ensureVisible(qRound(c.x()), qRound(c.y()), 60, 60);
    }
    // The current page follows the hit directly instead of waiting for the scroll handler.
    m_page = h.page;
    updatePageControls();
}

namespace {

// Page by page; a cancelled export is no error to show.
Result exportWithProgress(QWidget* parent, const QString& title,
                          const std::function<Result(const report::ReportProgress&)>& job)
{
    // The job receives a step callback that maps pages done and total onto the progress dialog and
    // passes back what w.report returns.
    Result result;
    const bool finished = runWithProgress(parent, title, {}, [&](WorkProgress& w) {
        result = job([&](int done, int total) { return w.report(pageProgressText(done + 1, total), done, total); });
    });
    // A run that did not finish counts as stopped, whatever the job itself returned.
    return finished ? result : Result::stopped();
}

}  // namespace

QString PreviewWindow::pdfTitle() const
{
    // The form, grade and year when the rows are at hand, else the window's title.
    if (m_report.source)
        return report::documentTitle(m_report);
    return m_title.isEmpty() ? m_report.templateName : m_title;
}

Result PreviewWindow::exportPdfTo(const QString& path)
{
    return exportWithProgress(this, QStringLiteral("خروجی PDF"), [&](const report::ReportProgress& step) {
        return report::exportPdf(m_report, path, step, pdfTitle());
    });
}

Result PreviewWindow::exportPngTo(const QString& directory)
{
    // The base name for the image files comes from the title, or the template name when there is
    // no title.
    const QString base = fileSafe(m_title.isEmpty() ? m_report.templateName : m_title);
    return exportWithProgress(this, QStringLiteral("خروجی تصویر"), [&](const report::ReportProgress& step) {
        return report::exportPng(m_report, directory, base, 150, nullptr, step);
    });
}

QString PreviewWindow::quickExportPath() const
{
    const QString base = fileSafe(m_title.isEmpty() ? m_report.templateName : m_title);
    // Always the same name in the output folder: the safe title plus ".pdf", or "report.pdf" when
    // the title is empty.
    return QDir(appcore::outputFolder())
        .filePath((base.isEmpty() ? QStringLiteral("report") : base) + QStringLiteral(".pdf"));
}

Result PreviewWindow::quickExport(QString* path)
{
    const QString p = quickExportPath();
    // Filled before the export runs, so the caller has the path whether or not the export
    // succeeds.
    if (path)
        *path = p;
    return exportPdfTo(p);
}

Result PreviewWindow::saveTo(const QString& path) { return report::savePreparedReport(m_report, path); }

Result PreviewWindow::openFrom(const QString& path)
{
    report::PreparedReport r;
    // Loads into a temporary first, so a failed read leaves the shown report unchanged.
    if (const Result read = report::loadPreparedReport(path, &r); !read)
        return read;
    m_report = r;
    // The file name without its last extension becomes the title: "term1.list.srep" gives
    // "term1.list".
    m_title = QFileInfo(path).completeBaseName();
    setWindowTitle(QStringLiteral("پیش‌نمایش چاپ - ") + m_title);
    m_page = 0;
    reportChanged();
    goToPage(0);
    return Result();
}

bool PreviewWindow::setItemText(int page, int item, const QString& text)
{
    // Out-of-range indices are refused without changing anything.
    if (page < 0 || page >= m_report.pages.size() || item < 0 || item >= m_report.pages.at(page).items.size())
        return false;
    m_report.pages[page].items[item].text = text;
    // The view reads m_report through its pointer, so the new text appears once the cached images
    // are dropped.
    m_view->pagesChanged();
    if (!m_findText.isEmpty())
        find(m_findText);
    return true;
}

bool PreviewWindow::applyPageSetup(const report::ReportPage& page)
{
    if (!m_report.source)
        return false;
    // Starts from the source template and replaces only its page settings; the rows, datasets and
    // context stay as they are.
    report::ReportTemplate t = m_report.source->report;
    t.page = page;
    const report::ReportSource& s = *m_report.source;
    const int at = m_page;
    report::PreparedReport laid;
    const bool finished =
        runWithProgress(this, QStringLiteral("چیدن دوباره صفحه‌ها"), {}, [&](WorkProgress& w) {
            const report::ReportProgress step = [&](int done, int total) {
                return w.report(QStringLiteral("چیدن صفحه‌ها: ") + rowProgressText(done + 1, total), done,
                                total);
            };
            // A layout function supplied by the source takes precedence; otherwise the generic
            // prepareReport lays the template out.
            laid = s.layout ? s.layout(t, s.dataset, s.dataset1, s.context, step)
                            : report::prepareReport(t, s.dataset, s.dataset1, s.context, step);
        });
    // After a cancel, the shown report is left untouched.
    if (!finished)
        return false;
    m_report = laid;
    // The previous page index is kept, and reportChanged clamps it if the new layout has fewer
    // pages.
    m_page = at;
    reportChanged();
    goToPage(at);
    return true;
}

void PreviewWindow::showError(const QString& message) { showMessage(this, MessageKind::Error, message); }

// A non-empty refusal message blocks each output action; it is shown instead and the action
// returns.
bool PreviewWindow::refused()
{
    if (m_refusal.isEmpty())
        return false;
    showMessage(this, MessageKind::Information, m_refusal);
    return true;
}

void PreviewWindow::onPrintClicked()
{
    if (refused())
        return;
    if (m_report.pages.isEmpty())
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    const QSizeF first = m_report.pages.first().size;
    // Orientation is taken from the first page. QPageSize gets the size in portrait order, so a
    // 297×210 page becomes 210×297 with Landscape orientation.
    const bool landscape = first.width() > first.height();
    printer.setPageSize(QPageSize(landscape ? first.transposed() : first, QPageSize::Millimeter));
    printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setDocName(pdfTitle());
    printer.setFromTo(1, m_report.pageCount());
    QPrintDialog dialog(&printer, this);
    dialog.setLayoutDirection(Qt::RightToLeft);
    dialog.setMinMax(1, m_report.pageCount());
    if (dialog.exec() != QDialog::Accepted)
        return;
    int from = 1, to = m_report.pageCount();
    // A typed range is clamped to the report, and CurrentPage prints only the page in view.
    if (printer.printRange() == QPrinter::PageRange) {
        from = std::max(1, printer.fromPage());
        to = std::min(m_report.pageCount(), printer.toPage());
    } else if (printer.printRange() == QPrinter::CurrentPage) {
        from = to = m_page + 1;
    }
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        // Printing to a file is an export: the same text layer, title and author.
        report::PreparedReport part = m_report;
        // One-based and inclusive: from 3 to 5 takes mid(2, 3), which is page indices 2 to 4.
        part.pages = m_report.pages.mid(from - 1, to - from + 1);
        const QString path = printer.outputFileName();
        showFailure(this, exportWithProgress(this, QStringLiteral("چاپ"), [&](const report::ReportProgress& step) {
                        return report::exportPdf(part, path, step, pdfTitle());
                    }));
        return;
    }
    // A cancel stops before the next page.
    bool began = true;
    runWithProgress(this, QStringLiteral("چاپ"), {}, [&](WorkProgress& w) {
        QPainter p;
        if (!p.begin(&printer)) {
            began = false;
            return;
        }
        // Printer dots per millimetre, so paintPage draws in millimetres on the device.
        const double perMm = printer.resolution() / 25.4;
        for (int i = from; i <= to; ++i) {
            // Progress counts within the chosen range: printing pages 3 to 5 reports 1 of 3, 2 of
            // 3 and 3 of 3.
            if (!w.report(pageProgressText(i - from + 1, to - from + 1), i - from, to - from + 1)) {
                printer.abort();
                break;
            }
            // A new page only between pages, so the first page does not start on a blank sheet.
            if (i > from)
                printer.newPage();
            p.save();
            p.scale(perMm, perMm);
            report::paintPage(&p, m_report.pages.at(i - 1));
            p.restore();
        }
        if (p.isActive())
            p.end();
    });
    // Only a painter that failed to start on the printer raises this message; a cancel shows
    // nothing.
    if (!began)
        showError(QStringLiteral("چاپگر آماده نیست."));
}

void PreviewWindow::onOpenClicked()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("باز کردن گزارش"), appcore::outputFolder(),
                                                      QStringLiteral("گزارش آماده (*.srep)"));
    // Any failure from the load is reported by showFailure; after a successful load the new report
    // is already shown.
    if (!path.isEmpty())
        showFailure(this, openFrom(path));
}

void PreviewWindow::onSaveClicked()
{
    if (refused())
        return;
    const QString base = fileSafe(m_title.isEmpty() ? m_report.templateName : m_title);
    // Suggests the safe title as a ".srep" file in the output folder.
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("ذخیره گزارش"), QDir(appcore::outputFolder()).filePath(base + QStringLiteral(".srep")),
        QStringLiteral("گزارش آماده (*.srep)"));
    if (!path.isEmpty())
        showFailure(this, saveTo(path));
}

void PreviewWindow::onPdfClicked()
{
    if (refused())
        return;
    const QString base = fileSafe(m_title.isEmpty() ? m_report.templateName : m_title);
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("خروجی PDF"), QDir(appcore::outputFolder()).filePath(base + QStringLiteral(".pdf")),
        QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    // The confirmation appears only when showFailure returns true for the export result.
    if (showFailure(this, exportPdfTo(path)))
        showMessage(this, MessageKind::Information,
                    QStringLiteral("خروجی PDF در «%1» ذخیره شد.").arg(appcore::shownPath(path)));
}

void PreviewWindow::onPngClicked()
{
    if (refused())
        return;
    const QString dir =
        QFileDialog::getExistingDirectory(this, QStringLiteral("پوشه تصویرها"), appcore::outputFolder());
    // A cancelled folder dialog gives an empty string and skips the export.
    if (!dir.isEmpty() && showFailure(this, exportPngTo(dir)))
        showMessage(this, MessageKind::Information,
                    QStringLiteral("تصویر %1 صفحه در پوشه «%2» ذخیره شد.")
                        .arg(m_report.pageCount())
                        .arg(appcore::shownPath(dir)));
}

void PreviewWindow::onQuickExportClicked()
{
    if (refused())
        return;
    QString path;
    if (showFailure(this, quickExport(&path)))
        showMessage(this, MessageKind::Information,
                    QStringLiteral("گزارش در «%1» ذخیره شد.").arg(appcore::shownPath(path)));
}

void PreviewWindow::onPageSetupClicked()
{
    if (!m_report.source)
        return;
    // Starts from the source template's page settings, not the page sizes of the report being
    // shown.
    report::ReportPage page = m_report.source->report.page;
    QDialog d(this);
    d.setObjectName(QStringLiteral("pageSetupDialog"));
    d.setWindowTitle(QStringLiteral("تنظیم صفحه"));
    d.setLayoutDirection(Qt::RightToLeft);
    auto* form = new QFormLayout(&d);
    auto* paper = new QComboBox(&d);
    paper->setObjectName(QStringLiteral("paper"));
    const struct {
        const char* name;
        double w, h;
    } papers[] = {{"A4", 210, 297}, {"A5", 148, 210}, {"A3", 297, 420}, {"Letter", 215.9, 279.4}};
    for (const auto& p : papers)
        paper->addItem(QString::fromLatin1(p.name));
    // Selects the paper whose size matches within 0.5 mm. If none matches, the combo stays on its
    // first entry, A4.
    for (int i = 0; i < 4; ++i)
        if (std::abs(papers[i].w - page.width) < 0.5 && std::abs(papers[i].h - page.height) < 0.5)
            paper->setCurrentIndex(i);
    form->addRow(QStringLiteral("اندازه کاغذ:"), paper);
    auto* portrait = new QRadioButton(QStringLiteral("عمودی"), &d);
    auto* landscape = new QRadioButton(QStringLiteral("افقی"), &d);
    (page.landscape ? landscape : portrait)->setChecked(true);
    auto* orient = new QHBoxLayout;
    orient->addWidget(portrait);
    orient->addWidget(landscape);
    form->addRow(QStringLiteral("جهت:"), orient);
    auto margin = [&](const QString& label, double v) {
        auto* s = new QDoubleSpinBox(&d);
        s->setRange(0, 100);
        s->setDecimals(1);
        s->setSuffix(QStringLiteral(" mm"));
        s->setValue(v);
        form->addRow(label, s);
        return s;
    };
    QDoubleSpinBox* right = margin(QStringLiteral("حاشیه راست:"), page.rightMargin);
    QDoubleSpinBox* left = margin(QStringLiteral("حاشیه چپ:"), page.leftMargin);
    QDoubleSpinBox* topM = margin(QStringLiteral("حاشیه بالا:"), page.topMargin);
    QDoubleSpinBox* bottom = margin(QStringLiteral("حاشیه پایین:"), page.bottomMargin);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("تایید"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("انصراف"));
    connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    form->addRow(buttons);
    if (d.exec() != QDialog::Accepted)
        return;
    // max guards against index -1. Width and height are stored in portrait order, and the
    // orientation is kept in the separate landscape flag.
    const auto& p = papers[std::max(0, paper->currentIndex())];
    page.width = p.w;
    page.height = p.h;
    page.landscape = landscape->isChecked();
    page.leftMargin = left->value();
    page.rightMargin = right->value();
    page.topMargin = topM->value();
    page.bottomMargin = bottom->value();
    // Rejects margins that leave no band width or no printable height, using the page's own
    // bandWidth and paperSize on the new values.
    if (page.bandWidth() <= 0 || page.paperSize().height() - page.topMargin - page.bottomMargin <= 0) {
        showError(QStringLiteral("حاشیه‌ها از کاغذ بزرگ‌ترند."));
        return;
    }
    applyPageSetup(page);
}

void PreviewWindow::editItem(int page, int item)
{
    // Double-click indices come from the view, but they are checked again because the report may
    // have changed since.
    if (page < 0 || page >= m_report.pages.size() || item < 0 || item >= m_report.pages.at(page).items.size())
        return;
    bool ok = false;
    const QString text = QInputDialog::getMultiLineText(this, QStringLiteral("ویرایش متن"), QStringLiteral("متن:"),
                                                        m_report.pages.at(page).items.at(item).text, &ok);
    // A cancelled dialog leaves the text as it was.
    if (ok)
        setItemText(page, item, text);
}

void showPreview(QPointer<QDialog>& window, QWidget* owner, const report::PreparedReport& r, const QString& title,
                 const QString& refusal)
{
    // Reuses the window while the QPointer still holds it; otherwise a new one is created as a
    // child of owner.
    if (!window)
        window = new PreviewWindow(owner);
    auto* preview = static_cast<PreviewWindow*>(window.data());
    preview->setReport(r, title);
    // Must come after setReport, which clears the refusal.
    preview->refuseOutput(refusal);
    // Modal: returns only when the dialog closes.
    preview->exec();
}
