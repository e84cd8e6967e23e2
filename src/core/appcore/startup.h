#pragma once
#include "core/common/result.h"

#include <QMutex>
#include <QString>
#include <QWaitCondition>
#include <functional>
#include <memory>

class QThread;

namespace appcore {

// The database as the start leaves it for the main window: open and ready,
// or the reason it cannot be used (told to the user once, at the start).
struct StartedDatabase {
    QString path;
    Result state;
    bool damaged = false;       // `state` is damage found in the file: a backup may be put back
    bool fullyChecked = false;  // the whole file was checked at this start (after an unclean end)
    bool ready() const { return state.ok(); }
};

// The start's database steps, run before any window: opens the file at
// `path` (empty: "Sarvinak.abs" in the data folder), creating and seeding it
// on a first start, and refuses a damaged one before writing to it. Only
// cheap checks that read a few pages run, whatever the file's size, unless
// the last run ended without closing: then the full check runs first
// (`progress` follows it, per mille). A ready start marks the run (see
// endRun()).
StartedDatabase startDatabase(const QString& path = QString(), const std::function<void(int permille)>& progress = {});

// A run that ends as it should removes the mark startDatabase() left, so the
// next start does not take it for a crash.
void endRun(const StartedDatabase& started);

// The full check of the database file, on a thread of its own, while the
// program goes on.
class BackgroundCheck {
public:
    // Starts checking the file at `path`. `done`, when given, is called on
    // the check's thread with the result (not when stopped).
    explicit BackgroundCheck(const QString& path, std::function<void(const Result&)> done = {});
    ~BackgroundCheck();  // stops the check and waits for its thread
    BackgroundCheck(const BackgroundCheck&) = delete;
    BackgroundCheck& operator=(const BackgroundCheck&) = delete;

    bool finished() const;
    // Once finished: success, damage found (damaged()) or the file could not be read now.
    Result result() const;
    bool damaged() const;
    int permille() const;
    void stop();
    // Blocks until the check has finished; `tick` is called about every 50 ms
    // with the per mille done, and false from it ends the wait early (the
    // check goes on). True when the check has finished.
    bool waitFor(const std::function<bool(int permille)>& tick = {});

private:
    mutable QMutex m_mutex;
    QWaitCondition m_changed;
    bool m_finished = false;
    bool m_stop = false;
    bool m_damaged = false;
    int m_permille = 0;
    Result m_result;
    std::unique_ptr<QThread> m_thread;
};

}  // namespace appcore
