#include "ui/widgets/messages.h"

#include "core/appcore/display.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {
MessageSink& sink()
{
    static MessageSink s;
    return s;
}
}  // namespace

void setMessageSink(MessageSink s) { sink() = std::move(s); }

void showMessage(QWidget* parent, MessageKind kind, const QString& text)
{
    if (sink()) {
        sink()(kind, text);
        return;
    }
    QMessageBox box(parent);
    box.setLayoutDirection(Qt::RightToLeft);
    box.setWindowTitle(kind == MessageKind::Error     ? QStringLiteral("خطا")
                       : kind == MessageKind::Warning ? QStringLiteral("هشدار")
                                                      : QStringLiteral("پیام"));
    box.setIcon(kind == MessageKind::Error     ? QMessageBox::Critical
                : kind == MessageKind::Warning ? QMessageBox::Warning
                                               : QMessageBox::Information);
    box.setText(appcore::shownText(text));
    box.setStandardButtons(QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("تایید"));
    box.button(QMessageBox::Ok)->setMinimumWidth(90);
    box.exec();
}

void showMessageLater(QWidget* parent, MessageKind kind, const QString& text)
{
    QPointer<QWidget> p(parent);
    QMetaObject::invokeMethod(
        qApp, [p, kind, text] { showMessage(p, kind, text); }, Qt::QueuedConnection);
}

bool showFailure(QWidget* parent, const Result& r)
{
    if (!r.ok() && !r.wasStopped())
        showMessage(parent, MessageKind::Error, r.text());
    return r.ok();
}

bool askYesNo(QWidget* parent, const QString& text, bool yesByDefault)
{
    if (sink())
        return sink()(MessageKind::Warning, text);
    QMessageBox box(parent);
    box.setLayoutDirection(Qt::RightToLeft);
    box.setWindowTitle(QStringLiteral("پرسش"));
    box.setIcon(QMessageBox::Question);
    box.setText(appcore::shownText(text));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("بله"));
    box.button(QMessageBox::No)->setText(QStringLiteral("خیر"));
    for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::No})
        box.button(b)->setMinimumWidth(90);
    box.setDefaultButton(yesByDefault ? QMessageBox::Yes : QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

bool askChoice(QWidget* parent, const QString& text, const QString& goOn, const QString& stop)
{
    if (sink())
        return sink()(MessageKind::Warning, text);
    QMessageBox box(parent);
    box.setLayoutDirection(Qt::RightToLeft);
    box.setWindowTitle(QStringLiteral("پرسش"));
    box.setIcon(QMessageBox::Warning);
    box.setText(appcore::shownText(text));
    QPushButton* yes = box.addButton(goOn, QMessageBox::AcceptRole);
    QPushButton* no = box.addButton(stop, QMessageBox::RejectRole);
    for (QPushButton* b : {yes, no})
        b->setMinimumWidth(110);
    box.setDefaultButton(no);
    box.exec();
    return box.clickedButton() == yes;
}
