#include "ui/widgets/standarddialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>

namespace {

// Qt's own dialogs are laid out right to left with the program; a path in
// them must still read left to right, and the file list needs room for its
// columns.
class StandardDialogFixes : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (auto* d = qobject_cast<QFileDialog*>(w)) {
            if (auto* lookIn = d->findChild<QComboBox*>(QStringLiteral("lookInCombo")))
                lookIn->setLayoutDirection(Qt::LeftToRight);
            if (d->width() < 760)
                d->resize(760, qMax(d->height(), 480));
        } else if (w->inherits("QPrintDialog")) {
            if (auto* file = w->findChild<QLineEdit*>(QStringLiteral("filename")))
                file->setLayoutDirection(Qt::LeftToRight);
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
}
