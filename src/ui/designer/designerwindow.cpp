/*
 * Builds the modal report designer around a DesignDocument: a tool bar of actions, a splitter
 * holding a draggable field list, the page canvas in a scroll area and a property panel, and a
 * status row. Tool bar actions, field activations and canvas signals all call into the document.
 * Its changed signal writes the edited template back under the run's template name and refreshes
 * action states, and selectionChanged refreshes them too. setReport must run before the window is
 * used: it stores the datasets and context, resets the document from the run's template and fills
 * the field list that field adds and previews rely on. showDesigner makes the window once into the
 * caller's pointer and reuses it on later calls.
 */
#include "ui/designer/designerwindow.h"

#include "core/appcore/bidi.h"
#include "core/db/database.h"
#include "core/reportengine/reportapi.h"
#include "ui/designer/designerapi.h"
#include "ui/designer/fieldcaptions.h"
#include "ui/designer/propertypanel.h"
#include "ui/preview/previewwindow.h"
#include "ui/widgets/messages.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Each field item keeps the dataset name and the engine's field name in these roles, because its
// shown text is only a caption. Drags and adds read the roles; FieldRole is Qt::UserRole + 1 by
// enum numbering.
enum { DatasetRole = Qt::UserRole, FieldRole };

// Field names that drag onto the page as "Dataset\nField".
class FieldTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    // The canvas's field type is the one type advertised for drags; mimeData also sets a
    // plain-text form of the same field.
    QStringList mimeTypes() const override { return {QLatin1String(DesignCanvas::kFieldMime)}; }
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override
    {
        // Top-level items are dataset headings with no parent, so returning null cancels a drag
        // that starts on one. When several items are dragged, only the first counts.
        if (items.isEmpty() || !items.first()->parent())
            return nullptr;
        const QString dataset = items.first()->data(0, DatasetRole).toString();
        const QString field = items.first()->data(0, FieldRole).toString();
        auto* m = new QMimeData;
        // The payload is the two names joined by a newline, for example "Dataset\nStudentCode".
        m->setData(QLatin1String(DesignCanvas::kFieldMime), (dataset + QLatin1Char('\n') + field).toUtf8());
        // The plain text is the bracketed engine expression, for example [Dataset."StudentCode"],
        // which is the same shape addField writes into text cells.
        m->setText(QStringLiteral("[%1.\"%2\"]").arg(dataset, field));
        return m;
    }
};

// The three known template names get a Persian title for the window and the preview. Any other
// name is returned unchanged.
QString formTitle(const QString& name)
{
    if (name == QLatin1String("Reportsh"))
        return QStringLiteral("کارنامه توصیفی، نوبت اول و دوم");
    if (name == QLatin1String("Reportsh2"))
        return QStringLiteral("کارنامه توصیفی، نوبت تابستان");
    if (name == QLatin1String("m1"))
        return QStringLiteral("کارنامه فرم ب");
    return name;
}

// Millimetres with one decimal in the Persian locale, so 12.34 is shown as the Persian form of
// 12.3.
QString mmText(double v) { return QLocale(QLocale::Persian).toString(v, 'f', 1); }

}  // namespace

// The document is created first because buildWorkArea hands it to the canvas and the property
// panel. connectActions needs every action and widget already built, and updateActions then sets
// the first enabled states from the document as it starts.
DesignerWindow::DesignerWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("designerWindow"));
    setLayoutDirection(Qt::RightToLeft);
    setModal(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(1280, 860);

    m_doc = new DesignDocument(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildToolBar());
    layout->addWidget(buildWorkArea(), 1);
    layout->addLayout(buildStatusRow());

    connectActions();
    updateActions();
}

