// Start-up database steps: a first start (create and seed) and a later start
// (the merge finds nothing to add), each against opening the same file with
// a bare SQLite query, measured in the same run.
#include "db/database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double bareOpen(const QString& path)
{
    QElapsedTimer t;
    t.start();
    sqlite3* h = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "SELECT count(*) FROM TosifiTbl", -1, &st, nullptr);
    sqlite3_step(st);
    sqlite3_finalize(st);
    sqlite3_close(h);
    return t.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = 7;
    std::vector<double> first, later, bare;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Sarvinak.abs"));
        QElapsedTimer t;
        t.start();
        db::InitResult r = db::initDatabase(path);
        first.push_back(t.nsecsElapsed() / 1e6);
        db::closeDatabase();
        if (!r.ok) {
            std::fprintf(stderr, "init failed: %s\n", qPrintable(r.error));
            return 1;
        }
        bare.push_back(bareOpen(path));
        t.restart();
        r = db::initDatabase(path);
        later.push_back(t.nsecsElapsed() / 1e6);
        db::closeDatabase();
        if (r.mergedSentences != 0) {
            std::fprintf(stderr, "a later start inserted %d sentences\n", r.mergedSentences);
            return 1;
        }
    }
    const double b = median(bare);
    std::printf("runs: %d (medians)\n", runs);
    std::printf("bare sqlite open + count: %8.2f ms\n", b);
    std::printf("first start (create, seed): %8.2f ms  ratio %.1fx\n", median(first), median(first) / b);
    std::printf("later start (merge finds nothing): %8.2f ms  ratio %.1fx\n", median(later), median(later) / b);
    return 0;
}
