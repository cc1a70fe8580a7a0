// Starts tav-tester-sim as a separate process for a test and gives its addresses (the lines it
// prints first). A test that includes this defines TAV_TESTER_SIM_EXE. The simulator is stopped
// when the object goes.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace tester_sim_process {

class Simulator {
public:
    // Starts it with `args` (plus --port 0); false when it did not print its address in time.
    bool start(const QStringList &args, bool with_pty = false)
    {
        QStringList all = args;
        all << QStringLiteral("--port") << QStringLiteral("0");
        if (with_pty) all << QStringLiteral("--pty");
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(QStringLiteral(TAV_TESTER_SIM_EXE), all);
        if (!process_.waitForStarted(10000)) return false;
        const int want = with_pty ? 2 : 1;
        QElapsedTimer t;
        t.start();
        while (lines_.size() < want && t.elapsed() < 20000) {
            if (!process_.canReadLine() && !process_.waitForReadyRead(1000)) {
                if (process_.state() != QProcess::Running) return false;
                continue;
            }
            while (process_.canReadLine()) lines_ << QString::fromUtf8(process_.readLine()).trimmed();
        }
        return lines_.size() >= want;
    }
    ~Simulator()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000)) {
                process_.kill();
                process_.waitForFinished();
            }
        }
    }
    QString tcp() const { return lines_.value(0); }
    QString serial() const { return lines_.value(1); }
    // The TCP port it listens on.
    int port() const { return tcp().section(QStringLiteral("::"), 2, 2).toInt(); }
    QString error_output() { return QString::fromUtf8(process_.readAllStandardError()); }

private:
    QProcess process_;
    QStringList lines_;
};

}  // namespace tester_sim_process