QToolBar* DesignerWindow::buildToolBar()
{
    auto* tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("tools"));
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);

    // Creates a tool bar action, stores it in the member passed by reference and sets a shortcut
    // only when one is given.
    auto action = [&](QAction*& a, const char* name, const QString& text, const QKeySequence& key = QKeySequence()) {
        a = tools->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty())
            a->setShortcut(key);
        return a;
    };
    action(previewAction, "previewAction", QStringLiteral("پیش‌نمایش"), QKeySequence(Qt::Key_F5));
    tools->addSeparator();
    action(saveAction, "saveAction", QStringLiteral("ذخیره در پرونده"), QKeySequence::Save);
    action(openAction, "openAction", QStringLiteral("باز کردن از پرونده"), QKeySequence::Open);
    action(newAction, "newAction", QStringLiteral("الگوی خالی"));
    tools->addSeparator();
    action(undoAction, "undoAction", QStringLiteral("واگرد"), QKeySequence::Undo);
    action(redoAction, "redoAction", QStringLiteral("ازنو"));
    // Redo gets two shortcuts, Ctrl+Y and Ctrl+Shift+Z, so setShortcuts is used in place of the
    // single key the helper takes.
    redoAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    tools->addSeparator();
    action(addTextAction, "addTextAction", QStringLiteral("متن"));
    action(addFieldAction, "addFieldAction", QStringLiteral("فیلد داده"));
    action(addPictureAction, "addPictureAction", QStringLiteral("تصویر"));
    action(addRectAction, "addRectAction", QStringLiteral("مستطیل"));
    action(addQrAction, "addQrAction", QStringLiteral("کد QR"));
    action(deleteAction, "deleteAction", QStringLiteral("حذف شیء"));
    tools->addSeparator();
    tools->addWidget(buildAddBandButton(tools));
    action(deleteBandAction, "deleteBandAction", QStringLiteral("حذف نوار"));
    tools->addSeparator();
    zoom = new QComboBox(tools);
    zoom->setObjectName(QStringLiteral("zoom"));
    // Each item's data is a scale factor, so 125 stores 1.25. Index 2 is 100%. The zoom signal is
    // connected only in connectActions, so setting the index here reaches no canvas.
    for (int z : {50, 75, 100, 125, 150, 200})
        zoom->addItem(QLocale(QLocale::Persian).toString(z) + QStringLiteral("٪"), z / 100.0);
    zoom->setCurrentIndex(2);
    tools->addWidget(zoom);
    return tools;
}

QToolButton* DesignerWindow::buildAddBandButton(QToolBar* tools)
{
    addBandButton = new QToolButton(tools);
    addBandButton->setObjectName(QStringLiteral("addBandButton"));
    addBandButton->setText(QStringLiteral("افزودن نوار"));
    addBandButton->setPopupMode(QToolButton::InstantPopup);
    auto* bandMenu = new QMenu(addBandButton);
    // Lists the eight band kinds in menu order. Each entry stores its kind as an int, which the
    // aboutToShow handler converts back.
    for (report::ReportBandKind kind : {report::ReportBandKind::ReportTitle, report::ReportBandKind::PageHeader,
                                        report::ReportBandKind::GroupHeader, report::ReportBandKind::GroupContinued,
                                        report::ReportBandKind::MasterData, report::ReportBandKind::GroupFooter,
                                        report::ReportBandKind::ReportSummary, report::ReportBandKind::PageFooter}) {
        QAction* a = bandMenu->addAction(bandKindName(kind));
        a->setData(int(kind));
        connect(a, &QAction::triggered, this, [this, kind] { m_doc->addBand(kind); });
    }
    // Runs each time the menu opens. A kind is disabled when the template already has a band of
    // that kind, matching addBand's one-band-per-kind rule.
    connect(bandMenu, &QMenu::aboutToShow, this, [this, bandMenu] {
        for (QAction* a : bandMenu->actions())
            a->setEnabled(!m_doc->report().findBand(report::ReportBandKind(a->data().toInt())));
    });
    addBandButton->setMenu(bandMenu);
    return addBandButton;
}

