#pragma once
#include "core/students/student.h"
#include "ui/widgets/handover.h"

#include <QDialog>

class QComboBox;
class QGridLayout;
class QGroupBox;
class QImage;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// Single-student editor: one pupil picked from the list (the first at
// first), its class, the grade whose courses it is evaluated in, and the photo.
class StudentEditor : public QDialog, public HandOverTaker {
    Q_OBJECT
public:
    explicit StudentEditor(QWidget* parent = nullptr);

public slots:
    void reload();
    void onSaveClicked();
    // Shows the pupil at this Students rowid.
    void showPupil(qint64 studentRow);
    void fillPupilList();
    void onNewClicked();
    void onDeleteClicked();
    // Shows the picked pupil, asking first when the shown one has unsaved edits.
    void pickPupil(QListWidgetItem* item);
    void choosePhotoFile();
    // Shows `fileName` in the picture box and stores it as the photo of the
    // pupil whose code stands in StudentCode.
    void takePhotoFile(const QString& fileName);
    void showStoredPhoto(const QString& studentCode);
    // False when nothing was stored.
    bool storePhotoFile(const QString& fileName);

    // Closing asks about unsaved edits as picking another pupil does.
    void reject() override;

signals:
    // The shown pupil's card is to be printed (its saved code).
    void printRequested(const QString& studentCode);

protected:
    void showEvent(QShowEvent* e) override;

private:
    // Steps of the constructor; their order is the order the controls are
    // made, which Tab follows: the boxes, their grid, save and print, the
    // photo, the pupil list.
    void buildFieldBoxes();
    QGridLayout* buildFieldGrid();
    void buildSaveControls();
    void buildPhotoBox();
    QVBoxLayout* buildEditColumn(QGridLayout* fields);
    QVBoxLayout* buildPupilPicker();

    void showPicture(const QImage& image);
    bool storeBytes(const QByteArray& bytes);
    students::StudentForm formFromBoxes() const;
    void showShown();
    bool saveShown();
    bool hasUnsavedEdits() const;
    // True when the shown pupil may be left: nothing unsaved, the user lets
    // the edits go, or they were saved.
    bool leaveShownPupil();
    void selectShownInList();

    students::StudentShown m_shown;
    students::StudentForm m_boxesAsShown;  // the boxes as last loaded or saved
    QLineEdit *StudentCode = nullptr, *FirstName = nullptr, *LastName = nullptr, *NationalCode = nullptr,
              *FatherName = nullptr, *IssuePlace = nullptr, *BirthDate = nullptr, *BirthPlace = nullptr,
              *ClassName = nullptr;
    QComboBox *sex = nullptr, *status = nullptr, *GradeId = nullptr;
    QGroupBox* photoBox = nullptr;
    QLabel* photoLabel = nullptr;
    QToolButton* photoButton = nullptr;
    QPushButton* saveButton = nullptr;
    QLabel* savedLabel = nullptr;
    QLineEdit* pupilSearch = nullptr;
    QListWidget* pupilList = nullptr;
    QPushButton *newButton = nullptr, *deleteButton = nullptr;
    QPushButton* printButton = nullptr;
};
