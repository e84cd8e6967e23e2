#include "core/appcore/startup.h"
#include "core/db/database.h"
#include "testutil.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

QByteArray hashOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

}  // namespace

// A start reads a few pages only and marks the run; a clean end takes the
// mark away. After a run that left its mark, the whole file is checked
// before anything is written: damage that only the full check sees stops
// the start, with the file untouched.
TEST(StartDatabase, TheMarkOfAnUncleanEndBringsTheFullCheckFirst)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Sarvinak.abs");
    appcore::StartedDatabase s = appcore::startDatabase(path);
    ASSERT_TRUE(s.ready()) << s.state.text().toStdString();
    EXPECT_TRUE(db::lastRunEndedUncleanly(path));  // a run is under way
    db::closeDatabase();
    appcore::endRun(s);
    EXPECT_FALSE(db::lastRunEndedUncleanly(path));

    ASSERT_TRUE(breakAnIndex(path));
    const QByteArray broken = hashOf(path);
    // A clean end before: the cheap checks pass, the full one is left for later.
    s = appcore::startDatabase(path);
    EXPECT_TRUE(s.ready()) << s.state.text().toStdString();
    EXPECT_FALSE(s.fullyChecked);
    db::closeDatabase();
    EXPECT_EQ(hashOf(path), broken);

    // The mark left (a crash): the full check runs first and finds the index.
    ASSERT_TRUE(db::lastRunEndedUncleanly(path));
    std::vector<int> seen;
    s = appcore::startDatabase(path, [&](int p) { seen.push_back(p); });
    EXPECT_FALSE(s.ready());
    EXPECT_TRUE(s.damaged);
    EXPECT_TRUE(s.state.text().contains("FillerT")) << s.state.text().toStdString();
    EXPECT_FALSE(seen.empty());
    EXPECT_FALSE(db::isOpen());
    EXPECT_EQ(hashOf(path), broken);
    appcore::endRun(s);  // the start did not run: the mark stays for the next one
    EXPECT_TRUE(db::lastRunEndedUncleanly(path));

    // A healthy file after an unclean end starts, checked whole.
    QTemporaryDir other;
    const QString healthy = other.filePath("Sarvinak.abs");
    ASSERT_TRUE(appcore::startDatabase(healthy).ready());
    db::closeDatabase();
    s = appcore::startDatabase(healthy);
    EXPECT_TRUE(s.ready()) << s.state.text().toStdString();
    EXPECT_TRUE(s.fullyChecked);
    db::closeDatabase();
}

TEST(StartDatabase, TheCheckBehindTheWindowFindsDamageAndCanBeStopped)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Sarvinak.abs");
    ASSERT_TRUE(db::initDatabase(path).ok());
    db::closeDatabase();
    {
        appcore::BackgroundCheck clean(path);
        EXPECT_TRUE(clean.waitFor());
        EXPECT_TRUE(clean.result().ok()) << clean.result().text().toStdString();
        EXPECT_FALSE(clean.damaged());
    }
    ASSERT_TRUE(breakAnIndex(path));
    appcore::BackgroundCheck broken(path);
    EXPECT_TRUE(broken.waitFor([](int) { return true; }));
    EXPECT_TRUE(broken.finished());
    EXPECT_TRUE(broken.damaged());
    EXPECT_TRUE(broken.result().detail().contains("FillerT")) << broken.result().text().toStdString();

    // Left while it runs (the program ends): it stops and its thread is waited for.
    auto left = std::make_unique<appcore::BackgroundCheck>(path);
    left.reset();
}
