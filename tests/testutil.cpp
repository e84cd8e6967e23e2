#include "testutil.h"

#include "db/database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

TempDb::TempDb()
{
    m_path = m_dir.filePath(QStringLiteral("Sarvinak.abs"));
    const db::InitResult r = db::initDatabase(m_path);
    m_ok = r.ok;
    m_error = r.error;
}

TempDb::~TempDb() { db::closeDatabase(); }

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
