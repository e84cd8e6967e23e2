/*
 * Checks the student editor and the photo folder window against a temporary database. The
 * StudentWindows fixture builds a TempDb, a MainWindow started on it with a fixed Jalali date, and
 * a MessageRecorder that catches every message the windows raise. Each test seeds rows with
 * mustExec or execBound, then finds widgets by object name and drives them. It checks both what
 * the widgets show and what scalar reads back from the tables. Questions go to the recorder, which
 * answers no, unless a test swaps in its own sink with setMessageSink.
 */
#include "core/db/database.h"
#include "core/db/schema.h"
#include "core/students/testimages.h"
#include "testutil.h"
#include "ui/shell/mainwindow.h"
#include "ui/students/photofolderwindow.h"
#include "ui/students/studenteditor.h"
#include "ui/widgets/messages.h"
#include "ui/widgets/windows.h"

#include <QApplication>
#include <QBuffer>
#include <QCalendar>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// A failed open is recorded as a failure without stopping the test, and the path is returned
// anyway, so a later check fails on the missing content.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// Each entry reads text=data, for example "دختر=2" for the sex box's second item, so one list
// comparison checks both what is shown and what is stored.
QStringList itemsOf(const QComboBox* c)
{
    QStringList items;
    for (int i = 0; i < c->count(); ++i)
        items << c->itemText(i) + QLatin1Char('=') + c->itemData(i).toString();
    return items;
}

// Typing as the keyboard does; QTest's key clicks take ASCII only.
QByteArray photoOf(qint64 code)
{
    // A NULL photo column reads back as an empty array, which the photo tests compare against
    // after clearing the column.
    return scalar(QStringLiteral("SELECT studentphoto FROM Students WHERE StudentCode = %1").arg(code)).toByteArray();
}

// Members are built in declaration order: t creates the database first, then main starts on its
// path. SetUp runs after both, so a failed TempDb is reported there even though main has already
// been built on it.
class StudentWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(t.ok()) << t.error().toStdString();
        main.showProfile();
    }
    // A wrong name records a failure that names the widget and returns null.
    template <class T> T* child(QWidget& w, const char* name)
    {
        T* c = w.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    TempDb t;
    // The fixed date 1402/8/1 sets the school year, and saves below record it as TimeYear 402.
    MainWindow main{appcore::startDatabase(t.path()), QDate(1402, 8, 1, QCalendar(QCalendar::System::Jalali))};
    // Tests clear its texts before each step whose messages they check.
    MessageRecorder messages;
};