QSplitter* DesignerWindow::buildWorkArea()
{
    // Fields on the right, the page in the middle, settings on the left.
    auto* split = new QSplitter(Qt::Horizontal, this);
    // The field list, the page scroll area and the settings scroll area are added in that order.
    // Under the dialog's right-to-left direction the first one sits on the right. Only the page
    // gets stretch.
    fieldList = new FieldTree(split);
    fieldList->setObjectName(QStringLiteral("fieldList"));
    fieldList->setHeaderLabel(QStringLiteral("فیلدهای داده"));
    fieldList->setDragEnabled(true);
    fieldList->setDragDropMode(QAbstractItemView::DragOnly);
    fieldList->setToolTip(QStringLiteral("فیلد را روی صفحه بکشید یا دو بار کلیک کنید"));
    m_canvas = new DesignCanvas(m_doc);
    m_scroll = new QScrollArea(split);
    m_scroll->setObjectName(QStringLiteral("pagearea"));
    m_scroll->setWidget(m_canvas);
    // The scroll area does not resize the canvas, so the canvas's own size sets the scrolling
    // extent at each zoom.
    m_scroll->setWidgetResizable(false);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_props = new PropertyPanel(m_doc);
    auto* propScroll = new QScrollArea(split);
    propScroll->setWidget(m_props);
    // The property panel, by contrast, is stretched to its scroll area's width.
    propScroll->setWidgetResizable(true);
    split->addWidget(fieldList);
    split->addWidget(m_scroll);
    split->addWidget(propScroll);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setStretchFactor(2, 0);
    split->setSizes({190, 760, 330});
    return split;
}

QHBoxLayout* DesignerWindow::buildStatusRow()
{
    auto* bottom = new QHBoxLayout;
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_pointer = new QLabel(this);
    m_pointer->setObjectName(QStringLiteral("pointer"));
    auto* closeAction = new QPushButton(QStringLiteral("بستن"), this);
    closeAction->setObjectName(QStringLiteral("closeAction"));
    bottom->addWidget(m_status, 1);
    bottom->addWidget(m_pointer);
    bottom->addWidget(closeAction);
    // Closing only accepts the dialog. Every change has already been written back by the changed
    // handler, so nothing is stored on close.
    connect(closeAction, &QPushButton::clicked, this, &QDialog::accept);
    return bottom;
}

void DesignerWindow::connectActions()
{
    connect(previewAction, &QAction::triggered, this, &DesignerWindow::onPreviewClicked);
    connect(saveAction, &QAction::triggered, this, &DesignerWindow::onSaveClicked);
    connect(openAction, &QAction::triggered, this, &DesignerWindow::onOpenClicked);
    connect(newAction, &QAction::triggered, this, &DesignerWindow::onNewClicked);
    // Undo and redo go straight to the document, and its changed signal then refreshes the action
    // states and tooltips.
    connect(undoAction, &QAction::triggered, m_doc, &DesignDocument::undo);
    connect(redoAction, &QAction::triggered, m_doc, &DesignDocument::redo);
    connect(addTextAction, &QAction::triggered, this, [this] { addObject(report::ReportObjectKind::Text); });
    connect(addPictureAction, &QAction::triggered, this, [this] { addObject(report::ReportObjectKind::Picture); });
    connect(addRectAction, &QAction::triggered, this, [this] { addObject(report::ReportObjectKind::Rect); });
    connect(addQrAction, &QAction::triggered, this, [this] { addObject(report::ReportObjectKind::QrCode); });
    // Uses the current field item. When none is current, or a heading is current, it falls back to
    // the first field of the first dataset. When there are no fields at all, it adds a text cell
    // with a fixed StudentCode expression.
    connect(addFieldAction, &QAction::triggered, this, [this] {
        QTreeWidgetItem* item = fieldList->currentItem();
        if (!item || !item->parent())
            item = fieldList->topLevelItemCount() > 0 ? fieldList->topLevelItem(0)->child(0) : nullptr;
        if (item)
            onFieldActivated(item);
        else
            addObject(report::ReportObjectKind::Text, QStringLiteral("[Dataset.\"StudentCode\"]"));
    });
    connect(deleteAction, &QAction::triggered, m_doc, &DesignDocument::deleteSelection);
    // currentBand may be -1 for the page; updateActions keeps this action disabled unless band()
    // finds a real band.
    connect(deleteBandAction, &QAction::triggered, this, [this] { m_doc->deleteBand(m_doc->currentBand()); });
    // qOverload picks the int overload of currentIndexChanged; the item's stored factor becomes
    // the canvas zoom.
    connect(zoom, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int i) { m_canvas->setZoom(zoom->itemData(i).toDouble()); });
    connect(fieldList, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { onFieldActivated(item); });
    connect(m_canvas, &DesignCanvas::fieldDropped, this, &DesignerWindow::addField);
    // Shows the pointer position in millimetres, each axis formatted by mmText.
    connect(m_canvas, &DesignCanvas::pointerMoved, this, [this](const QPointF& mm) {
        m_pointer->setText(
            QStringLiteral("افقی %1 ، عمودی %2 میلی‌متر").arg(mmText(mm.x()), mmText(mm.y())));
    });
    // Stores every change under the run's template name. Before setReport, m_name is empty and
    // nothing is stored.
    connect(m_doc, &DesignDocument::changed, this, [this] {
        // The template of this run is the one being edited: later prints use it.
        if (!m_name.isEmpty())
            report::setReportTemplate(m_name, m_doc->report());
        updateActions();
    });
    connect(m_doc, &DesignDocument::selectionChanged, this, &DesignerWindow::updateActions);
}

