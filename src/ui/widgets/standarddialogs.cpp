#include "ui/widgets/standarddialogs.h"

#include "core/appcore/display.h"
#include "core/appcore/folders.h"
#include "core/appcore/solardate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>

namespace {

// The file list's size, type and date columns as Persian words and numbers:
// the file system model writes them through the system's locale (English
// units, Gregorian dates) and the type through the MIME database's English
// comments, cut short in the column.
class PersianFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || index.column() == 0)
            return QIdentityProxyModel::data(index, role);
        const QFileInfo info = files->fileInfo(mapToSource(index));
        switch (index.column()) {
        case 1:
            return info.isDir() ? QString() : appcore::shownSize(info.size());
        case 2:
            if (info.isDir())
                return QStringLiteral("پوشه");
            return info.suffix().isEmpty() ? QStringLiteral("پرونده")
                                           : QStringLiteral("پرونده %1").arg(info.suffix().toUpper());
        case 3: {
            const QDateTime when = info.lastModified();
            return appcore::persianNumerals(appcore::solarDateText(when.date()) + QLatin1Char(' ') +
                                            when.toString(QStringLiteral("HH:mm")));
        }
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }
};

void useFileColumns(QFileDialog* d)
{
    if (d->proxyModel() || !d->findChild<QFileSystemModel*>())
        return;  // already done (or the caller's own), or a native dialog without our file list
    d->setProxyModel(new PersianFileColumns(d));
}

// A completion list left open when the dialog closes would stay on the
// screen and take the next click.
void closeCompletions(QWidget* d)
{
    for (QCompleter* c : d->findChildren<QCompleter*>())
        if (c->popup())
            c->popup()->hide();
}

// The look-in box draws its path through a painter that takes its direction
// from the text's surroundings, not from the box, so «/root/Documents» read
// «root/Documents/» in the right-to-left program.
class LeftToRightComboLabel : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        if (element != CE_ComboBoxLabel) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        painter->save();
        painter->setLayoutDirection(Qt::LeftToRight);
        QProxyStyle::drawControl(element, option, painter, widget);
        painter->restore();
    }
};

void drawPathLeftToRight(QComboBox* box)
{
    static QPointer<QProxyStyle> style;
    if (!style) {
        style = new LeftToRightComboLabel;
        style->setParent(qApp);
    }
    if (box->style() != style)
        box->setStyle(style);
}

// Push buttons as the program draws them. A button with a picture and a
// caption, right to left: Qt's own drawing
// puts the caption against the picture with a right alignment that the
// right-to-left text turns into a left one, so «انصراف», «خیر» and
// «ذخیره تغییرات» touched the button's far edge and were cut there. Drawn
// here with the caption against the picture, the pair centred.
class ProgramStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    // Persian display letters (B Titr and its stand-in) reach past their
    // advance widths, so a caption sized by them touched the button's frame.
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
            type == CT_PushButton && button && !button->text.isEmpty())
            s.rwidth() += 8;
        return s;
    }
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (element != CE_PushButtonLabel || !button || button->direction != Qt::RightToLeft || button->icon.isNull() ||
            button->text.isEmpty()) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        int flags = Qt::AlignVCenter | Qt::TextShowMnemonic;
        if (!proxy()->styleHint(SH_UnderlineShortcut, button, widget))
            flags |= Qt::TextHideMnemonic;
        const QIcon::Mode mode = !(button->state & State_Enabled)   ? QIcon::Disabled
                                 : (button->state & State_HasFocus) ? QIcon::Active
                                                                    : QIcon::Normal;
        const QIcon::State state = (button->state & State_On) ? QIcon::On : QIcon::Off;
        const QPixmap picture =
            button->icon.pixmap(button->iconSize, painter->device()->devicePixelRatio(), mode, state);
        const QSize pictureSize = picture.deviceIndependentSize().toSize();
        const int spacing = 4;  // what QPushButton::sizeHint() leaves between them
        QRect rect = button->rect;
        const int textWidth = button->fontMetrics.boundingRect(rect, flags, button->text).width();
        const int labelWidth = pictureSize.width() + spacing + textWidth;
        const int right = rect.right() - qMax(0, (rect.width() - labelWidth) / 2);
        const QRect pictureRect(right - pictureSize.width() + 1, rect.y() + (rect.height() - pictureSize.height()) / 2,
                                pictureSize.width(), pictureSize.height());
        painter->drawPixmap(pictureRect, picture);
        rect.setRight(pictureRect.left() - spacing);
        proxy()->drawItemText(painter, rect, flags | Qt::AlignRight | Qt::AlignAbsolute, button->palette,
                              button->state & State_Enabled, button->text, QPalette::ButtonText);
    }
};

// Qt's own dialogs are laid out right to left with the program; a path in
// them must still read left to right, and the file list needs room for its
// columns.
class StandardDialogFixes : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType())
            return false;
        if (event->type() == QEvent::Hide) {
            if (auto* d = qobject_cast<QFileDialog*>(watched))
                closeCompletions(d);
            return false;
        }
        if (event->type() != QEvent::Show)
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (auto* bar = qobject_cast<QProgressBar*>(w)) {
            // Qt writes the percentage through the widget's locale, with a Latin sign.
            bar->setLocale(QLocale(QLocale::Persian, QLocale::Iran));
            if (bar->format() == QLatin1String("%p%"))
                bar->setFormat(QStringLiteral("%p٪"));
        } else if (auto* d = qobject_cast<QFileDialog*>(w)) {
            useFileColumns(d);
            for (const char* name : {"lookInCombo", "fileNameEdit"})
                if (auto* pathBox = d->findChild<QWidget*>(QString::fromLatin1(name)))
                    pathBox->setLayoutDirection(Qt::LeftToRight);
            if (auto* lookIn = d->findChild<QComboBox*>(QStringLiteral("lookInCombo")))
                drawPathLeftToRight(lookIn);
            if (d->width() < 760)
                d->resize(760, qMax(d->height(), 480));
        } else if (w->inherits("QPrintDialog")) {
            if (auto* file = w->findChild<QLineEdit*>(QStringLiteral("filename"))) {
                file->setLayoutDirection(Qt::LeftToRight);
                // Qt offers the home or current folder for printing to a file;
                // printed output goes where every other save of the program goes.
                const QFileInfo offered(file->text());
                const QDir folder(offered.absolutePath());
                if (!file->text().isEmpty() && (folder == QDir::home() || folder == QDir::current()))
                    file->setText(QDir(appcore::outputFolder()).absolutePath() + QLatin1Char('/') + offered.fileName());
                // Its Persian label, «پروندهٔ خروجی:», measures a little shorter
                // than it draws and lost its colon at the edge.
                for (QLabel* label : w->findChildren<QLabel*>())
                    if (label->buddy() == file)
                        label->setMinimumWidth(label->sizeHint().width() +
                                               2 * label->fontMetrics().horizontalAdvance(QLatin1Char(':')) + 4);
            }
        }
        return false;
    }
};

}  // namespace

void installStandardDialogFixes()
{
    static StandardDialogFixes* fixes = nullptr;
    if (fixes)
        return;
    fixes = new StandardDialogFixes(qApp);
    qApp->installEventFilter(fixes);
    QApplication::setStyle(new ProgramStyle(QStyleFactory::create(QApplication::style()->name())));
}
