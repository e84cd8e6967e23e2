#include "core/appcore/profile.h"
#include "core/db/database.h"
#include "testutil.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

QProcess* startCli(const QString& db, const QStringList& args)
{
    auto* p = new QProcess;
    p->start(QStringLiteral(SARVINAK_BINARY_DIR "/sarvinak-cli"), QStringList{"--db", db} + args);
    return p;
}

}  // namespace

TEST(Profile, ConcurrentSetsOfDifferentFieldsBothLand)
{
#ifdef Q_OS_WIN
    // Under Wine two copies started at the same moment sometimes never start; the Linux run checks this.
    GTEST_SKIP() << "two command-line copies at once are tried on Linux only";
#endif
    TempDb t;
    ASSERT_TRUE(t.ok());
    db::closeDatabase();
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        QProcess* a = startCli(t.path(), {"profile", "set", QString("SchoolName=مدرسه %1").arg(i)});
        QProcess* b = startCli(t.path(), {"profile", "set", QString("modirname=مدیر %1").arg(i)});
        for (QProcess* p : {a, b}) {
            ASSERT_TRUE(p->waitForFinished(60000));
            EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
            delete p;
        }
        const CliRun shown = runCli(t.path(), {"profile", "show"});
        EXPECT_TRUE(shown.out.contains(QString("SchoolName=مدرسه %1\n").arg(i)) &&
                    shown.out.contains(QString("modirname=مدیر %1\n").arg(i)))
            << shown.out.toStdString();
    }
}

TEST(Profile, ControlCharactersAreRefusedByFieldAndStoredOnesPrintEscaped)
{
    TempDb t;
    ASSERT_TRUE(t.ok());
    const struct {
        const char* value;
        bool refused;
    } cases[] = {
        {"A\x1b[31mB", true},   {"خط\nدوم", true},       {"خط\rدوم", true},
        {"ستون\tدوم", true},    {"\u202Egpj.exe", true}, {"جدا\u2066شده\u2069", true},
        {"می\u200Cروم", false}, {"لا\u200Dم", false},    {"دبستان  شهید", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const Result r = appcore::saveProfileFields({{"SchoolName", QString::fromUtf8(c.value)}});
        EXPECT_EQ(r.ok(), !c.refused) << r.text().toStdString();
        if (c.refused) {
            EXPECT_TRUE(r.text().contains("«نام مدرسه»") && r.text().contains("U+")) << r.text().toStdString();
        }
    }
    // Stored before the check existed: the terminal gets escapes, never the characters.
    mustExec("UPDATE Schools SET SchoolName = 'a' || char(27) || '[31mb' || char(10) || 'c' || char(8238) || 'd'");
    db::closeDatabase();
    const CliRun shown = runCli(t.path(), {"profile", "show"});
    ASSERT_EQ(shown.status, 0) << shown.err.toStdString();
    EXPECT_TRUE(shown.out.contains("SchoolName=a\\x1B[31mb\\x0Ac\\u202Ed\n")) << shown.out.toStdString();
    // A stored value the save leaves alone does not block saving another field.
    ASSERT_TRUE(db::openDatabase(t.path()));
    EXPECT_EQ(appcore::saveProfileFields({{"modirname", "مدیر"}}).text(), QString());
}
