// Start-up database steps: a first start (create and seed) and a later start
// (the merge finds nothing to add), each against opening the same file with
// a bare SQLite query, measured in the same run. Then the damage check at
// start on a school of 39,999 pupils (eleven evaluation rows each): as
// imported (no descriptions), described, and described with 15 KB photos. A
// later start with the check, one that checks only before it writes, and the
// check alone.
#include "core/db/database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlQuery>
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

// A school of `pupils` pupils, eleven evaluation rows each, with or without
// descriptions.
bool fillSchool(const QString& path, int pupils, bool described, int photoBytes)
{
    if (!db::initDatabase(path).ok)
        return false;
    db::Transaction tr;
    QSqlQuery st(db::database()), ts(db::database());
    st.prepare("INSERT INTO Students VALUES (?, 'رضا', 'احمدی', ?, 'پدر', 'تهران', 1, 1, 13900101, ?, 'تهران')");
    ts.prepare("INSERT INTO TosifiScore VALUES (402, 1, 94949494, ?, ?, ?, ?, 1, 2, NULL, ?, ?, NULL)");
    const QString sentence =
        QStringLiteral("در درس خود پیشرفت خوبی داشته و با دقت کار می‌کند. ");
    const QString text = described ? sentence.repeated(3) : QString();
    QRandomGenerator rng(42);
    for (int p = 0; p < pupils; ++p) {
        const qint64 code = 1000000 + p;
        QByteArray photo(photoBytes, Qt::Uninitialized);
        rng.fillRange(reinterpret_cast<quint32*>(photo.data()), photoBytes / 4);
        st.addBindValue(code);
        st.addBindValue(code * 10);
        st.addBindValue(photoBytes > 0 ? QVariant(photo) : QVariant());
        if (!st.exec())
            return false;
        const int grade = 1 + p % 6;
        for (int c = 1; c <= 11; ++c) {
            for (const QVariant& v : QVariantList{grade, grade * 10000 + p / 180, grade * 100 + c, code, text, text})
                ts.addBindValue(v);
            if (!ts.exec())
                return false;
        }
    }
    const bool ok = tr.commit().ok();
    db::closeDatabase();
    return ok;
}

template <class F> double medianMs(int runs, F f)
{
    std::vector<double> v;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        v.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(v);
}

void schoolChecks(bool described, int photoBytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Sarvinak.abs"));
    if (!fillSchool(path, 39999, described, photoBytes)) {
        std::fprintf(stderr, "fill failed\n");
        return;
    }
    const int runs = 5;
    const double b = medianMs(runs, [&] { bareOpen(path); });
    const double full = medianMs(runs, [&] {
        db::initDatabase(path, db::StartCheck::Quick);
        db::closeDatabase();
    });
    const double lazy = medianMs(runs, [&] {
        db::initDatabase(path, db::StartCheck::BeforeWriting);
        db::closeDatabase();
    });
    if (const Result opened = db::openDatabase(path); !opened) {
        std::fprintf(stderr, "%s\n", qPrintable(opened.text()));
        return;
    }
    const double check = medianMs(runs, [] { (void)db::quickCheck(); });
    db::closeDatabase();
    std::printf("\n39,999 pupils, %s, %d KB photos (%.0f MB file), %d runs (medians)\n",
                described ? "described" : "no descriptions", photoBytes / 1024, QFileInfo(path).size() / 1e6, runs);
    std::printf("bare sqlite open + count: %8.2f ms\n", b);
    std::printf("later start with the check: %8.2f ms  ratio %.1fx\n", full, full / b);
    std::printf("later start, check only before writing: %8.2f ms  ratio %.1fx\n", lazy, lazy / b);
    std::printf("quick_check alone: %8.2f ms  ratio %.1fx\n", check, check / b);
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
            std::fprintf(stderr, "init failed: %s\n", qPrintable(r.error.text()));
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
    schoolChecks(false, 0);
    schoolChecks(true, 0);
    schoolChecks(true, 15 * 1024);
    return 0;
}