// Empty dataset names are replaced by Dataset and Dataset1, so field expressions, captions and
// isPictureField's name match always have a name to use. The field list is filled only after the
// datasets are stored, because picture detection reads their rows.
void DesignerWindow::setReport(const QString& name, const report::ReportDataset& dataset,
                               const report::ReportDataset& dataset1, const report::ReportContext& ctx)
{
    m_name = name;
    m_dataset = dataset;
    m_dataset1 = dataset1;
    m_ctx = ctx;
    if (m_dataset.name.isEmpty())
        m_dataset.name = QStringLiteral("Dataset");
    if (m_dataset1.name.isEmpty())
        m_dataset1.name = QStringLiteral("Dataset1");
    setWindowTitle(QStringLiteral("طراحی گزارش %1 (%2)").arg(formTitle(name), name));
    // The document starts from the run's current template, so reopening the designer shows earlier
    // edits from this run, with history and selection cleared.
    m_doc->reset(report::reportTemplate(name));
    fillFieldList();
    // What the edits are for: the prints of this run, not the next one.
    m_status->setText(QStringLiteral(
        "تغییرات این طراحی تا بسته شدن برنامه در چاپ‌ها به کار می‌رود و با بستن برنامه از میان می‌رود؛ "
        "برای نگه داشتن آن «ذخیره در پرونده» را بزنید و دفعه بعد با «باز کردن از پرونده» آن را بیاورید."));
    m_canvas->setFocus();
}

void DesignerWindow::fillFieldList()
{
    fieldList->clear();
    QStringList pictures;
    // One heading per dataset, first then second. Headings are enabled but neither selectable nor
    // draggable, which is why handlers check parent().
    for (const report::ReportDataset* d : {&m_dataset, &m_dataset1}) {
        auto* top = new QTreeWidgetItem(fieldList, {datasetCaption(d->name)});
        top->setFlags(Qt::ItemIsEnabled);
        top->setToolTip(0, d->name);
        for (const QString& f : d->fields) {
            // The Persian name; the engine's name of the field in its hint.
            auto* item = new QTreeWidgetItem(top, {fieldCaption(f)});
            // The hint wraps the engine expression in left-to-right isolate marks so the Latin
            // names read in order inside the right-to-left window.
            item->setToolTip(0, QStringLiteral("\u2066%1.\"%2\"\u2069").arg(d->name, f));
            item->setData(0, DatasetRole, d->name);
            item->setData(0, FieldRole, f);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
            // Picture fields are collected as dataset."field" without brackets, the same form
            // addField gives a picture's dataField, and are handed to the property panel.
            if (isPictureField(d->name, f))
                pictures << QStringLiteral("%1.\"%2\"").arg(d->name, f);
        }
        top->setExpanded(true);
    }
    m_props->setPictureFields(pictures);
}

