#include "ui/preview/workprogress.h"

#include "core/common/perthread.h"
#include "core/reportengine/reportlayout.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutex>
#include <QMutexLocker>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <memory>

struct WorkProgress::Shared {
    QMutex mutex;
    QString text;
    int done = 0;
    int total = 0;
};

bool WorkProgress::report(const QString& text, int done, int total)
{
    if (m_shared) {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->text = text;
        m_shared->done = done;
        m_shared->total = total;
    }
    // A turn of the event loop every 30 ms: often enough for repaints and the
    // cancel button, seldom enough to cost nothing beside the work.
    if (m_onWindowThread && m_sinceEvents.hasExpired(30)) {
        // Shown here, not only by the dialog's timer: a job shorter than the
        // timer's period still shows where it is at each turn.
        if (m_show)
            m_show();
        QCoreApplication::processEvents();
        m_sinceEvents.start();
    }
    return !m_cancel.load();
}

QString pageProgressText(int page, int total)
{
    return report::persianDigits(QStringLiteral("صفحه %1 از %2").arg(page).arg(total));
}

QString rowProgressText(int row, int total)
{
    return report::persianDigits(QStringLiteral("ردیف %1 از %2").arg(row).arg(total));
}

bool runWithProgress(QWidget* parent, const QString& title, const std::function<void(WorkProgress&)>& databaseWork,
                     const std::function<void(WorkProgress&)>& layoutWork)
{
    WorkProgress::Shared shared;
    WorkProgress progress;
    progress.m_shared = &shared;

    QProgressDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("workprogress"));
    dialog.setWindowTitle(title);
    dialog.setLayoutDirection(Qt::RightToLeft);
    // Events are handled while the work runs: no other window may start work
    // or change data meanwhile.
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setMinimumDuration(0);
    dialog.setMinimumWidth(360);
    dialog.setLabelText(title);
    dialog.setRange(0, 0);
    auto* cancel = new QPushButton(QStringLiteral("انصراف"), &dialog);
    cancel->setObjectName(QStringLiteral("cancelwork"));
    dialog.setCancelButton(cancel);

    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&] {
        progress.m_cancel = true;
        dialog.setLabelText(QStringLiteral("در حال لغو…"));
        cancel->setEnabled(false);
    });
    progress.m_show = [&] {
        if (progress.cancelled())
            return;
        QString text;
        int done, total;
        {
            QMutexLocker lock(&shared.mutex);
            text = shared.text;
            done = shared.done;
            total = shared.total;
        }
        // Unlocked: a modal dialog's setValue() handles events, this among them.
        if (!text.isEmpty())
            dialog.setLabelText(text);
        if (dialog.maximum() != total)
            dialog.setRange(0, total);
        dialog.setValue(total > 0 ? std::min(done, total) : 0);
    };
    QTimer tick;
    tick.setInterval(50);
    QObject::connect(&tick, &QTimer::timeout, &dialog, progress.m_show);
    tick.start();
    dialog.show();
    if (databaseWork) {
        QEventLoop loop;
        std::unique_ptr<QThread> thread(QThread::create([&] {
            databaseWork(progress);
            releasePerThread();  // caches and database connection, while the thread can still free them
        }));
        QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
        thread->start();
        loop.exec();
        thread->wait();
    }
    if (layoutWork && !progress.cancelled()) {
        progress.m_onWindowThread = true;
        QCoreApplication::processEvents();
        progress.m_sinceEvents.start();
        layoutWork(progress);
    }
    tick.stop();
    dialog.hide();
    return !progress.cancelled();
}
