#pragma once
#include <QString>
#include <atomic>
#include <functional>

class QWidget;

// What a long job on a worker thread tells the progress dialog, and how it
// learns that the user pressed cancel.
class WorkProgress {
public:
    // Sets the line shown above the bar; `done` of `total` fills the bar
    // (total 0: a busy bar). Returns false once the user cancelled.
    bool report(const QString& text, int done, int total);
    bool cancelled() const { return m_cancel.load(); }

private:
    friend bool runWithProgress(QWidget*, const QString&, const std::function<void(WorkProgress&)>&);
    struct Shared;
    Shared* m_shared = nullptr;
    std::atomic<bool> m_cancel{false};
    bool m_pumpEvents = false;  // the work runs on the window's thread
};

// Runs `work` on a worker thread while a modal progress dialog with a
// cancel button keeps the window alive; returns when the work has ended.
// Returns false when the user cancelled.
bool runWithProgress(QWidget* parent, const QString& title, const std::function<void(WorkProgress&)>& work);

// "صفحه ۱۲۰ از ۶۰۰" and "ردیف ۱۲۰ از ۶۰۰", in Persian digits.
QString pageProgressText(int page, int total);
QString rowProgressText(int row, int total);
