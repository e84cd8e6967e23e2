// Pictures of the two windows for looking at them: students_screens DIR
#include "core/appcore/fonts.h"
#include "core/db/database.h"
#include "core/students/photos.h"
#include "ui/shell/mainwindow.h"
#include "ui/students/photofolderwindow.h"
#include "ui/students/studenteditor.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QSqlQuery>
#include <QTemporaryDir>

int main(int argc, char** argv)
{
    // An explicit QT_QPA_PLATFORM is kept; only when none is set is offscreen chosen, so the
    // windows draw without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    appcore::installFontSubstitutes();
    // The first argument names the folder for the pictures; with none, they go to the current
    // folder. mkpath creates the folder when it is missing.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(out);

    QTemporaryDir dir;
    // A database in a temporary folder gives each run its own data; the UPDATEs below fill the
    // seeded rows with sample values.
    MainWindow main(appcore::startDatabase(dir.filePath(QStringLiteral("Sarvinak.abs"))));
    main.showProfile();
    QSqlQuery(db::database())
        .exec(QStringLiteral(
            "UPDATE Students SET StudentCode = 12345678, FirstName = 'سارا', LastName = 'احمدی', NationalCode = 4420123456, FatherName = 'علی', IssuePlace = 'تهران', BirthDate = 13950501, BirthPlace = 'کرج', sex = 2"));
    QSqlQuery(db::database()).exec(QStringLiteral("UPDATE ClassGroups SET ClassName = 'سوم الف', GradeId = 3"));

    // A portrait a little larger than the box, to show the cut.
    QImage photo(150, 180, QImage::Format_RGB32);
    photo.fill(QColor(205, 225, 240));
    {
        QPainter p(&photo);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(90, 110, 150));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(70, 62), 32, 38);
        p.drawRoundedRect(QRectF(20, 110, 100, 90), 40, 40);
        p.setPen(QPen(Qt::darkRed, 3));
        p.setBrush(Qt::NoBrush);
        p.drawRect(photo.rect().adjusted(1, 1, -2, -2));
    }
    // Encoded as JPEG at quality 90 and stored under code 12345678, the code the UPDATE gave the
    // pupil, so the editor finds the photo when shown.
    QByteArray jpeg;
    QBuffer b(&jpeg);
    b.open(QIODevice::WriteOnly);
    photo.save(&b, "JPEG", 90);
    students::storePhoto(QStringLiteral("12345678"), jpeg);

    StudentEditor studentEditor(&main);
    studentEditor.show();
    // grab renders the shown window into a pixmap without a screen, and the file names tell the
    // two pictures apart.
    studentEditor.grab().save(QDir(out).filePath(QStringLiteral("studentEditor.png")));
    PhotoFolderWindow photoFolderWindow(&main);
    photoFolderWindow.show();
    photoFolderWindow.grab().save(QDir(out).filePath(QStringLiteral("photoFolderWindow.png")));
    return 0;
}
