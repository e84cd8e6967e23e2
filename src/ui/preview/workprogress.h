#pragma once
#include <QElapsedTimer>
#include <QString>
#include <atomic>
#include <functional>

class QWidget;

// What a long job tells the progress dialog, and how it learns that the user
// pressed cancel.
class WorkProgress {
public:
    // Sets the line shown above the bar; `done` of `total` fills the bar
    // (total 0: a busy bar). On the window's thread it also lets the window
    // answer. Returns false once the user cancelled.
    bool report(const QString& text, int done, int total);
    bool cancelled() const { return m_cancel.load(); }

private:
    friend bool runWithProgress(QWidget*, const QString&, const std::function<void(WorkProgress&)>&,
                                const std::function<void(WorkProgress&)>&);
    struct Shared;
    Shared* m_shared = nullptr;
    std::atomic<bool> m_cancel{false};
    bool m_onWindowThread = false;
    QElapsedTimer m_sinceEvents;
    std::function<void()> m_show;  // puts the last report on the dialog
};

// Runs a long job behind a modal progress dialog with a cancel button;
// returns when it has ended, false when the user cancelled.
//
// `databaseWork` runs first, on a worker thread with a database connection of
// its own; it lays out and draws nothing. `layoutWork` then runs on the
// window's thread: text laid out on another thread keeps that thread's font
// engines, and on Windows drawing with them elsewhere crashed or hung. It
// calls report() at least once a page, and the window's events are handled
// there, so the window repaints and cancel answers while it runs.
// Either part may be empty.
bool runWithProgress(QWidget* parent, const QString& title, const std::function<void(WorkProgress&)>& databaseWork,
                     const std::function<void(WorkProgress&)>& layoutWork);

// "صفحه ۱۲۰ از ۶۰۰" and "ردیف ۱۲۰ از ۶۰۰", in Persian digits.
QString pageProgressText(int page, int total);
QString rowProgressText(int row, int total);
