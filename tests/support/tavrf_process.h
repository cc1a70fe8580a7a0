// Runs the command line tool as the user would, for the tests of its subcommands: exit code and
// what it printed on each stream. A test that includes this defines TAV_TAVRF_EXE (the path of
// the built tavrf). A run that does not end in time is killed and gives code -1.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace tavrf_process {

struct Run {
    int code = -1;  // -1: did not end in time (killed) or crashed
    QString out, err;
};

// Waits for a started tavrf and collects what it gave.
inline Run finish(QProcess &p, int ms = 60000)
{
    Run r;
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    if (p.exitStatus() == QProcess::NormalExit) r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Starts tavrf in `cwd` (the test's working folder when empty) without waiting for it.
inline void start(QProcess &p, const QStringList &args, const QString &cwd = QString())
{
    if (!cwd.isEmpty()) p.setWorkingDirectory(cwd);
    p.start(QStringLiteral(TAV_TAVRF_EXE), args);
}

inline Run tavrf(const QStringList &args, const QString &cwd = QString(), int ms = 60000)
{
    QProcess p;
    start(p, args, cwd);
    return finish(p, ms);
}

}  // namespace tavrf_process