TEST_F(StudentWindows, EditorControls)
{
    StudentEditor w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("ویرایش مشخصات دانش آموز"));
    EXPECT_EQ(w.size(), QSize(1240, 330));
    EXPECT_EQ(w.layoutDirection(), Qt::RightToLeft);
    const std::pair<const char*, const char*> labels[] = {
        {"StudentCode", "كد دانش آموزي:"},
        {"FirstName", "نام :*"},
        {"LastName", "نام خانوادگي :*"},
        {"NationalCode", "كد ملي :*"},
        {"FatherName", "نام پدر:*"},
        {"IssuePlace", "محل صدور :*"},
        {"BirthDate", "تاريخ تولد :*"},
        {"BirthPlace", "محل تولد :*"},
        {"sex", "جنسیت :*"},
        {"status", "وضعیت :"},
        {"ClassName", "کلاس :"},
        {"GradeId", "کد پایه:"},
    };
    const QList<QLabel*> all = w.findChildren<QLabel*>();
    // Each caption is found through the label whose buddy is the box, not by the label's own name,
    // so the check also proves which box each label focuses.
    for (const auto& [name, text] : labels) {
        QWidget* box = child<QWidget>(w, name);
        const auto label = std::find_if(all.begin(), all.end(), [box](QLabel* l) { return l->buddy() == box; });
        ASSERT_NE(label, all.end()) << name;
        EXPECT_EQ((*label)->text(), QString::fromUtf8(text)) << name;
    }
    EXPECT_EQ(child<QLineEdit>(w, "NationalCode")->maxLength(), 11);
    EXPECT_EQ(child<QLineEdit>(w, "BirthDate")->maxLength(), 8);
    // Only the horizontal bits are compared, since vertical alignment flags may also be set.
    for (const char* centred : {"StudentCode", "NationalCode", "BirthDate"})
        EXPECT_EQ(child<QLineEdit>(w, centred)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter) << centred;

    auto* sex = child<QComboBox>(w, "sex");
    EXPECT_EQ(itemsOf(sex), QStringList({"پسر=1", "دختر=2"}));
    EXPECT_EQ(sex->currentText(), QStringLiteral("پسر"));
    auto* status = child<QComboBox>(w, "status");
    EXPECT_EQ(itemsOf(status), QStringList({"قبول خرداد=1", "قبول شهریور=2", "مردود=3"}));
    // An unchosen status has index -1 and no placeholder text, so the box shows blank until the
    // user picks one.
    EXPECT_EQ(status->currentIndex(), -1);
    EXPECT_TRUE(status->placeholderText().isEmpty()) << "an unchosen status shows empty";
    EXPECT_TRUE(status->currentText().isEmpty());
    auto* grade = child<QComboBox>(w, "GradeId");
    EXPECT_EQ(itemsOf(grade), QStringList({"اول=1", "دوم=2", "سوم=3", "چهارم=4", "پنجم=5", "ششم=6"}));
    // A new editor starts on the last grade item, whose data is 6.
    EXPECT_EQ(grade->currentText(), QStringLiteral("ششم"));

    EXPECT_EQ(child<QLabel>(w, "photoLabel")->size(), QSize(140, 160));
    EXPECT_EQ(child<QLabel>(w, "photoLabel")->parentWidget()->property("title").toString(),
              QStringLiteral("عکس دانش آموز"));
    EXPECT_EQ(child<QToolButton>(w, "photoButton")->toolTip(), QStringLiteral("وارد نمودن عکس از داخل رایانه"));
    EXPECT_EQ(child<QPushButton>(w, "saveButton")->text(), QStringLiteral("ذخیره تغییرات"));
    EXPECT_EQ(child<QPushButton>(w, "saveButton")->toolTip(), QStringLiteral("چهت ذخیره اطلاعات کلیک نمایید"));
}

TEST_F(StudentWindows, ShowingLoadsTheFirstPupilAndClass)
{
    mustExec("UPDATE Students SET StudentCode = 1001, FirstName = 'مریم', BirthDate = 13900501, status = 3, "
             "NationalCode = 71234567");
    mustExec("INSERT INTO Students (StudentCode, FirstName, sex) VALUES (2002, 'دومی', 1)");
    mustExec("UPDATE ClassGroups SET ClassName = 'سوم ب', GradeId = 3");
    const std::pair<QVariant, const char*> sexes[] = {{2, "دختر"}, {1, "پسر"}, {QVariant(), ""}, {7, ""}};
    StudentEditor w;
    // The editor reloads the pupil on every show, so each stored value is read afresh. 2 and 1
    // pick their items, while NULL and the unknown 7 leave the box blank instead of keeping the
    // previous choice.
    for (const auto& [stored, shown] : sexes) {
        QSqlQuery q(db::database());
        q.prepare(QStringLiteral("UPDATE Students SET sex = ? WHERE StudentCode = 1001"));
        q.addBindValue(stored);
        ASSERT_TRUE(q.exec());
        w.show();
        EXPECT_EQ(child<QComboBox>(w, "sex")->currentText(), QString::fromUtf8(shown))
            << stored.toString().toStdString();
        w.hide();
    }
    // Stored numbers are shown in Persian digits, so 1001 appears as ۱۰۰۱.
    EXPECT_EQ(child<QLineEdit>(w, "StudentCode")->text(), QStringLiteral("۱۰۰۱"));
    EXPECT_EQ(child<QLineEdit>(w, "FirstName")->text(), QStringLiteral("مریم"));
    EXPECT_EQ(child<QLineEdit>(w, "BirthDate")->text(), QStringLiteral("۱۳۹۰۰۵۰۱"));
    // Kept as a number, the national code is shown with its leading zeros, ten digits as typed.
    EXPECT_EQ(child<QLineEdit>(w, "NationalCode")->text(), QStringLiteral("۰۰۷۱۲۳۴۵۶۷"));
    EXPECT_EQ(child<QLineEdit>(w, "ClassName")->text(), QStringLiteral("سوم ب"));
    EXPECT_EQ(child<QComboBox>(w, "GradeId")->currentText(), QStringLiteral("سوم"));
    EXPECT_EQ(child<QComboBox>(w, "status")->currentText(), QStringLiteral("مردود"));
    // Loading these values, including the out-of-range sex, raises no message.
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('\n').toStdString();
}

