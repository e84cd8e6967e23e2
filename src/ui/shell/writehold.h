#pragma once
#include "core/appcore/startup.h"
#include "core/common/result.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <memory>

class QWidget;

// The full check of the database file that the start leaves to run behind
// the window. Until it has passed, writes are held: the first one waits for
// it with a progress window, and while it has found damage every write is
// refused with a Persian sentence saying so.
class WriteHold : public QObject {
    Q_OBJECT
public:
    explicit WriteHold(QWidget* window);
    ~WriteHold() override;  // writes released, the check stopped

    // Starts the check of `dbPath` (again) and holds writes until it passes.
    void start(const QString& dbPath);
    // Stops checking and lets writes go on (the database is closed or replaced).
    void stop();
    bool running() const;
    bool damageFound() const;

    // Waits for the running check with a progress window titled `caption`
    // that can be cancelled; false when cancelled.
    bool waitWithProgress(const QString& caption);
    // What the running or last check found; success while none has run.
    Result result() const;

signals:
    // The check found damage (on the window's thread).
    void damaged(const Result& found);

private:
    Result gate(bool mayWait);
    std::shared_ptr<appcore::BackgroundCheck> current() const;

    QWidget* m_window;
    mutable QMutex m_mutex;
    std::shared_ptr<appcore::BackgroundCheck> m_check;
    bool m_waiting = false;    // a progress window waits already
    bool m_cancelled = false;  // the user stopped waiting for the last write
    int m_generation = 0;      // counts the checks started and stopped
};
