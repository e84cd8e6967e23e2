// Shared by the benchmarks: the school files they measure on, built once into
// a folder outside the repository and reused by later runs (a 39,999-pupil
// school takes minutes and gigabytes), and the spread of repeated figures.
#pragma once
#include "core/db/database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVector>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace bench {

constexpr int kYear = 402;
constexpr int kGrade = 6;

// SARVINAK_BENCH_DIR, else /var/tmp/sarvinak-bench; made when missing.
inline QString folder()
{
    QString d = qEnvironmentVariable("SARVINAK_BENCH_DIR");
    if (d.isEmpty())
        d = QStringLiteral("/var/tmp/sarvinak-bench");
    QDir().mkpath(d);
    return d;
}

// Processor time of this process: on a shared machine wall time alone says little.
inline double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// Median and range of repeated figures.
struct Spread {
    std::vector<double> v;
    void add(double x) { v.push_back(x); }
    double median() const
    {
        if (v.empty())
            return 0;
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        return s[s.size() / 2];
    }
    double low() const { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
    double high() const { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
    // "1.23 (1.10–1.40, n=5)"
    QString text(int decimals = 2) const
    {
        return QStringLiteral("%1 (%2–%3, n=%4)")
            .arg(median(), 0, 'f', decimals)
            .arg(low(), 0, 'f', decimals)
            .arg(high(), 0, 'f', decimals)
            .arg(v.size());
    }
};

// Ratios a[i] / b[i] of interleaved pairs.
inline Spread ratios(const Spread& a, const Spread& b)
{
    Spread r;
    for (size_t i = 0; i < std::min(a.v.size(), b.v.size()); ++i)
        r.add(a.v[i] / std::max(b.v[i], 1e-9));
    return r;
}

inline bool checked(QSqlQuery& q, bool ok)
{
    if (!ok)
        std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
    return ok;
}

// Fills a new file with a school of `pupils` pupils, `gradePupils` of them in
// grade 6 and the rest spread over grades 1 to 5, thirty a class, eleven
// courses a pupil with descriptions of the first two turns, and a photo of
// `photoBytes` random bytes each (0: none). Leaves the database closed.
inline bool fillSchool(const QString& path, int pupils, int gradePupils, int photoBytes)
{
    const db::InitResult r = db::initDatabase(path);
    if (!r.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(r.result.text()));
        return false;
    }
    {
        db::Transaction tr;
        QSqlQuery q(db::database());
        if (!checked(q, q.exec("UPDATE Regions SET RegionName = 'ناحیه یک', OstanCode = 94")) ||
            !checked(q, q.exec("UPDATE Schools SET SchoolName = 'دبستان نمونه', RegionCode = 9494")) ||
            !checked(q, q.exec("UPDATE Ostans SET OstanName = 'تهران'")))
            return false;
        QHash<int, QVector<int>> courses;
        q.exec(QStringLiteral("SELECT GradeId, CourseCode FROM Courses ORDER BY CourseCode"));
        while (q.next())
            if (courses[q.value(0).toInt()].size() < 11)
                courses[q.value(0).toInt()] << q.value(1).toInt();
        auto gradeOf = [&](int p) { return p < gradePupils ? kGrade : 1 + (p - gradePupils) % 5; };
        auto classOf = [&](int p) {
            const int inGrade = p < gradePupils ? p : (p - gradePupils) / 5;
            return gradeOf(p) * 10000 + inGrade / 30;
        };
        QSqlQuery cls(db::database());
        cls.prepare("INSERT INTO ClassGroups VALUES (?, 1, 94949494, ?, ?, NULL, ?)");
        QSet<int> made;
        for (int p = 0; p < pupils; ++p) {
            const int c = classOf(p);
            if (made.contains(c))
                continue;
            made.insert(c);
            cls.addBindValue(kYear);
            cls.addBindValue(c);
            cls.addBindValue(QStringLiteral("کلاس %1").arg(c % 10000 + 1));
            cls.addBindValue(gradeOf(p));
            if (!checked(cls, cls.exec()))
                return false;
        }
        const QStringList first = {"رضا", "مینا", "سارا", "علی", "کاوه", "نیما", "پریا", "ژاله", "گلناز", "امید"};
        const QStringList last = {"احمدی", "بهرامی", "پاکزاد", "تهرانی", "ژیان",  "سعیدی",
                                  "کیانی", "گودرزی", "یزدانی", "چمران",  "زارعی", "محمدی"};
        QSqlQuery st(db::database());
        st.prepare("INSERT INTO Students VALUES (?, ?, ?, ?, 'پدر', 'تهران', 1, 1, 13900101, ?, 'تهران')");
        QSqlQuery ts(db::database());
        ts.prepare("INSERT INTO TosifiScore VALUES (?, 1, 94949494, ?, ?, ?, ?, ?, ?, NULL, ?, ?, NULL)");
        QRandomGenerator rng(42);
        const QString text =
            QStringLiteral("در درس خود پیشرفت خوبی داشته و با دقت کار می‌کند. ")
                .repeated(3);
        for (int p = 0; p < pupils; ++p) {
            const qint64 code = 1000000 + p;
            QByteArray photo(photoBytes, Qt::Uninitialized);
            rng.fillRange(reinterpret_cast<quint32*>(photo.data()), photoBytes / 4);
            st.addBindValue(code);
            st.addBindValue(first.at(p % first.size()));
            st.addBindValue(last.at((p * 7) % last.size()) + QStringLiteral(" %1").arg(p % 97));
            st.addBindValue(code * 10);
            st.addBindValue(photoBytes > 0 ? QVariant(photo) : QVariant());
            if (!checked(st, st.exec()))
                return false;
            for (int c : courses.value(gradeOf(p))) {
                for (const QVariant& v :
                     QVariantList{kYear, gradeOf(p), classOf(p), c, code, 1 + p % 4, 1 + c % 4, text, text})
                    ts.addBindValue(v);
                if (!checked(ts, ts.exec()))
                    return false;
            }
        }
        if (!tr.commit().ok())
            return false;
    }
    db::closeDatabase();
    return true;
}

// The school file `name` in folder(), filled by fillSchool() the first time
// (under a temporary name, so an interrupted fill is not reused). Empty when
// it could not be made.
inline QString schoolFile(const QString& name, int pupils, int gradePupils, int photoBytes)
{
    const QString path = QDir(folder()).filePath(name);
    if (QFileInfo::exists(path))
        return path;
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    std::printf("(building %s once: %d pupils, %d in grade 6, %d KB photos)\n", qPrintable(path), pupils, gradePupils,
                photoBytes / 1024);
    std::fflush(stdout);
    if (!fillSchool(part, pupils, gradePupils, photoBytes) || !QFile::rename(part, path))
        return QString();
    return path;
}

// A copy of `source` named `name` (a path inside folder()), made once by `prepare` run on
// the open copy (the database then closed). Empty when it could not be made.
template <class F> QString derivedFile(const QString& source, const QString& name, F prepare)
{
    const QString path = QDir(folder()).filePath(name);
    if (QFileInfo::exists(path))
        return path;
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    std::printf("(making %s once from %s)\n", qPrintable(path), qPrintable(QFileInfo(source).fileName()));
    std::fflush(stdout);
    if (!QFile::copy(source, part))
        return QString();
    if (const Result opened = db::openDatabase(part); !opened) {
        std::fprintf(stderr, "%s\n", qPrintable(opened.text()));
        return QString();
    }
    const bool ok = prepare();
    db::closeDatabase();
    if (!ok || !QFile::rename(part, path))
        return QString();
    return path;
}

}  // namespace bench