TEST_F(StudentWindows, SaveButtonUsesYearAndSchoolOfTheMainWindow)
{
    // The school code is typed into the main window, and setHandOver gives the editor that
    // window's state, so the save below uses its school code 1234567 and year 402.
    named<QLineEdit>(&main, "SchoolCode")->setText(QStringLiteral("1234567"));
    StudentEditor w;
    w.setHandOver(main.handOver());
    w.show();
    child<QLineEdit>(w, "StudentCode")->setText(QStringLiteral("1001"));
    child<QComboBox>(w, "sex")->setCurrentIndex(1);
    child<QComboBox>(w, "GradeId")->setCurrentIndex(3);
    // Status is still unchosen, so this save is refused with a message naming وضعیت and the row
    // keeps its old code, 94.
    child<QPushButton>(w, "saveButton")->click();
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts.first().contains(QStringLiteral("وضعیت"))) << messages.texts.first().toStdString();
    EXPECT_EQ(scalar("SELECT StudentCode FROM Students").toInt(), 94);

    messages.texts.clear();
    // Index 2 is مردود with data 3. With sex index 1 (data 2) and GradeId index 3 (data 4) set
    // earlier, the row becomes 1001,2,3 and the class becomes 402,1234567,4.
    child<QComboBox>(w, "status")->setCurrentIndex(2);
    child<QPushButton>(w, "saveButton")->click();
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('\n').toStdString();
    EXPECT_EQ(scalar("SELECT StudentCode || ',' || sex || ',' || status FROM Students").toString(),
              QStringLiteral("1001,2,3"));
    EXPECT_EQ(scalar("SELECT TimeYear || ',' || SchoolCode || ',' || GradeId FROM ClassGroups").toString(),
              QStringLiteral("402,1234567,4"));
    // The save gives the pupil one TosifiScore row for each course of the chosen grade in that
    // year.
    EXPECT_EQ(
        scalar("SELECT count(*) FROM TosifiScore WHERE StudentCode = 1001 AND GradeId = 4 AND TimeYear = 402").toInt(),
        scalar("SELECT count(*) FROM Courses WHERE GradeId = 4").toInt());
}

// Codes and the birth date show Persian digits however they are typed and are
// stored as the numbers they were; a national code keeps its leading zeros.
TEST_F(StudentWindows, CodeBoxesShowPersianDigitsAndSaveNumbers)
{
    mustExec("UPDATE Students SET sex = 1, status = 1");
    mustExec("UPDATE ClassGroups SET GradeId = 3");
    StudentEditor w;
    w.setHandOver(main.handOver());
    w.show();
    auto* code = child<QLineEdit>(w, "StudentCode");
    auto* national = child<QLineEdit>(w, "NationalCode");
    auto* birth = child<QLineEdit>(w, "BirthDate");
    // The stored national code loses its leading zeros: ٠٣٢٣٤٥٦٧٨٩ is stored as 323456789. It is
    // shown again padded to ten digits.
    const struct {
        const char* digits;
        const char *code, *national, *birth;  // as typed
        qint64 storedCode, storedNational, storedBirth;
    } cases[] = {
        {"Latin", "1002", "0012345678", "13900502", 1002, 12345678, 13900502},
        {"Persian", "۱۰۰۳", "۰۰۲۲۳۴۵۶۷۸", "۱۳۹۰۰۵۰۳", 1003, 22345678, 13900503},
        {"Arabic-Indic", "١٠٠٤", "٠٣٢٣٤٥٦٧٨٩", "١٣٩٠٠٥٠٤", 1004, 323456789, 13900504},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digits);
        messages.texts.clear();
        const std::pair<QLineEdit*, const char*> typed[] = {{code, c.code}, {national, c.national}, {birth, c.birth}};
        for (const auto& [box, text] : typed) {
            box->clear();
            // Whatever digit set is typed, the box ends up holding the Persian form of the same
            // digits, for example "1002" becomes ۱۰۰۲.
            typeText(box, QString::fromUtf8(text));
            EXPECT_EQ(box->text(), db::persianDigits(db::latinDigits(QString::fromUtf8(text))));
        }
        child<QPushButton>(w, "saveButton")->click();
        EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('\n').toStdString();
        EXPECT_EQ(scalar("SELECT StudentCode || ',' || NationalCode || ',' || BirthDate FROM Students").toString(),
                  QStringLiteral("%1,%2,%3").arg(c.storedCode).arg(c.storedNational).arg(c.storedBirth));
        // Shown again as typed, and nothing left unsaved: closing asks nothing.
        w.reload();
        EXPECT_EQ(code->text(), db::persianDigits(QString::number(c.storedCode)));
        // Ten is the width of a national code, so 12345678 reloads as ۰۰۱۲۳۴۵۶۷۸.
        EXPECT_EQ(national->text(), db::persianDigits(QString::number(c.storedNational).rightJustified(10, '0')));
        // Escape closes the editor. After the reload, the boxes match the database, so closing
        // raises no question.
        QTest::keyClick(&w, Qt::Key_Escape);
        EXPECT_FALSE(w.isVisible());
        EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('\n').toStdString();
        // The editor is shown again so that the next case types into an open window.
        w.show();
    }
}

