/*
 * Provides a dialog for browsing, editing, adding and deleting single pupils and their photos. The
 * constructor builds the boxes, field grid, buttons, photo box and a searchable pupil list; each
 * show reloads the pupil in m_shown and refills the list. m_shown holds the pupil as loaded, and
 * m_boxesAsShown holds what the boxes read right after that pupil was shown or saved. Comparing
 * the two is how unsaved edits are found, and every way of leaving a pupil (picking another, New,
 * closing) first goes through leaveShownPupil(). Photos are stored on their own, keyed by the code
 * in the code box, apart from the form save.
 */
#include "ui/students/studenteditor.h"

#include "core/db/codes.h"
#include "core/db/schema.h"
#include "core/students/imagekind.h"
#include "core/students/photos.h"
#include "ui/widgets/messages.h"
#include "ui/widgets/numberbox.h"
#include "ui/widgets/windows.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <tuple>

namespace {

// A maxLength of zero or less leaves QLineEdit's default limit in place.
QLineEdit* makeEdit(QWidget* parent, const char* name, bool centred = false, int maxLength = 0)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (centred)
        e->setAlignment(Qt::AlignCenter);
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

// Item data starts at 1: the first item stores 1, the second 2. This keeps 0 free to mean "nothing
// chosen" in listValue().
QComboBox* makeList(QWidget* parent, const char* name, const QStringList& items)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    for (int i = 0; i < items.size(); ++i)
        c->addItem(items.at(i), i + 1);
    return c;
}

// Returns 0 when no item is selected (index -1), otherwise the chosen item's data.
int listValue(const QComboBox* c) { return c->currentIndex() < 0 ? 0 : c->currentData().toInt(); }

}  // namespace

StudentEditor::StudentEditor(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("studentEditor"));
    setWindowTitle(QStringLiteral("ویرایش مشخصات دانش آموز"));
    setLayoutDirection(Qt::RightToLeft);
    setFont(QFont(QStringLiteral("Tahoma"), 9));
    setFixedSize(1240, 330);

    buildFieldBoxes();
    QGridLayout* fields = buildFieldGrid();
    buildSaveControls();
    buildPhotoBox();
    QVBoxLayout* left = buildEditColumn(fields);
    QVBoxLayout* picker = buildPupilPicker();

    auto* main = new QHBoxLayout(this);
    main->setContentsMargins(14, 10, 14, 10);
    main->setSpacing(16);
    main->addLayout(picker);
    main->addLayout(left, 1);
    main->addWidget(photoBox, 0, Qt::AlignTop);
}

void StudentEditor::buildFieldBoxes()
{
    StudentCode = makeEdit(this, "StudentCode", true);
    FirstName = makeEdit(this, "FirstName");
    LastName = makeEdit(this, "LastName");
    NationalCode = makeEdit(this, "NationalCode", true, 11);
    FatherName = makeEdit(this, "FatherName");
    IssuePlace = makeEdit(this, "IssuePlace");
    BirthDate = makeEdit(this, "BirthDate", true, 8);
    BirthPlace = makeEdit(this, "BirthPlace");
    sex = makeList(this, "sex", {QStringLiteral("پسر"), QStringLiteral("دختر")});
    status = makeList(this, "status",
                      {QStringLiteral("قبول خرداد"), QStringLiteral("قبول شهریور"), QStringLiteral("مردود")});
    // Nothing chosen shows as nothing: a grey word here read as a choice made.
    status->setPlaceholderText(QString());
    // With index -1, listValue(status) reads 0 until the user picks a status.
    status->setCurrentIndex(-1);
    ClassName = makeEdit(this, "ClassName");
    QStringList grades;
    for (int g = 1; g <= 6; ++g)
        grades << db::gradeName(g);
    GradeId = makeList(this, "GradeId", grades);
    // Index 5 is the last of the six grades, whose data is 6.
    GradeId->setCurrentIndex(5);
    // Codes and the birth date show Persian digits whatever is typed; the
    // form reads them back as Latin ones.
    for (QLineEdit* e : {StudentCode, NationalCode, BirthDate})
        showTypedDigitsInPersian(e);
}