// The second dataset is chosen by a case-insensitive name match, and any other name falls back to
// the first. A field named studentphoto in any case is a picture; otherwise a field is a picture
// only when the first row holds a QByteArray, so with no rows only studentphoto counts.
bool DesignerWindow::isPictureField(const QString& dataset, const QString& field) const
{
    const report::ReportDataset& d =
        dataset.compare(m_dataset1.name, Qt::CaseInsensitive) == 0 ? m_dataset1 : m_dataset;
    if (field.compare(QLatin1String("studentphoto"), Qt::CaseInsensitive) == 0)
        return true;
    return d.rowCount() > 0 && d.value(0, field).typeId() == QMetaType::QByteArray;
}

// Headings are ignored. A band of -1 and a null point let addObject pick the band and use its top
// right corner.
void DesignerWindow::onFieldActivated(QTreeWidgetItem* item)
{
    if (!item || !item->parent())
        return;
    addField(-1, QPointF(), item->data(0, DatasetRole).toString(), item->data(0, FieldRole).toString());
}

// For example, Dataset and FirstName give a text cell with [Dataset."FirstName"], while a picture
// field gives a picture whose dataField is Dataset."FirstName" without brackets.
ObjectRef DesignerWindow::addField(int band, const QPointF& posMm, const QString& dataset, const QString& field)
{
    if (isPictureField(dataset, field))
        return addObject(report::ReportObjectKind::Picture, QStringLiteral("%1.\"%2\"").arg(dataset, field), posMm,
                         band);
    return addObject(report::ReportObjectKind::Text, QStringLiteral("[%1.\"%2\"]").arg(dataset, field), posMm, band);
}

// The band is picked in this order: the given band if it exists, else the current band, else the
// first MasterData band, else band 0. With no bands at all, the user gets a message and a default
// ObjectRef with both indexes at -1.
ObjectRef DesignerWindow::addObject(report::ReportObjectKind kind, const QString& text, const QPointF& posMm, int band)
{
    const report::ReportTemplate& t = m_doc->report();
    if (!m_doc->band(band))
        band = m_doc->currentBand();
    if (!m_doc->band(band)) {
        band = -1;
        for (int i = 0; i < t.bands.size() && band < 0; ++i)
            if (t.bands.at(i).kind == report::ReportBandKind::MasterData)
                band = i;
        if (band < 0 && !t.bands.isEmpty())
            band = 0;
    }
    if (band < 0) {
        showMessage(this, MessageKind::Information, QStringLiteral("ابتدا یک نوار به الگو بیفزایید."));
        return {};
    }
    // Sizes are in millimetres and depend on the kind. Empty text falls back to a default that
    // also depends on the kind.
    report::ReportObject o;
    o.kind = kind;
    QSizeF size;
    switch (kind) {
    case report::ReportObjectKind::Text:
        size = QSizeF(30, 6);
        o.text = text.isEmpty() ? QStringLiteral("متن") : text;
        o.vAlign = report::ReportVAlign::Center;
        break;
    case report::ReportObjectKind::Picture:
        size = QSizeF(19, 22);
        o.dataField = text.isEmpty() ? QStringLiteral("Dataset.\"studentphoto\"") : text;
        o.frame.setAll(true);
        o.frame.color = QColor(204, 204, 204);
        break;
    case report::ReportObjectKind::Rect:
        size = QSizeF(40, 15);
        o.frame.setAll(true);
        break;
    case report::ReportObjectKind::QrCode:
        size = QSizeF(15, 15);
        o.text = text.isEmpty() ? QStringLiteral("https://www.medu.ir") : text;
        break;
    }
    // The given point is the object's top right corner, where Persian text starts.
    const double right = posMm.isNull() ? t.page.bandWidth() - 1 : posMm.x();
    const double top = posMm.isNull() ? 1 : posMm.y();
    o.rect = QRectF(std::max(0.0, right - size.width()), std::max(0.0, top), size.width(), size.height());
    // The document names the object if needed and selects it. Focus returns to the canvas so keys
    // act on the page.
    const ObjectRef r = m_doc->addObject(band, o);
    m_canvas->setFocus();
    return r;
}

