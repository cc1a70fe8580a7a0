// Helpers shared by the spreadsheet tests: fixture paths, scratch copies and the independent
// reader (xlrd under /usr/bin/python3) run through QProcess.
#pragma once

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

// Finds test data, moves whole files in and out of memory, and asks a separate Python process what
// it reads from a spreadsheet. Fixtures and the dump script are both looked up under the directory
// in TAV_TEST_DATA or, when that is unset, under the one compiled in. The Python helpers block the
// caller until the process ends or their wait runs out.
inline QString testDataDir()
{
    return qEnvironmentVariable("TAV_TEST_DATA", QStringLiteral(TAV_EXCEL_TEST_DIR));
}

inline QString fixture(const QString &name) { return testDataDir() + QStringLiteral("/data/") + name; }

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

inline bool writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

inline bool haveXlrd()
{
    // -1 means not probed yet. The answer is kept for the whole process, so a failed probe is not
    // repeated.
    static int state = -1;
    if (state < 0) {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import xlrd")});
        state =
            (p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) ? 1 : 0;
    }
    return state == 1;
}

// What xlrd reads from `path` (see xlrd_dump.py); an empty object when it fails.
inline QJsonObject xlrdDump(const QString &path, QString *error = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {testDataDir() + QStringLiteral("/xlrd_dump.py"), path});
    if (!p.waitForFinished(60000)) {
        // A killed process still has to be waited for, or p would be destroyed while its process
        // is running.
        p.kill();
        p.waitForFinished(5000);
        if (error) *error = QStringLiteral("xlrd timed out");
        return {};
    }
    if (p.exitCode() != 0) {
        if (error) *error = QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}
