// A network serial server in front of a simulated DUT, for the tests and benchmarks of network
// ports: Debian's ser2net, started here on 127.0.0.1 with a generated configuration (one Telnet
// RFC 2217 accepter and one raw TCP accepter per device, on free ports), stopped at the end.
//
// ser2net is looked up on PATH (and in the sbin folders Debian installs it to, which a user's
// PATH may lack). Without it start() fails: the install script installs it, so a machine without
// it is set up wrongly and the tests must say so rather than pass without testing anything.
#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

class Ser2NetRig {
public:
    struct Device {
        QString path;
        quint16 rfc2217_port = 0;
        quint16 raw_port = 0;
    };

    ~Ser2NetRig() { stop(); }

    static QString executable()
    {
        QString exe = QStandardPaths::findExecutable(QStringLiteral("ser2net"));
        if (exe.isEmpty())
            exe = QStandardPaths::findExecutable(
                QStringLiteral("ser2net"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
        return exe;
    }

    // A TCP port nobody listens on right now (the system's pick for a listener closed at once).
    static quint16 free_port()
    {
        QTcpServer s;
        if (!s.listen(QHostAddress::LocalHost, 0)) return 0;
        const quint16 p = s.serverPort();
        s.close();
        return p;
    }

    // Serves each of `devices` (pty slave paths) on two fresh ports. False with `why`.
    bool start(const QStringList &devices, QString *why)
    {
        devices_.clear();
        for (const QString &d : devices) devices_.append(Device{d, free_port(), free_port()});
        if (!dir_.isValid()) return fail(why, QStringLiteral("no temporary folder"));
        QFile cfg(config_path());
        if (!cfg.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(why, QStringLiteral("cannot write %1").arg(cfg.fileName()));
        QByteArray y = "%YAML 1.1\n---\n";
        for (int i = 0; i < devices_.size(); ++i) {
            const Device &d = devices_[i];
            y += QStringLiteral("connection: &t%1\n"
                                "  accepter: telnet(rfc2217),tcp,127.0.0.1,%2\n"
                                "  connector: serialdev,%3,115200n81,local\n"
                                "  options:\n    kickolduser: true\n    chardelay: false\n"
                                "connection: &r%1\n"
                                "  accepter: tcp,127.0.0.1,%4\n"
                                "  connector: serialdev,%3,115200n81,local\n"
                                "  options:\n    kickolduser: true\n    chardelay: false\n")
                     .arg(i)
                     .arg(d.rfc2217_port)
                     .arg(d.path)
                     .arg(d.raw_port)
                     .toUtf8();
        }
        if (cfg.write(y) != y.size() || !cfg.flush())
            return fail(why, QStringLiteral("cannot write the configuration"));
        cfg.close();
        return launch(why);
    }

    // Starts ser2net again on the same configuration (after kill()).
    bool launch(QString *why)
    {
        const QString exe = executable();
        if (exe.isEmpty())
            return fail(why,
                        QStringLiteral("ser2net is not installed (scripts/install-deps.sh installs it)"));
        proc_ = std::make_unique<QProcess>();
        proc_->setProcessChannelMode(QProcess::MergedChannels);
        // -n: stay in the foreground; -d: log to the output instead of syslog; own pid file.
        proc_->start(exe, {QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-c"), config_path(),
                           QStringLiteral("-P"), dir_.filePath(QStringLiteral("ser2net.pid"))});
        if (!proc_->waitForStarted(3000))
            return fail(why, QStringLiteral("ser2net did not start: %1").arg(proc_->errorString()));
        // Ready once every accepter takes connections.
        QElapsedTimer t;
        t.start();
        for (const Device &d : devices_) {
            for (quint16 port : {d.rfc2217_port, d.raw_port}) {
                for (;;) {
                    if (proc_->state() != QProcess::Running)
                        return fail(
                            why,
                            QStringLiteral("ser2net ended: %1").arg(QString::fromUtf8(proc_->readAll())));
                    if (listening(port)) break;
                    if (t.elapsed() > 5000)
                        return fail(why, QStringLiteral("ser2net does not listen on %1").arg(port));
                    QThread::msleep(20);
                }
            }
        }
        return true;
    }

    // Kills ser2net at once, as a crash or a pulled network cable would end it.
    void kill()
    {
        if (!proc_) return;
        if (proc_->state() != QProcess::NotRunning) {
            proc_->kill();
            proc_->waitForFinished(3000);
        }
        proc_.reset();
    }
    void stop()
    {
        if (!proc_) return;
        if (proc_->state() != QProcess::NotRunning) {
            proc_->terminate();
            if (!proc_->waitForFinished(3000)) {
                proc_->kill();
                proc_->waitForFinished(3000);
            }
        }
        proc_.reset();
    }
    bool running() const { return proc_ && proc_->state() == QProcess::Running; }
    QString output() const { return proc_ ? QString::fromUtf8(proc_->readAll()) : QString(); }

    QString rfc2217_address(int device = 0) const
    {
        return QStringLiteral("rfc2217://127.0.0.1:%1").arg(devices_.value(device).rfc2217_port);
    }
    QString raw_address(int device = 0) const
    {
        return QStringLiteral("socket://127.0.0.1:%1").arg(devices_.value(device).raw_port);
    }

private:
    QString config_path() const { return dir_.filePath(QStringLiteral("ser2net.yaml")); }
    // Whether something holds `port` on loopback. Probed by trying to bind it rather than by
    // connecting: a connection would make ser2net open the device for nothing.
    static bool listening(quint16 port)
    {
        QTcpServer s;
        if (!s.listen(QHostAddress::LocalHost, port)) return true;
        s.close();
        return false;
    }
    static bool fail(QString *why, const QString &text)
    {
        if (why) *why = text;
        return false;
    }

    QTemporaryDir dir_;
    QVector<Device> devices_;
    std::unique_ptr<QProcess> proc_;
};