TEST_F(StudentWindows, PickingAPhoto)
{
    QTemporaryDir dir;
    StudentEditor w;
    w.show();
    auto* image1 = child<QLabel>(w, "photoLabel");
    const QByteArray png = sampleImage("png");
    // Every file is saved as photo.jpg, so the picture type must come from the bytes, not the
    // name. Code 5555 has no pupil row, so nothing is stored and the message names ۵۵۵۵ instead.
    const struct {
        const char* what;
        const char* code;  // typed in StudentCode
        QByteArray file;
        bool stored;
        const char* message;  // part of the message, "" for none
    } cases[] = {
        {"PNG for the saved pupil", "94", png, true, ""},
        {"PNG for a code not saved yet", "5555", png, false, "۵۵۵۵"},
        {"not a picture", "94", QByteArray(100, 'x'), false, "نیست"},
        {"broken JPEG", "94", QByteArray("\xff\xd8\xff") + QByteArray(100, '\x01'), false, "خراب"},
        {"metafile", "94", sampleMetafile(), true, "شناخته شد"},
    };
    for (const auto& c : cases) {
        // Each case starts with no photo, so a refused file leaves the column NULL and photoOf
        // returns empty.
        mustExec("UPDATE Students SET studentphoto = NULL");
        messages.texts.clear();
        child<QLineEdit>(w, "StudentCode")->setText(QString::fromLatin1(c.code));
        // The photo is stored under the code typed in the StudentCode box at the moment of the
        // call, not the code of the pupil that was loaded.
        w.takePhotoFile(writeFile(dir, QStringLiteral("photo.jpg"), c.file));
        EXPECT_EQ(photoOf(94), c.stored ? c.file : QByteArray()) << c.what;
        if (*c.message) {
            ASSERT_EQ(messages.texts.size(), 1) << c.what;
            EXPECT_TRUE(messages.texts.first().contains(QString::fromUtf8(c.message))) << c.what;
        } else {
            EXPECT_TRUE(messages.texts.isEmpty()) << c.what << messages.texts.join('\n').toStdString();
            EXPECT_EQ(image1->pixmap().size(), QSize(2, 1)) << c.what;
        }
    }
}

