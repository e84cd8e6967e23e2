#pragma once
#include "core/common/result.h"

#include <QDialog>

class QPushButton;
class QTableWidget;

// Lists the backups beside the database (date, action, size) and puts one
// back after a question; the state it replaces is backed up first.
class BackupWindow : public QDialog {
    Q_OBJECT
public:
    explicit BackupWindow(QWidget* parent = nullptr);

public slots:
    void reloadBackups();
    void onRestoreClicked();

signals:
    // The database now holds a backup's content.
    void restored();

protected:
    void showEvent(QShowEvent* e) override;

private:
    QTableWidget* backupList = nullptr;
    QPushButton* restoreButton = nullptr;
    QPushButton* closeButton = nullptr;
};

// Said when the database file is found damaged (at start, or by the full
// check behind the window): what was found, and the backups beside the file,
// newest first, with date, action, size and the pupils each holds. A backup
// put back takes the file's place while the damaged file is kept aside under
// a name of its own; nothing is written into the damaged file.
class DamageDialog : public QDialog {
    Q_OBJECT
public:
    enum Outcome { GoOn = QDialog::Rejected, Restored = QDialog::Accepted, Quit = 2 };
    // `dbPath`'s connection is closed before a backup is put back.
    DamageDialog(const QString& dbPath, const Result& found, QWidget* parent = nullptr);

    QString keptAside() const { return m_keptAside; }  // the damaged file's new name, once restored

public slots:
    void onRestoreClicked();

private:
    QString m_dbPath;
    QString m_keptAside;
    QTableWidget* backupList = nullptr;
    QPushButton* restoreButton = nullptr;
    QPushButton* quitButton = nullptr;
    QPushButton* goOnButton = nullptr;
};
