// Starts a reader program on a workbook and waits for it, as the program
// does; the tests kill it from outside and look at what becomes of the reader.
#include "core/workbook/workbookreader.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    workbook::SheetData d;
    return workbook::readFirstSheetWith(args.at(1), 60000, args.at(2), 2, 100, &d).ok() ? 0 : 1;
}
