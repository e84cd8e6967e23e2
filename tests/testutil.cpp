#include "testutil.h"

#include "core/db/database.h"

#include <QFile>
#include <QProcess>

#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

TempDb::TempDb()
{
    m_path = m_dir.filePath(QStringLiteral("Sarvinak.abs"));
    const db::InitResult r = db::initDatabase(m_path);
    m_ok = r.ok();
    m_error = r.result.text();
}

TempDb::~TempDb() { db::closeDatabase(); }

bool breakAnIndex(const QString& path)
{
    if (!db::openDatabase(path))
        return false;
    const bool filled =
        db::exec(QStringLiteral("CREATE TABLE Filler (t TEXT)")) &&
        db::exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                                "INSERT INTO Filler SELECT printf('%0200d', i) FROM n")) &&
        db::exec(QStringLiteral("CREATE INDEX FillerT ON Filler (t)"));
    db::closeDatabase();
    QFile f(path);
    if (!filled || !f.open(QIODevice::ReadWrite))
        return false;
    const qint64 at = f.readAll().indexOf(QByteArray("0000000000000000000000000000001500"));
    return at > 0 && f.seek(at + 20) && f.write("7") == 1;
}

QVariant scalar(const QString& sql)
{
    QSqlQuery q(db::database());
    if (!q.exec(sql) || !q.next())
        return QVariant();
    return q.value(0);
}

void mustExec(const QString& sql)
{
    QSqlQuery q(db::database());
    EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
}

void execBound(const QString& sql, const QVariantList& values)
{
    QSqlQuery q(db::database());
    const Result r = db::execBound(q, sql, values);
    EXPECT_TRUE(r.ok()) << sql.toStdString() << ": " << r.text().toStdString();
}

CliRun runCli(const QString& dbPath, const QStringList& args)
{
    QProcess p;
    p.setProgram(QStringLiteral(SARVINAK_BINARY_DIR "/sarvinak-cli"));
    p.setArguments(dbPath.isEmpty() ? args : QStringList{"--db", dbPath} + args);
    p.start();
    p.waitForFinished(120000);
    return {p.exitCode(), cliText(p.readAllStandardOutput()), cliText(p.readAllStandardError())};
}

QString cliText(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}