QGridLayout* StudentEditor::buildFieldGrid()
{
    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(8);
    fields->setVerticalSpacing(12);
    // Twelve cells, three per row: each cell takes a label column and a box column, giving four
    // rows of six columns.
    const struct {
        const char* label;
        QWidget* box;
    } cells[] = {
        {"كد دانش آموزي:", StudentCode},
        {"نام :*", FirstName},
        {"نام خانوادگي :*", LastName},
        {"كد ملي :*", NationalCode},
        {"نام پدر:*", FatherName},
        {"محل صدور :*", IssuePlace},
        {"تاريخ تولد :*", BirthDate},
        {"محل تولد :*", BirthPlace},
        {"جنسیت :*", sex},
        {"وضعیت :", status},
        {"کلاس :", ClassName},
        {"کد پایه:", GradeId},
    };
    int i = 0;
    for (const auto& c : cells) {
        auto* l = new QLabel(QString::fromUtf8(c.label), this);
        l->setObjectName(QStringLiteral("lbl") + c.box->objectName());
        l->setBuddy(c.box);
        c.box->setMinimumWidth(150);
        // For example, cell 4 lands in row 1 with its label in column 2 and its box in column 3.
        fields->addWidget(l, i / 3, (i % 3) * 2);
        fields->addWidget(c.box, i / 3, (i % 3) * 2 + 1);
        ++i;
    }
    // Only the box columns 1, 3 and 5 stretch, so labels keep their natural width.
    for (int col = 1; col < 6; col += 2)
        fields->setColumnStretch(col, 1);
    return fields;
}

void StudentEditor::buildSaveControls()
{
    saveButton = new QPushButton(QStringLiteral("ذخیره تغییرات"), this);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    saveButton->setToolTip(QStringLiteral("چهت ذخیره اطلاعات کلیک نمایید"));
    saveButton->setMinimumSize(140, 34);
    connect(saveButton, &QPushButton::clicked, this, &StudentEditor::onSaveClicked);
    printButton = new QPushButton(QStringLiteral("چاپ کارنامه"), this);
    printButton->setObjectName(QStringLiteral("printButton"));
    printButton->setToolTip(
        QStringLiteral("چاپ کارنامه این دانش آموز برای یکی از سال‌هایش"));
    connect(printButton, &QPushButton::clicked, this, [this] {
        // The card prints what is stored: edits not saved would not show on it.
        if (m_shown.studentRow < 0 || m_shown.shownCode.isNull() || hasUnsavedEdits()) {
            showMessage(this, MessageKind::Information,
                        QStringLiteral("پیش از چاپ کارنامه، تغییرات این دانش آموز را ذخیره کنید."));
            return;
        }
        emit printRequested(m_shown.shownCode.toString());
    });
    savedLabel = new QLabel(this);
    savedLabel->setObjectName(QStringLiteral("savedLabel"));
    savedLabel->setStyleSheet(QStringLiteral("color: #006400;"));
    // textEdited and activated fire only for user actions, not for setText or setCurrentIndex, so
    // showShown's own filling does not clear the saved note (showShown clears it itself).
    for (QLineEdit* e :
         {StudentCode, FirstName, LastName, NationalCode, FatherName, IssuePlace, BirthDate, BirthPlace, ClassName})
        connect(e, &QLineEdit::textEdited, savedLabel, &QLabel::clear);
    for (QComboBox* c : {sex, status, GradeId})
        connect(c, &QComboBox::activated, savedLabel, &QLabel::clear);
}

