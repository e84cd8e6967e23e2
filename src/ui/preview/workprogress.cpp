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
    if (m_pumpEvents)
        QCoreApplication::processEvents();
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

bool runWithProgress(QWidget* parent, const QString& title, const std::function<void(WorkProgress&)>& work)
{
    WorkProgress::Shared shared;
    WorkProgress progress;
    progress.m_shared = &shared;

    QProgressDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("workprogress"));
    dialog.setWindowTitle(title);
    dialog.setLayoutDirection(Qt::RightToLeft);
    dialog.setWindowModality(Qt::WindowModal);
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
    QTimer tick;
    tick.setInterval(50);
    QObject::connect(&tick, &QTimer::timeout, &dialog, [&] {
        if (progress.cancelled())
            return;
        QMutexLocker lock(&shared.mutex);
        if (!shared.text.isEmpty())
            dialog.setLabelText(shared.text);
        if (dialog.maximum() != shared.total)
            dialog.setRange(0, shared.total);
        dialog.setValue(shared.total > 0 ? std::min(shared.done, shared.total) : 0);
    });
    tick.start();
    dialog.show();
#ifdef Q_OS_WIN
    // Text laid out on another thread keeps that thread's font engines, and on
    // Windows drawing with them on the window's thread afterwards crashed or
    // hung: here the work runs on this thread, events handled at each step.
    progress.m_pumpEvents = true;
    work(progress);
#else
    QEventLoop loop;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        work(progress);
        releasePerThread();  // caches and database connection, while the thread can still free them
    }));
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    thread->wait();
#endif
    tick.stop();
    dialog.hide();
    return !progress.cancelled();
}
