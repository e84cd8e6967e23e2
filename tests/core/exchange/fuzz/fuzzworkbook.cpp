// libFuzzer target: any bytes given to the workbook reader as an .xls or
// .xlsx file must give rows or a message, never a crash or a hang.
// With SARVINAK_FUZZ_SEEDS=DIR it first writes a few valid workbooks there.
#include "core/exchange/xlswriter.h"
#include "core/exchange/xlsxfixture.h"
#include "core/workbook/workbookreader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

QString inputPath()
{
    static const QString path = QStringLiteral("/dev/shm/fuzz-workbook-%1").arg(getpid());
    return path;
}

void writeSeeds(const QString& dir)
{
    QDir().mkpath(dir);
    exchange::XlsSheet sheet;
    sheet.headings = {QStringLiteral("کد"), QStringLiteral("نام"), QStringLiteral("عدد")};
    sheet.rows.push_back({qlonglong(1234567890123LL), QStringLiteral("علی\u200Cرضا"), QVariant()});
    sheet.rows.push_back({QVariant(), QStringLiteral("Null"), 2.5});
    QFile f(dir + QStringLiteral("/seed.xls"));
    if (f.open(QIODevice::WriteOnly))
        f.write(exchange::buildXls(sheet));
    f.close();
    XlsxFixture x;
    x.sharedStrings = {QStringLiteral("کد"), QStringLiteral("مریم")};
    x.sheets = {
        {QStringLiteral("S"),
         {{"A1", "s", "0"}, {"A2", "", "1.5E+3"}, {"B2", "s", "1"}, {"C2", "inlineStr", "x"}, {"D7", "str", "y"}}}};
    x.write(dir + QStringLiteral("/seed.xlsx"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    const QByteArray seeds = qgetenv("SARVINAK_FUZZ_SEEDS");
    if (!seeds.isEmpty()) {
        writeSeeds(QString::fromLocal8Bit(seeds));
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QFile f(inputPath());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    f.write(reinterpret_cast<const char*>(data), qint64(size));
    f.close();
    workbook::SheetData out;
    (void)workbook::readFirstSheetHere(inputPath(), 13, 40000, &out);
    return 0;
}
