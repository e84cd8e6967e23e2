#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#if SARVINAK_TEST_APP == 0
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#elif SARVINAK_TEST_APP == 1
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QApplication>
using TestApplication = QApplication;
#endif

#include "core/appcore/fonts.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifndef Q_OS_WIN
    // CTest gives each build tree a runtime folder of its own; Qt wants it private.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir().mkpath(runtime))
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
#endif
    TestApplication app(argc, argv);
#if SARVINAK_TEST_APP > 0
    TestApplication::setLayoutDirection(Qt::RightToLeft);
    appcore::installFontSubstitutes();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