void StudentEditor::buildPhotoBox()
{
    photoBox = new QGroupBox(QStringLiteral("عکس دانش آموز"), this);
    photoBox->setObjectName(QStringLiteral("photoBox"));
    photoLabel = new QLabel(photoBox);
    photoLabel->setObjectName(QStringLiteral("photoLabel"));
    photoLabel->setFixedSize(140, 160);
    photoLabel->setAlignment(Qt::AlignCenter);
    photoLabel->setFrameShape(QFrame::StyledPanel);
    photoButton = new QToolButton(photoBox);
    photoButton->setObjectName(QStringLiteral("photoButton"));
    photoButton->setToolTip(QStringLiteral("وارد نمودن عکس از داخل رایانه"));
    photoButton->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    photoButton->setAutoRaise(true);
    connect(photoButton, &QToolButton::clicked, this, &StudentEditor::choosePhotoFile);
    auto* photoLayout = new QVBoxLayout(photoBox);
    photoLayout->setContentsMargins(8, 4, 8, 4);
    photoLayout->setSpacing(2);
    photoLayout->addWidget(photoLabel, 0, Qt::AlignHCenter);
    photoLayout->addWidget(photoButton, 0, Qt::AlignHCenter);
}

QVBoxLayout* StudentEditor::buildEditColumn(QGridLayout* fields)
{
    auto* left = new QVBoxLayout;
    left->addLayout(fields);
    left->addStretch(1);
    auto* saveRow = new QHBoxLayout;
    saveRow->addStretch(1);
    saveRow->addWidget(saveButton);
    saveRow->addWidget(printButton);
    saveRow->addStretch(1);
    left->addLayout(saveRow);
    left->addWidget(savedLabel, 0, Qt::AlignHCenter);
    return left;
}

QVBoxLayout* StudentEditor::buildPupilPicker()
{
    pupilSearch = new QLineEdit(this);
    pupilSearch->setObjectName(QStringLiteral("pupilSearch"));
    pupilSearch->setPlaceholderText(QStringLiteral("جستجو با کد، نام یا نام خانوادگی"));
    pupilSearch->setClearButtonEnabled(true);
    // textChanged refills the list on every keystroke and also when the text is set in code.
    connect(pupilSearch, &QLineEdit::textChanged, this, &StudentEditor::fillPupilList);
    pupilList = new QListWidget(this);
    pupilList->setObjectName(QStringLiteral("pupilList"));
    // Arrow keys move through the pupils as a click does.
    connect(pupilList, &QListWidget::currentItemChanged, this, &StudentEditor::pickPupil);
    // Both signals can fire for one click. pickPupil ignores the pupil already shown, so the
    // second call does nothing.
    connect(pupilList, &QListWidget::itemClicked, this, &StudentEditor::pickPupil);
    newButton = new QPushButton(QStringLiteral("دانش‌آموز جدید"), this);
    newButton->setObjectName(QStringLiteral("newButton"));
    newButton->setToolTip(QStringLiteral(
        "خالی کردن کادرها برای دانش آموزی تازه در همین کلاس؛ با «ذخیره تغییرات» افزوده می‌شود"));
    connect(newButton, &QPushButton::clicked, this, &StudentEditor::onNewClicked);
    deleteButton = new QPushButton(QStringLiteral("حذف دانش‌آموز"), this);
    deleteButton->setObjectName(QStringLiteral("deleteButton"));
    connect(deleteButton, &QPushButton::clicked, this, &StudentEditor::onDeleteClicked);
    auto* pickerButtons = new QHBoxLayout;
    pickerButtons->addWidget(newButton);
    pickerButtons->addWidget(deleteButton);
    auto* picker = new QVBoxLayout;
    picker->addWidget(pupilSearch);
    picker->addWidget(pupilList, 1);
    picker->addLayout(pickerButtons);
    return picker;
}

void StudentEditor::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Every show reloads the shown row from storage, so changes made in other windows while this
    // one was hidden appear.
    reload();
}

void StudentEditor::reload()
{
    m_shown = students::loadStudent(m_shown.studentRow);
    showShown();
    fillPupilList();
}

void StudentEditor::pickPupil(QListWidgetItem* item)
{
    if (!item)
        return;
    const qint64 row = item->data(Qt::UserRole).toLongLong();
    if (row == m_shown.studentRow)
        return;
    // When the user agrees to save but the save fails, leave is false and the current pupil stays.
    const bool leave = leaveShownPupil();  // a save there refills the list
    if (leave)
        showPupil(row);
    // Runs in both cases: after a refused leave it moves the selection back, and after a save it
    // re-marks the shown pupil in the rebuilt list.
    selectShownInList();
}

