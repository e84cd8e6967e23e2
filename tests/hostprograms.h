#pragma once
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

// A path as the Linux python3 sees it: the Windows build under Wine names
// the Linux root as drive Z:.
inline QString hostPath(const QString& arg)
{
#ifdef Q_OS_WIN
    if (arg.size() > 2 && arg.at(1) == QLatin1Char(':') && arg.at(0).toUpper() == QLatin1Char('Z') &&
        (arg.at(2) == QLatin1Char('/') || arg.at(2) == QLatin1Char('\\')))
        return QString(arg.mid(2)).replace(QLatin1Char('\\'), QLatin1Char('/'));
#endif
    return arg;
}

// Runs a snippet under Debian's python3 (which has xlrd and xlwt); its
// standard output, or an empty string with *error set. The snippet's output
// and failure come back through files: a Linux program started from the
// Windows build under Wine gets neither the pipes nor its exit status, and
// is not waited for (its files are).
inline QString runPython(const QString& script, const QStringList& args = {}, QString* error = nullptr)
{
    static const char* const wrapper = R"PY(import sys, io, os, traceback
out_path, err_path, script = sys.argv[1:4]
del sys.argv[1:4]
sys.stdout = io.StringIO()
try:
    exec(compile(script, "<check>", "exec"), {"__name__": "__main__"})
except BaseException as e:
    if not (isinstance(e, SystemExit) and e.code in (None, 0)):
        open(err_path + ".part", "w", encoding="utf-8").write(traceback.format_exc())
        os.replace(err_path + ".part", err_path)
        raise
open(out_path + ".part", "w", encoding="utf-8").write(sys.stdout.getvalue())
os.replace(out_path + ".part", out_path)
)PY";
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out")), err = dir.filePath(QStringLiteral("err"));
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList hostArgs{QStringLiteral("-c"), QString::fromLatin1(wrapper), hostPath(out), hostPath(err), script};
    for (const QString& a : args)
        hostArgs << hostPath(a);
    p.start(QStringLiteral("/usr/bin/python3"), hostArgs);
    QFile o(out), e(err);
    p.waitForFinished(300000);
#ifdef Q_OS_WIN
    // Under Wine the wait may end while the program runs on: its files tell.
    QElapsedTimer waited;
    waited.start();
    while (!o.exists() && !e.exists() && !waited.hasExpired(300000))
        QThread::msleep(20);
#endif
    if (!o.open(QIODevice::ReadOnly)) {
        if (error)
            *error = e.open(QIODevice::ReadOnly) ? QString::fromUtf8(e.readAll())
                                                 : QStringLiteral("python3 wrote nothing: ") + p.errorString();
        return QString();
    }
    return QString::fromUtf8(o.readAll());
}

// Runs a program of /usr/bin (pdftotext, pdfinfo, zbarimg) through python3,
// so that its output comes back the same way; its standard output as UTF-8,
// or an empty string when it could not run or failed.
inline QString runHostProgram(const QString& program, const QStringList& args)
{
    static const char* const run = R"PY(import subprocess, sys
done = subprocess.run(sys.argv[1:], stdout=subprocess.PIPE)
if done.returncode != 0:
    sys.exit("%s ended with %d" % (sys.argv[1], done.returncode))
sys.stdout.write(done.stdout.decode("utf-8", "replace"))
)PY";
    return runPython(QString::fromLatin1(run), QStringList{QStringLiteral("/usr/bin/") + program} + args);
}

inline QJsonDocument pythonJson(const QString& script, const QStringList& args, QString* error)
{
    return QJsonDocument::fromJson(runPython(script, args, error).toUtf8());
}

// Readable failures for Persian texts.
#include <ostream>
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
