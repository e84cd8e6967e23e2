#pragma once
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