bool StudentEditor::hasUnsavedEdits() const
{
    // The comparison is against what the boxes read after showing, not m_shown.form. Digit
    // conversion and values missing from a list (which read back as 0) then cannot show up as
    // false edits.
    const students::StudentForm now = formFromBoxes(), then = m_boxesAsShown;
    return std::tie(now.StudentCode, now.FirstName, now.LastName, now.NationalCode, now.FatherName, now.IssuePlace,
                    now.BirthDate, now.BirthPlace, now.sex, now.status, now.ClassName,
                    now.GradeId) != std::tie(then.StudentCode, then.FirstName, then.LastName, then.NationalCode,
                                             then.FatherName, then.IssuePlace, then.BirthDate, then.BirthPlace,
                                             then.sex, then.status, then.ClassName, then.GradeId);
}

bool StudentEditor::leaveShownPupil()
{
    if (!hasUnsavedEdits())
        return true;
    const QString who = (FirstName->text() + QLatin1Char(' ') + LastName->text()).trimmed();
    const QString question = who.isEmpty()
                                 ? QStringLiteral("تغییرات این دانش آموز ذخیره نشده است. ذخیره شود؟")
                                 : QStringLiteral("تغییرات دانش آموز «%1» ذخیره نشده است. ذخیره شود؟").arg(who);
    // A "no" answer drops the edits and still lets the caller move on.
    if (!askYesNo(this, question, true))
        return true;  // the user lets the edits go
    // True only when the save succeeds, so a refused save keeps the user on this pupil.
    return saveShown();
}

void StudentEditor::selectShownInList()
{
    // Signals are blocked so setting the current item does not call pickPupil again. Clearing
    // first leaves nothing selected when the shown pupil is not in the filtered list.
    const QSignalBlocker block(pupilList);
    pupilList->setCurrentItem(nullptr);
    for (int i = 0; i < pupilList->count(); ++i)
        if (pupilList->item(i)->data(Qt::UserRole).toLongLong() == m_shown.studentRow)
            pupilList->setCurrentRow(i);
}

void StudentEditor::reject()
{
    // Closing by Escape or the window's close button also asks about unsaved edits.
    if (!leaveShownPupil())
        return;  // the save was refused: stay on the pupil
    QDialog::reject();
}

void StudentEditor::showPupil(qint64 studentRow)
{
    m_shown = students::loadStudent(studentRow);
    showShown();
}

void StudentEditor::fillPupilList()
{
    const QVector<students::PupilEntry> pupils = students::listPupils(pupilSearch->text());
    // Blocking signals keeps clear() and the re-selection below from calling pickPupil.
    const QSignalBlocker block(pupilList);
    pupilList->clear();
    for (const students::PupilEntry& p : pupils) {
        QString line = (p.LastName + QLatin1Char(' ') + p.FirstName).trimmed();
        if (line.isEmpty())
            line = QStringLiteral("(بی‌نام)");
        // The class name is preferred and the grade name is the fallback. For example, an empty
        // class with GradeId 3 gives "Last First — " followed by gradeName(3); with neither, no
        // suffix is added.
        if (!p.ClassName.isEmpty() || p.GradeId > 0)
            line += QStringLiteral(" — ") + (p.ClassName.isEmpty() ? db::gradeName(p.GradeId) : p.ClassName);
        auto* item = new QListWidgetItem(line, pupilList);
        item->setData(Qt::UserRole, p.row);
        item->setToolTip(QStringLiteral("کد دانش آموزی: ") + db::persianDigits(p.StudentCode));
        if (p.row == m_shown.studentRow)
            pupilList->setCurrentItem(item);
    }
}

void StudentEditor::onNewClicked()
{
    if (!leaveShownPupil())
        return;
    // The new pupil is derived from the one shown, so fields such as class carry over as the New
    // button's tooltip says.
    m_shown = students::newStudentIn(m_shown);
    showShown();
    const QSignalBlocker block(pupilList);
    pupilList->setCurrentItem(nullptr);
    StudentCode->setFocus();
}