// Lays out the current template with the stored datasets and context again on every call; nothing
// is cached.
report::PreparedReport DesignerWindow::previewReport() const
{
    return report::prepareReport(m_doc->report(), m_dataset, m_dataset1, m_ctx);
}

// m_preview keeps the preview window across calls and is passed to showPreview by reference.
void DesignerWindow::onPreviewClicked() { showPreview(m_preview, this, previewReport(), formTitle(m_name)); }

// A failed save is reported through showFailure and leaves the status line unchanged.
bool DesignerWindow::saveToFile(const QString& path)
{
    if (!showFailure(this, m_doc->saveFile(path)))
        return false;
    m_status->setText(QStringLiteral("الگو در «%1» ذخیره شد.").arg(appcore::shownPath(path)));
    return true;
}

bool DesignerWindow::openFromFile(const QString& path)
{
    if (!showFailure(this, m_doc->openFile(path)))
        return false;
    m_status->setText(QStringLiteral("الگو از «%1» خوانده شد.").arg(appcore::shownPath(path)));
    return true;
}

void DesignerWindow::onSaveClicked()
{
    // The dialog starts at name.json in the data folder. A cancelled dialog returns an empty path
    // and nothing happens. A path without a suffix gets .json added, so "form" becomes
    // "form.json".
    const QString start = QDir(db::dataFolder()).filePath(m_name + QStringLiteral(".json"));
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("ذخیره الگو در پرونده"), start,
                                                QStringLiteral("الگوی گزارش (*.json)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".json");
    saveToFile(path);
}

void DesignerWindow::onOpenClicked()
{
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("باز کردن الگو از پرونده"), db::dataFolder(),
                                     QStringLiteral("الگوی گزارش (*.json);;همه پرونده‌ها (*)"));
    if (!path.isEmpty())
        openFromFile(path);
}

void DesignerWindow::onNewClicked()
{
    // Asks before replacing, since the blank template takes the place of every band and object.
    if (!askYesNo(
            this,
            QStringLiteral(
                "به جای این الگو یک الگوی خالی (کاغذ A4 ایستاده با حاشیه ۱۰ میلی‌متر) گذاشته شود؟")))
        return;
    // The default template plus one MasterData band, so addObject always has a band to use.
    // replace records it as one undo step labelled with the blank-template text.
    report::ReportTemplate blank;  // A4 portrait, 10 mm margins
    report::ReportBand data;
    data.kind = report::ReportBandKind::MasterData;
    data.name = bandKindName(data.kind);
    blank.bands.append(data);
    m_doc->replace(QStringLiteral("الگوی خالی"), blank);
}

// Tooltips name the step that undo or redo would apply. Delete band is enabled only when the
// current band exists and no objects are selected.
void DesignerWindow::updateActions()
{
    undoAction->setEnabled(m_doc->canUndo());
    redoAction->setEnabled(m_doc->canRedo());
    undoAction->setToolTip(m_doc->canUndo() ? QStringLiteral("واگرد: %1").arg(m_doc->undoLabel()) : QString());
    redoAction->setToolTip(m_doc->canRedo() ? QStringLiteral("ازنو: %1").arg(m_doc->redoLabel()) : QString());
    deleteAction->setEnabled(!m_doc->selection().isEmpty());
    deleteBandAction->setEnabled(m_doc->band(m_doc->currentBand()) && m_doc->selection().isEmpty());
}

void showDesigner(QPointer<QDialog>& window, QWidget* owner, const QString& templateName,
                  const report::ReportDataset& dataset, const report::ReportDataset& dataset1,
                  const report::ReportContext& ctx)
{
    // The window is created only once, as a child of owner, and maximized. The QPointer turns null
    // if the window is destroyed, so a later call builds a new one.
    if (!window) {
        window = new DesignerWindow(owner);
        window->setWindowState(window->windowState() | Qt::WindowMaximized);  // the page needs the room
    }
    // The static_cast relies on window holding only windows made here. exec blocks until the
    // designer is closed.
    auto* designer = static_cast<DesignerWindow*>(window.data());
    designer->setReport(templateName, dataset, dataset1, ctx);
    designer->exec();
}
