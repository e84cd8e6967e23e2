#pragma once
#include "core/students/photos.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QRadioButton;

// Brings in the photos of all pupils from a folder of ".jpg" files named by
// student code.
class PhotoFolderWindow : public QDialog {
    Q_OBJECT
public:
    explicit PhotoFolderWindow(QWidget* parent = nullptr);

public slots:
    void chooseFolder();
    // Imports `folder` under a progress dialog and reports the outcome.
    students::PhotoImportResult importFolder(const QString& folder);

private:
    QLabel* helpLabel = nullptr;
    QRadioButton* scaleLargeButton = nullptr;  // scale large photos to the card (default)
    QRadioButton* skipLargeButton = nullptr;   // leave large photos out
    QPushButton* importButton = nullptr;
};