void StudentEditor::onDeleteClicked()
{
    // A row below 0 means nothing is stored, so there is nothing to delete.
    if (m_shown.studentRow < 0)
        return;
    const QString who = (m_shown.form.FirstName + QLatin1Char(' ') + m_shown.form.LastName).trimmed();
    if (!askYesNo(
            this,
            QStringLiteral(
                "دانش آموز «%1» با کد %2 و همه نمره‌ها و توصیف‌های او حذف شود؟")
                .arg(who, db::persianDigits(m_shown.form.StudentCode))))
        return;
    // Continues only when showFailure returns true for the delete result.
    if (!showFailure(this, students::deleteStudent(m_shown)))
        return;
    // Called without a row, so after a delete the pupil shown comes from loadStudent's default.
    m_shown = students::loadStudent();
    showShown();
    fillPupilList();
}

void StudentEditor::showShown()
{
    const students::StudentForm& f = m_shown.form;
    StudentCode->setText(db::persianDigits(f.StudentCode));
    FirstName->setText(f.FirstName);
    LastName->setText(f.LastName);
    NationalCode->setText(db::persianDigits(f.NationalCode));
    FatherName->setText(f.FatherName);
    IssuePlace->setText(f.IssuePlace);
    BirthDate->setText(db::persianDigits(f.BirthDate));
    BirthPlace->setText(f.BirthPlace);
    // findData returns -1 for a value not in the list, which leaves nothing chosen; listValue then
    // reads 0.
    sex->setCurrentIndex(sex->findData(f.sex));
    status->setCurrentIndex(status->findData(f.status));
    ClassName->setText(f.ClassName);
    GradeId->setCurrentIndex(GradeId->findData(f.GradeId));
    // Captured from the boxes, not from f, so hasUnsavedEdits compares like with like.
    m_boxesAsShown = formFromBoxes();
    savedLabel->clear();
    showStoredPhoto(f.StudentCode);
}

students::StudentForm StudentEditor::formFromBoxes() const
{
    students::StudentForm f;
    // Codes and the date are read back as Latin digits whatever digits the boxes show.
    f.StudentCode = db::latinDigits(StudentCode->text());
    f.FirstName = FirstName->text();
    f.LastName = LastName->text();
    f.NationalCode = db::latinDigits(NationalCode->text());
    f.FatherName = FatherName->text();
    f.IssuePlace = IssuePlace->text();
    f.BirthDate = db::latinDigits(BirthDate->text());
    f.BirthPlace = BirthPlace->text();
    f.sex = listValue(sex);
    f.status = listValue(status);
    f.ClassName = ClassName->text();
    f.GradeId = listValue(GradeId);
    return f;
}

void StudentEditor::onSaveClicked() { saveShown(); }

bool StudentEditor::saveShown()
{
    // A year code of zero or less means no hand-over has supplied a year, and nothing is written.
    if (m_handOver.yearCode <= 0) {
        showMessage(this, MessageKind::Error, QStringLiteral("پنجره اصلی برنامه در دسترس نیست؛ چیزی ذخیره نشد."));
        return false;
    }
    const students::StudentForm boxes = formFromBoxes();
    const Result saved = students::saveStudent(m_shown, boxes, m_handOver.yearCode, m_handOver.SchoolCode);
    if (!saved) {
        showMessage(this, MessageKind::Warning, saved.text());
        return false;
    }
    // After a successful save, the boxes become the new baseline, so hasUnsavedEdits is false
    // until the next edit.
    m_boxesAsShown = boxes;
    // Refilled because the name or class may have changed how the pupil appears in the list.
    fillPupilList();
    // A quiet line instead of a box: the save itself stays silent.
    savedLabel->setText(QStringLiteral("تغییرات ذخیره شد."));
    return true;
}

void StudentEditor::choosePhotoFile()
{
    const QString fileName = QFileDialog::getOpenFileName(this, QStringLiteral("انتخاب عکس دانش آموز"));
    if (!fileName.isEmpty())
        takePhotoFile(fileName);
}