TEST_F(StudentWindows, PickingALargePhotoStoresItAtCardSize)
{
    QTemporaryDir dir;
    StudentEditor w;
    w.show();
    child<QLineEdit>(w, "StudentCode")->setText(QStringLiteral("94"));
    QImage camera(1400, 1300, QImage::Format_RGB32);
    camera.fill(Qt::green);
    const QString big = dir.filePath(QStringLiteral("big.bmp"));
    ASSERT_TRUE(camera.save(big, "BMP"));
    // The bitmap is larger than kMaxPhotoBytes, so it is scaled instead of refused. It is stored
    // as a JPEG at the card size of 280 by 260, and no message is shown.
    ASSERT_GT(QFileInfo(big).size(), students::kMaxPhotoBytes);
    w.takePhotoFile(big);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('\n').toStdString();
    EXPECT_EQ(QImage::fromData(photoOf(94), "JPEG").size(), QSize(280, 260));

    // Refused by its size alone, never read.
    mustExec("UPDATE Students SET studentphoto = NULL");
    QFile huge(dir.filePath(QStringLiteral("huge.jpg")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // resize sets a 1100 MiB length without the test writing any content. The refusal names the 5
    // MB limit and the photo stays empty.
    ASSERT_TRUE(huge.resize(1100LL * 1024 * 1024));
    huge.close();
    w.takePhotoFile(huge.fileName());
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts.first().contains(QStringLiteral("بزرگ‌تر از 5 مگابایت")));
    EXPECT_EQ(photoOf(94), QByteArray());
}

TEST_F(StudentWindows, StoredPhotoIsShownWholeInItsBox)
{
    // Bigger than the box: red left half, blue right half.
    QImage big(300, 400, QImage::Format_RGB32);
    big.fill(Qt::blue);
    // The left 150 columns are painted red, so the two halves show where the scaled copy lands in
    // the box.
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 150; ++x)
            big.setPixelColor(x, y, Qt::red);
    QByteArray bmp;
    {
        QBuffer b(&bmp);
        b.open(QIODevice::WriteOnly);
        big.save(&b, "BMP");
    }
    // An empty blob counts as no photo and raises no message. Both the 43-byte and the 100-byte
    // blobs fail to decode and raise exactly "Invalid image".
    const struct {
        const char* what;
        QByteArray blob;
        const char* message;
        bool picture;
    } cases[] = {
        {"bitmap", bmp, "", true},
        {"empty blob", QByteArray(""), "", false},
        {"43 bytes", QByteArray(43, 'x'), "Invalid image", false},
        {"unrecognised", QByteArray(100, 'x'), "Invalid image", false},
    };
    StudentEditor w;
    auto* image1 = child<QLabel>(w, "photoLabel");
    for (const auto& c : cases) {
        QSqlQuery q(db::database());
        q.prepare(QStringLiteral("UPDATE Students SET studentphoto = ?, FirstName = 'نام'"));
        q.addBindValue(c.blob);
        ASSERT_TRUE(q.exec());
        messages.texts.clear();
        w.show();
        // Messages are compared as a whole, so a picture that loads correctly must raise no text
        // at all.
        EXPECT_EQ(messages.texts.join('\n'), QString::fromLatin1(c.message)) << c.what;
        // A photo that fails to decode does not stop the other fields from loading.
        EXPECT_EQ(child<QLineEdit>(w, "FirstName")->text(), QStringLiteral("نام")) << c.what;
        EXPECT_EQ(!image1->pixmap().isNull(), c.picture) << c.what;
        if (c.picture) {
            EXPECT_EQ(image1->size(), QSize(140, 160));
            // 300 by 400 is fitted to 140 by 160 keeping its aspect. The height limits the scale
            // to 160/400 = 0.4, so the width becomes 300 × 0.4 = 120.
            EXPECT_EQ(image1->pixmap().size(), QSize(120, 160));
            // Both halves show, each near its own side of the centred photo.
            const QImage shot = image1->grab().toImage();
            // Centred in the 140-wide box, the 120-wide pixmap spans x 10 to 130. The red half
            // covers 10 to 70 and the blue half 70 to 130, so x 30 is red and x 110 is blue.
            EXPECT_EQ(shot.pixelColor(30, 80), QColor(Qt::red)) << c.what;
            EXPECT_EQ(shot.pixelColor(110, 80), QColor(Qt::blue)) << c.what;
        }
        w.hide();
    }
}

