#pragma once
#include "core/common/result.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantList>

// A fresh database in a temporary folder, opened and seeded like a first
// start; closed and removed with the object.
class TempDb {
public:
    TempDb();
    ~TempDb();
    QString path() const { return m_path; }
    QString dir() const { return m_dir.path(); }
    bool ok() const { return m_ok; }
    QString error() const { return m_error; }

private:
    QTemporaryDir m_dir;
    QString m_path;
    bool m_ok = false;
    QString m_error;
};

// First column of the first row of a query on the "Sarvinak" connection;
// an invalid QVariant when there is no row or the query fails.
QVariant scalar(const QString& sql);
// Runs a statement and fails the current test when it errors.
void mustExec(const QString& sql);
// Prepares, binds `values` in order and runs a statement; fails the
// current test when it errors.
void execBound(const QString& sql, const QVariantList& values);

// Gives the database at `path` (made by the start-up steps; left closed) a
// table with an index, then changes one record's text in the file as a
// flipped byte does: every page reads and the quick check passes, only the
// full check finds the index disagreeing with its table. False on failure.
bool breakAnIndex(const QString& path);

// The control named `name` under `parent`, as the windows name their
// controls; a missing one stops the test program with the name.
template <typename T> T* named(const QObject* parent, const char* name)
{
    T* c = parent->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no %s named \"%s\"", T::staticMetaObject.className(), name);
    return c;
}

// Types `text` into `w` key by key, as a keyboard with those letters would
// (QTest::keyClicks knows only ASCII).
void typeText(class QWidget* w, const QString& text);

// The count of a counting operation, -1 when it failed.
inline int countOf(const Counted& c) { return c.ok() ? c.count : -1; }

// Records the program's messages instead of showing modal boxes, while it lives.
struct MessageRecorder {
    QStringList texts;
    MessageRecorder();
    ~MessageRecorder();
};

// Runs sarvinak-cli on a database file (none: no --db given).
struct CliRun {
    int status = -1;
    QString out, err;
};
CliRun runCli(const QString& dbPath, const QStringList& args);
// A program's output as text; on Windows its lines end in CR LF, read as LF.
QString cliText(const QByteArray& bytes);