void StudentEditor::takePhotoFile(const QString& fileName)
{
    // The same checks and card-size scaling as the folder import.
    const students::PhotoFile photo = students::readPhotoFile(fileName, students::LargePhoto::Scale);
    // The checks run from most to least basic: unreadable file, not a picture, rejected by
    // readPhotoFile's own rules, and finally not decodable.
    if (photo.outcome == students::PhotoFile::Unreadable) {
        showMessage(this, MessageKind::Error,
                    QStringLiteral("پرونده «%1» خوانده نشد.\n%2").arg(fileName, photo.detail));
        return;
    }
    if (photo.outcome == students::PhotoFile::NotPicture) {
        showMessage(
            this, MessageKind::Warning,
            QStringLiteral(
                "این پرونده عکسی از نوع‌های BMP، JPEG، PNG، GIF، ICO، TIFF یا WMF/EMF نیست.\n"
                "عکس ذخیره نشد."));
        return;
    }
    if (!photo.stored()) {
        showMessage(this, MessageKind::Warning,
                    QStringLiteral("پرونده «%1» %2.\nعکس ذخیره نشد.").arg(fileName, photo.why()));
        return;
    }
    const students::ImageKind kind = students::findimageformat(photo.bytes);
    QImage image;
    const QString problem = students::loadimagefromblob(photo.bytes, &image).text();
    // A metafile is kept even when it does not decode to a QImage. Any other kind that does not
    // decode is refused.
    if (image.isNull() && kind != students::ImageKind::Metafile) {
        // Only what can be shown again later is kept.
        showMessage(this, MessageKind::Warning, problem + QStringLiteral("\nعکس ذخیره نشد."));
        return;
    }
    showPicture(image);
    if (!storeBytes(photo.bytes))
        return;
    // A decode warning that still left the photo stored is reported after storing, as information.
    if (!problem.isEmpty())
        showMessage(this, MessageKind::Information, problem + QStringLiteral("\nعکس ذخیره شد."));
}

// A quiet variant for callers: it returns false on any file problem without its own message.
// storeBytes may still show one.
bool StudentEditor::storePhotoFile(const QString& fileName)
{
    const students::PhotoFile photo = students::readPhotoFile(fileName, students::LargePhoto::Scale);
    return photo.stored() && storeBytes(photo.bytes);
}

bool StudentEditor::storeBytes(const QByteArray& bytes)
{
    // The code is taken from the code box as typed, converted to Latin digits, not from m_shown.
    const students::PhotoStoreResult r = students::storePhoto(db::latinDigits(StudentCode->text()), bytes);
    if (!r.result) {
        showFailure(this, r.result);
        return false;
    }
    // Zero rows means no stored pupil has this code yet, so the pupil must be saved first.
    if (r.rows == 0) {
        showMessage(this, MessageKind::Information,
                    QStringLiteral("عکس ذخیره نشد: دانش آموزی با کد «%1» هنوز ذخیره نشده است.\n"
                                   "نخست «ذخیره تغییرات» را بزنید و سپس عکس را دوباره انتخاب کنید.")
                        .arg(StudentCode->text()));
        return false;
    }
    return true;
}

void StudentEditor::showStoredPhoto(const QString& studentCode)
{
    QImage image;
    // A missing or undecodable photo gives a null image, which clears the label. Any problem in
    // the result is shown.
    const Result shown = students::loadimagefromblob(students::loadPhoto(studentCode), &image);
    showPicture(image);
    showFailure(this, shown);
}

void StudentEditor::showPicture(const QImage& image)
{
    // Images that fit 140×160 are shown at their own size. For example, a 280×200 image is scaled
    // by min(140/280, 160/200) = 0.5 to 140×100.
    if (image.isNull())
        photoLabel->clear();
    else if (image.width() <= photoLabel->width() && image.height() <= photoLabel->height())
        photoLabel->setPixmap(QPixmap::fromImage(image));
    else  // the whole photo, in proportion
        photoLabel->setPixmap(
            QPixmap::fromImage(image.scaled(photoLabel->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// Matches the QDialog* (*)(QWidget*) factory shape that MainWindow::openWindow takes.
QDialog* createStudentEditor(QWidget* parent) { return new StudentEditor(parent); }