TEST_F(StudentWindows, PickerReachesEveryPupilAddsAndDeletes)
{
    // Twenty pupils of one class, named so that list order is code order.
    mustExec("INSERT INTO ClassGroups VALUES (402, 1, 7, 3, 'سوم ج', NULL, 3)");
    // Last names carry two-digit numbers, فامیل01 to فامیل20, so sorting by name matches code
    // order. Status cycles through 1 to 3 as i % 3 + 1.
    for (int i = 1; i <= 20; ++i) {
        execBound("INSERT INTO Students (StudentCode, FirstName, LastName, sex, status) VALUES (?, ?, ?, 1, ?)",
                  {1000 + i, QStringLiteral("نام%1").arg(i), QStringLiteral("فامیل%1").arg(i, 2, 10, QLatin1Char('0')),
                   i % 3 + 1});
        // Each pupil is enrolled in class 3 of year 402 by giving it one TosifiScore row for every
        // grade-3 course.
        execBound(
            "INSERT INTO TosifiScore (TimeYear, TimeDore, SchoolCode, GradeId, ClassCode, CourseCode, StudentCode) "
            "SELECT 402, 1, 7, 3, 3, CourseCode, ? FROM Courses WHERE GradeId = 3",
            {1000 + i});
    }
    StudentEditor w;
    w.setHandOver(main.handOver());
    w.show();
    auto* list = child<QListWidget>(w, "pupilList");
    // The 20 new pupils plus the pupil already in the database, which comes first.
    ASSERT_EQ(list->count(), 21);
    QListWidgetItem* seventeenth = list->item(17);  // after the placeholder pupil
    EXPECT_TRUE(seventeenth->text().contains(QStringLiteral("فامیل17")));
    EXPECT_TRUE(seventeenth->text().contains(QStringLiteral("سوم ج")));
    list->setCurrentItem(seventeenth);
    // The emitted click loads pupil 1017, whose status is 17 % 3 + 1 = 3.
    emit list->itemClicked(seventeenth);
    EXPECT_EQ(child<QLineEdit>(w, "StudentCode")->text(), QStringLiteral("۱۰۱۷"));
    EXPECT_EQ(child<QComboBox>(w, "status")->currentData().toInt(), 17 % 3 + 1);
    child<QComboBox>(w, "status")->setCurrentIndex(2);
    child<QPushButton>(w, "saveButton")->click();
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('\n').toStdString();
    EXPECT_EQ(scalar("SELECT status FROM Students WHERE StudentCode = 1017").toInt(), 3);
    // Saving an existing pupil adds no score rows: class 3 still has 20 rows for each grade-3
    // course.
    EXPECT_EQ(scalar("SELECT count(*) FROM TosifiScore WHERE ClassCode = 3").toInt(),
              20 * scalar("SELECT count(*) FROM Courses WHERE GradeId = 3").toInt());

    // A code typed in Persian digits narrows the list to the single pupil with that code.
    child<QLineEdit>(w, "pupilSearch")->setText(QStringLiteral("۱۰۰۵"));
    ASSERT_EQ(list->count(), 1);
    child<QLineEdit>(w, "pupilSearch")->clear();

    // A new pupil joins the shown pupil's class.
    child<QPushButton>(w, "newButton")->click();
    EXPECT_EQ(child<QLineEdit>(w, "StudentCode")->text(), QString());
    // The new pupil's form is empty except for the class, which is taken from the pupil shown
    // before.
    EXPECT_EQ(child<QLineEdit>(w, "ClassName")->text(), QStringLiteral("سوم ج"));
    child<QLineEdit>(w, "StudentCode")->setText(QStringLiteral("1021"));
    child<QComboBox>(w, "status")->setCurrentIndex(0);
    child<QPushButton>(w, "saveButton")->click();
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('\n').toStdString();
    // The save adds the pupil to the list and gives it score rows in exactly one class and year,
    // class 3.
    EXPECT_EQ(list->count(), 22);
    EXPECT_EQ(scalar("SELECT count(DISTINCT ClassCode || TimeYear) FROM TosifiScore WHERE StudentCode = 1021").toInt(),
              1);
    EXPECT_EQ(scalar("SELECT ClassCode FROM TosifiScore WHERE StudentCode = 1021").toInt(), 3);

    // Deleting asks first; the recorder answers no, then yes.
    child<QPushButton>(w, "deleteButton")->click();
    // The confirmation names the pupil's code. The recorder answers no, so the row stays.
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts.first().contains(QStringLiteral("۱۰۲۱")));
    EXPECT_EQ(scalar("SELECT count(*) FROM Students WHERE StudentCode = 1021").toInt(), 1);
    // With every question answered yes, the delete goes ahead and removes both the pupil and its
    // score rows, and the list drops back to 21.
    setMessageSink([](MessageKind, const QString&) { return true; });
    child<QPushButton>(w, "deleteButton")->click();
    EXPECT_EQ(scalar("SELECT count(*) FROM Students WHERE StudentCode = 1021").toInt(), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM TosifiScore WHERE StudentCode = 1021").toInt(), 0);
    EXPECT_EQ(list->count(), 21);
}

