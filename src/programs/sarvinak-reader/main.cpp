// sarvinak-reader PATH COLUMNS LAST_ROW: reads the first sheet of a workbook
// and writes the rows to standard output for the program that started it.
// It runs with a memory limit so a hostile file ends this process only
// (on Windows the program that starts it sets the limit).
#include "core/workbook/readerprocess.h"
#include "core/workbook/workbookreader.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif
#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv)
{
#ifdef Q_OS_UNIX
    // Address space, not resident memory: generous enough for Qt's own mappings.
    const rlimit mem{rlim_t(workbook::kReaderMemoryBytes), rlim_t(workbook::kReaderMemoryBytes)};
    setrlimit(RLIMIT_AS, &mem);
    const rlimit cpu{workbook::kReaderCpuSeconds, workbook::kReaderCpuSeconds};
    setrlimit(RLIMIT_CPU, &cpu);
#endif
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    bool okColumns = false, okRows = false;
    const int columns = args.at(2).toInt(&okColumns), lastRow = args.at(3).toInt(&okRows);
    if (!okColumns || !okRows || columns < 1 || columns > 256 || lastRow < 1 || lastRow > 1048576)
        return 2;
#ifdef Q_OS_WIN
    // The rows go over as raw bytes: no line-ending translation.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 3;
    workbook::writeSheetForParent(args.at(1), columns, lastRow, &out);
    out.flush();
    return 0;
}
