/*
 * Opens the database at start, running the full integrity check first only when the last run ended
 * without closing, and marks the run so endRun() can clear the mark later. BackgroundCheck runs
 * the full check on its own thread. That thread and its callers share the progress, stop flag and
 * result under one mutex, and a wait condition is woken once the check ends.
 */
#include "core/appcore/startup.h"

#include "core/db/database.h"

#include <QFileInfo>
#include <QThread>

namespace appcore {

StartedDatabase startDatabase(const QString& path, const std::function<void(int permille)>& progress)
{
    StartedDatabase started;
    started.path = path.isEmpty() ? db::defaultDatabasePath() : path;
    // A run that ended without closing may have left a half-written page
    // that the cheap checks cannot see: the whole file is read before
    // anything is written to it.
    const bool unclean = QFileInfo::exists(started.path) && db::lastRunEndedUncleanly(started.path);
    // A file that does not exist yet cannot have ended uncleanly, so it gets only the checks made
    // before writing.
    const db::StartCheck check = unclean ? db::StartCheck::Full : db::StartCheck::BeforeWriting;
    // The callback always returns true, so this start's check is never stopped from here.
    const db::InitResult r = db::initDatabase(started.path, check, [&](int permille) {
        if (progress)
            progress(permille);
        return true;
    });
    // A failed start is not marked, so endRun() on this result does nothing because ready() is
    // false.
    if (!r.ok()) {
        started.state = r.result;
        started.damaged = r.damaged();
        return started;
    }
    started.fullyChecked = unclean;
    db::markRunStarted(started.path);
    return started;
}

void endRun(const StartedDatabase& started)
{
    if (started.ready())
        db::markRunEnded(started.path);
}

BackgroundCheck::BackgroundCheck(const QString& path, std::function<void(const Result&)> done)
{
    // The thread captures this, which is why the destructor must wait for it before the members
    // are destroyed.
    m_thread.reset(QThread::create([this, path, done = std::move(done)] {
        db::FileState state = db::FileState::Healthy;
        const Result found = db::fullIntegrityCheck(
            path,
            [this](int permille) {
                QMutexLocker lock(&m_mutex);
                m_permille = permille;
                // Returning false asks the check to stop, and stop() sets the flag under the same
                // mutex.
                return !m_stop;
            },
            &state);
        {
            QMutexLocker lock(&m_mutex);
            m_result = found;
            m_damaged = state == db::FileState::Damaged;
            m_finished = true;
        }
        m_changed.wakeAll();
        bool stopped = false;
        {
            QMutexLocker lock(&m_mutex);
            stopped = m_stop;
        }
        // done is skipped when stop() was called or when the check itself reports that it stopped.
        if (done && !stopped && !found.wasStopped())
            done(found);
    }));
    m_thread->start();
}

BackgroundCheck::~BackgroundCheck()
{
    stop();
    m_thread->wait();
}

bool BackgroundCheck::finished() const
{
    QMutexLocker lock(&m_mutex);
    return m_finished;
}

Result BackgroundCheck::result() const
{
    QMutexLocker lock(&m_mutex);
    return m_result;
}

bool BackgroundCheck::damaged() const
{
    QMutexLocker lock(&m_mutex);
    return m_finished && m_damaged;
}

int BackgroundCheck::permille() const
{
    QMutexLocker lock(&m_mutex);
    return m_permille;
}

void BackgroundCheck::stop()
{
    QMutexLocker lock(&m_mutex);
    m_stop = true;
}

bool BackgroundCheck::waitFor(const std::function<bool(int permille)>& tick)
{
    QMutexLocker lock(&m_mutex);
    while (!m_finished) {
        // The 50 ms timeout lets tick run during the check, because wakeAll comes only at the end.
        m_changed.wait(&m_mutex, 50);
        if (m_finished || !tick)
            continue;
        const int permille = m_permille;
        // The lock is released around tick so the check thread can keep writing its progress
        // meanwhile.
        lock.unlock();
        const bool goOn = tick(permille);
        lock.relock();
        if (!goOn)
            return m_finished;
    }
    return true;
}

}  // namespace appcore
