/*
 * Holds database writes behind a full check of the file that runs in the background. start()
 * replaces any earlier check and registers gate() with db::holdWrites. The check's finish report
 * is posted to the window's thread, where a pass releases writes and damage emits damaged(). Each
 * write asks gate(), which returns success once the check has passed and a failure Result
 * otherwise. Before answering, gate() may block a worker, wait under a cancellable progress window
 * on the window's thread, or refuse at once if a wait is already up or was cancelled. m_mutex
 * guards only m_check, and m_generation lets reports from stopped checks be dropped.
 */
#include "ui/shell/writehold.h"

#include "core/db/database.h"

#include <QApplication>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>

namespace {

// Compares with the application object's thread, which is the thread running the windows and event
// loop.
bool onWindowThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

Result stillChecking()
{
    return Result::failure(QStringLiteral(
        "بررسی کامل پایگاه داده هنوز تمام نشده است و تا پایان آن چیزی در پرونده نوشته نمی‌شود؛ چیزی ذخیره نشد. کمی بعد دوباره تلاش کنید."));
}

}  // namespace

WriteHold::WriteHold(QWidget* window) : QObject(window), m_window(window) {}

WriteHold::~WriteHold() { stop(); }

std::shared_ptr<appcore::BackgroundCheck> WriteHold::current() const
{
    QMutexLocker lock(&m_mutex);
    return m_check;
}

void WriteHold::start(const QString& dbPath)
{
    stop();
    QPointer<WriteHold> self(this);
    // Each start and each stop bumps the generation. The posted report below compares against it,
    // so a report from a check that has since been stopped or replaced does nothing.
    const int generation = ++m_generation;
    auto check = std::make_shared<appcore::BackgroundCheck>(dbPath, [self, generation](const Result& found) {
        // Told on the window's thread, while this check is still the one held.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, found] {
                // The QPointer turns null if the hold is destroyed before the queued lambda runs,
                // so a late report never touches a dead object.
                if (!self || self->m_generation != generation)
                    return;
                const std::shared_ptr<appcore::BackgroundCheck> c = self->current();
                if (!c)
                    return;
                // A failure that is not damage, such as a check that could not run, keeps writes
                // held without a signal. gate() then answers with the run-again sentence.
                if (found.ok())
                    db::releaseWrites();
                else if (c->damaged())
                    emit self->damaged(found);
            },
            Qt::QueuedConnection);
    });
    {
        QMutexLocker lock(&m_mutex);
        m_check = check;
        m_cancelled = false;
    }
    // Installed after m_check is set, so the first write that reaches gate() already sees this
    // check.
    db::holdWrites([this](bool mayWait) { return gate(mayWait); });
}

void WriteHold::stop()
{
    // Released first, so writes are never left held by a check that is being thrown away.
    db::releaseWrites();
    std::shared_ptr<appcore::BackgroundCheck> old;
    {
        QMutexLocker lock(&m_mutex);
        old.swap(m_check);
    }
    if (old) {
        old->stop();
        // Bumped here as well as in start(), so a stop without a new start still silences the old
        // check's report.
        ++m_generation;
        // SQLite looks at a stop only between its steps, and one step may read
        // the whole file: a check that does not end at once is left to end by
        // itself (or with the program), never waited for.
        if (!old->waitFor([](int) { return false; }))
            new std::shared_ptr<appcore::BackgroundCheck>(std::move(old));
    }
}

// True only while a check is held and has not finished; false after stop().
bool WriteHold::running() const
{
    const std::shared_ptr<appcore::BackgroundCheck> c = current();
    return c && !c->finished();
}

bool WriteHold::damageFound() const
{
    const std::shared_ptr<appcore::BackgroundCheck> c = current();
    return c && c->damaged();
}

Result WriteHold::result() const
{
    const std::shared_ptr<appcore::BackgroundCheck> c = current();
    return c && c->finished() ? c->result() : Result();
}

bool WriteHold::waitWithProgress(const QString& caption)
{
    const std::shared_ptr<appcore::BackgroundCheck> c = current();
    if (!c || c->finished())
        return true;
    // The range 0–1000 matches the per-mille progress the check reports.
    QProgressDialog progress(caption, QStringLiteral("انصراف"), 0, 1000, m_window);
    progress.setObjectName(QStringLiteral("fileCheckProgress"));
    progress.setWindowTitle(QStringLiteral("بررسی کامل پایگاه داده"));
    progress.setLayoutDirection(Qt::RightToLeft);
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    // Without these, reaching the maximum would hide or reset the dialog before waitFor returns.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(c->permille());
    // processEvents below can run another write's gate() on this same thread. m_waiting makes that
    // nested call refuse instead of opening a second progress window.
    m_waiting = true;
    const bool done = c->waitFor([&](int permille) {
        progress.setValue(permille);
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
    });
    m_waiting = false;
    return done;
}

Result WriteHold::gate(bool mayWait)
{
    const std::shared_ptr<appcore::BackgroundCheck> c = current();
    if (!c)
        return Result();
    if (!c->finished()) {
        // A worker thread has no event loop of its own here, so it simply blocks until the check
        // ends.
        if (!onWindowThread()) {
            c->waitFor();  // a worker: its own progress window is up
        } else if (mayWait && !m_waiting) {
            // A cancel is remembered. Later calls that may not wait are then refused without
            // blocking, until a call that may wait tries again and overwrites the flag.
            m_cancelled = !waitWithProgress(
                QStringLiteral("پیش از نخستین نوشتن در پرونده، بررسی کامل پایگاه داده باید تمام شود…"));
            if (m_cancelled)
                return stillChecking();
        } else if (m_cancelled || m_waiting) {
            return stillChecking();
        } else {
            // Blocks without a progress window, since no events may run from inside the engine.
            c->waitFor();  // asked from inside the engine, where no events may run
        }
    }
    const Result found = c->result();
    if (found.ok())
        return Result();
    // What the check found, without its own advice: the sentence says what to do.
    const QString what = found.detail().isEmpty() ? found.message() : found.detail();
    if (c->damaged())
        return Result::failure(
            QStringLiteral(
                "بررسی کامل پایگاه داده آسیبی در پرونده پیدا کرد، پس چیزی در آن نوشته نمی‌شود و این کار انجام نشد. یک نسخه پشتیبان را بازگردانید (ورود اطلاعات ← بازگرداندن نسخه پشتیبان)."),
            what);
    return Result::failure(
        QStringLiteral(
            "بررسی کامل پایگاه داده انجام نشد، پس چیزی در پرونده نوشته نمی‌شود. «بررسی کامل پایگاه داده» را از فهرست ورود اطلاعات دوباره اجرا کنید."),
        found.text());
}
