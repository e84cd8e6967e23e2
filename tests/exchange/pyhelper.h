#pragma once
#include <QJsonDocument>
#include <QProcess>
#include <QString>
#include <QStringList>

// Runs a snippet under Debian's python3 (which has xlrd and xlwt); its
// standard output, or an empty string with *error set.
inline QString runPython(const QString& script, const QStringList& args = {}, QString* error = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QString::fromUtf8(p.readAllStandardError());
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline QJsonDocument pythonJson(const QString& script, const QStringList& args, QString* error)
{
    return QJsonDocument::fromJson(runPython(script, args, error).toUtf8());
}

// Readable failures for Persian texts.
#include <ostream>
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