// Keys move through the picker; leaving a pupil with unsaved edits asks to
// save them, and closing the window does too.
TEST_F(StudentWindows, PickerFollowsKeysAndKeepsUnsavedEdits)
{
    mustExec("INSERT INTO ClassGroups VALUES (402, 1, 7, 3, 'سوم ج', NULL, 3)");
    // Every required field is filled in, so a save of these pupils can succeed unless a test
    // breaks a field on purpose.
    for (int i = 1; i <= 5; ++i) {
        execBound(
            "INSERT INTO Students (StudentCode, FirstName, LastName, NationalCode, FatherName, IssuePlace, BirthDate, BirthPlace, sex, status) VALUES (?, ?, ?, 1, 'پدر', 'قم', 13950101, 'قم', 1, 1)",
            {1000 + i, QStringLiteral("نام%1").arg(i), QStringLiteral("فامیل%1").arg(i)});
        execBound(
            "INSERT INTO TosifiScore (TimeYear, TimeDore, SchoolCode, GradeId, ClassCode, CourseCode, StudentCode) "
            "SELECT 402, 1, 7, 3, 3, CourseCode, ? FROM Courses WHERE GradeId = 3",
            {1000 + i});
    }
    StudentEditor w;
    w.setHandOver(main.handOver());
    w.show();
    auto* list = child<QListWidget>(w, "pupilList");
    auto* code = child<QLineEdit>(w, "StudentCode");
    auto* first = child<QLineEdit>(w, "FirstName");
    auto* saved = child<QLabel>(w, "savedLabel");
    const auto firstNameOf = [](int code) {
        return scalar(QStringLiteral("SELECT FirstName FROM Students WHERE StudentCode = %1").arg(code)).toString();
    };
    list->setFocus();
    // Row 0 is the pupil already in the database, so row 1 is 1001. Selecting the row is enough to
    // load the pupil, without any click.
    list->setCurrentRow(1);
    ASSERT_EQ(code->text(), QStringLiteral("۱۰۰۱"));
    // Nothing has been edited, so moving down loads 1002 without asking anything.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(code->text(), QStringLiteral("۱۰۰۲"));
    EXPECT_TRUE(messages.texts.isEmpty()) << "nothing was edited";

    const struct {
        const char* how;
        bool answer;        // to "save the edits?"
        QLineEdit* box;     // the box typed in
        const char* typed;  // appended to it
        bool saved;         // the edit reached the database
        bool moved;         // the next pupil is shown
    } cases[] = {
        {"edits let go", false, first, "الف", false, true},
        {"edits saved", true, first, "ب", true, true},
        {"a save refused keeps the pupil", true, code, "x", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const QString before = code->text();
        // The first name is read from the database before typing, so the check after the move can
        // tell a saved edit from an edit that was dropped.
        const QString stored = firstNameOf(db::latinDigits(before).toInt());
        typeText(c.box, QString::fromUtf8(c.typed));
        QStringList asked;
        setMessageSink([&](MessageKind, const QString& t) {
            asked << t;
            return c.answer;
        });
        // Each case has unsaved edits, so the move asks first. Answering no drops the edits and
        // moves on, and yes saves them and moves on. In the third case the typed x breaks the
        // code, so the save fails, a second message reports this, and the list stays on the edited
        // pupil.
        QTest::keyClick(list, Qt::Key_Down);
        ASSERT_FALSE(asked.isEmpty());
        EXPECT_TRUE(asked.first().contains(QStringLiteral("ذخیره نشده"))) << asked.join('\n').toStdString();
        EXPECT_EQ(asked.size(), c.saved || !c.answer ? 1 : 2) << "the refusal is said";
        EXPECT_EQ(firstNameOf(db::latinDigits(before).toInt()), c.saved ? stored + QString::fromUtf8(c.typed) : stored);
        // The current item's tooltip ends with the shown pupil's code. After a refused save it
        // still ends with the code from before the key press.
        EXPECT_EQ(list->currentItem()->toolTip().endsWith(before), !c.moved) << "the list marks the shown pupil";
        if (c.moved) {
            EXPECT_TRUE(list->currentItem()->toolTip().endsWith(code->text()));
        }
    }

    // Closing with the refused edit still there asks again and stays open.
    setMessageSink([](MessageKind, const QString&) { return true; });
    // The x is still in the code, so Escape asks again, the attempted save fails, and the window
    // stays open.
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    // Removing the x makes the code valid again, so the saves below succeed.
    code->setText(code->text().chopped(1));
    const QString stored = first->text();
    // A plain save shows the quiet line; the next edit clears it and is saved on closing.
    child<QPushButton>(w, "saveButton")->click();
    // After a plain button save, this line appears; typing in any box clears it again.
    EXPECT_EQ(saved->text(), QStringLiteral("تغییرات ذخیره شد."));
    typeText(first, QStringLiteral("پ"));
    EXPECT_TRUE(saved->text().isEmpty());
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    // Closing with the unsaved "پ" asks, the sink answers yes, and the edit reaches the database.
    EXPECT_EQ(firstNameOf(db::latinDigits(code->text()).toInt()), stored + QStringLiteral("پ"));
}

TEST_F(StudentWindows, PhotoWindowImportsAFolder)
{
    // The factory returns a QDialog; the cast checks that it really builds a PhotoFolderWindow.
    QDialog* d = createPhotoFolderWindow(&main);
    auto* w = qobject_cast<PhotoFolderWindow*>(d);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("دریافت عکس دانش آموزان از سیدا"));
    EXPECT_EQ(w->size(), QSize(740, 205));
    EXPECT_TRUE(
        child<QLabel>(*w, "helpLabel")
            ->text()
            .startsWith(QStringLiteral(
                "برای وارد نمودن عکس همه دانش آموزان  به صورت زیر عمل کنید   وارد قسمت مشخصات فردی و پرونده تحصیلی دانش آموزان شوید \n")));
    EXPECT_EQ(child<QPushButton>(*w, "importButton")->text(),
              QStringLiteral("وارد نمودن عکس دانش آموزان از داخل پوشه به صورت یکجا"));

    auto* scale = child<QRadioButton>(*w, "scaleLargeButton");
    auto* skip = child<QRadioButton>(*w, "skipLargeButton");
    EXPECT_EQ(
        scale->text(),
        QStringLiteral(
            "عکس بزرگ‌تر از ۵ مگابایت به اندازه عکس کارنامه کوچک شود"));
    EXPECT_EQ(skip->text(),
              QStringLiteral("عکس بزرگ‌تر از ۵ مگابایت کنار گذاشته شود"));
    // Scaling large photos is the default choice.
    EXPECT_TRUE(scale->isChecked());

    QTemporaryDir dir;
    writeFile(dir, QStringLiteral("94.jpg"), sampleImage("jpeg"));
    writeFile(dir, QStringLiteral("95.jpg"), sampleImage("jpeg"));
    QImage camera(1400, 1300, QImage::Format_RGB32);
    camera.fill(Qt::green);
    // 1001.jpg holds BMP bytes above the size limit; with scaling chosen it is counted in
    // r.scaled. A row for 1001 is added so that the file has a pupil to belong to.
    ASSERT_TRUE(camera.save(dir.filePath(QStringLiteral("1001.jpg")), "BMP"));
    mustExec("INSERT INTO Students (StudentCode) VALUES (1001)");
    students::PhotoImportResult r = w->importFolder(dir.path());
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(photoOf(94), sampleImage("jpeg"));
    EXPECT_EQ(r.scaled, 1);
    // The import shows exactly one message, and it is the result's summary.
    EXPECT_EQ(messages.texts, QStringList{r.summary()});

    // With skip chosen, the same large file lands in skipped instead of being scaled.
    skip->click();
    r = w->importFolder(dir.path());
    EXPECT_EQ(r.scaled, 0);
    EXPECT_EQ(r.skipped.size(), 1);

    // The folder choice closed without a folder says that nothing was done.
    w->show();
    messages.texts.clear();
    // The folder chooser is modal and blocks click(). The timer keeps firing while it is open and
    // rejects whatever modal dialog is active, so the click can return.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* chooser = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            chooser->reject();
    });
    closer.start(20);
    child<QPushButton>(*w, "importButton")->click();
    // The last message must report that no folder was chosen, so nothing was imported.
    ASSERT_EQ(messages.texts.size(), 2) << messages.texts.join('|').toStdString();
    EXPECT_EQ(messages.texts.last(),
              QStringLiteral("پوشه‌ای انتخاب نشد؛ هیچ عکسی وارد نشد."));
    delete d;
}

TEST_F(StudentWindows, FactoriesMakeTheEditor)
{
    // The factory must build a StudentEditor, checked through the cast.
    QDialog* d = createStudentEditor(&main);
    EXPECT_NE(qobject_cast<StudentEditor*>(d), nullptr);
    delete d;
}

}  // namespace
