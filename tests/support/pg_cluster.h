// A throwaway PostgreSQL cluster for the results store's tests and benchmarks: initdb into a
// temporary folder, listening on a Unix socket in that folder and on 127.0.0.1 at a free port,
// stopped and removed again at the end. Run as the `postgres` user when the process is root
// (the server refuses to run as root). Needs Debian's PostgreSQL server binaries; start() says
// what is missing rather than skipping.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>

#include <pwd.h>
#include <unistd.h>

namespace pg_cluster {

class Cluster {
public:
    ~Cluster() { stop(); }

    // The folder of initdb and pg_ctl: the newest /usr/lib/postgresql/<version>/bin.
    static QString bin_dir()
    {
        QDir root(QStringLiteral("/usr/lib/postgresql"));
        QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        std::sort(versions.begin(), versions.end(),
                  [](const QString &a, const QString &b) { return a.toDouble() > b.toDouble(); });
        for (const QString &v : versions)
            if (QFile::exists(root.filePath(v + QStringLiteral("/bin/initdb"))))
                return root.filePath(v + QStringLiteral("/bin"));
        return QString();
    }

    // Starts the cluster; false and `error` set when it cannot. `settings` go to the server
    // ("-c fsync=off" ...).
    bool start(QString *error, const QStringList &settings = {})
    {
        const QString bin = bin_dir();
        if (bin.isEmpty()) {
            *error = QStringLiteral(
                "no PostgreSQL server binaries under /usr/lib/postgresql/*/bin (install postgresql)");
            return false;
        }
        if (!dir_.isValid()) {
            *error = QStringLiteral("no temporary folder");
            return false;
        }
        if (::geteuid() == 0) {
            const passwd *pw = ::getpwnam("postgres");
            if (!pw) {
                *error = QStringLiteral("running as root but there is no user postgres");
                return false;
            }
            if (::chown(QFile::encodeName(dir_.path()).constData(), pw->pw_uid, pw->pw_gid) != 0) {
                *error = QStringLiteral("cannot hand %1 to postgres").arg(dir_.path());
                return false;
            }
            as_postgres_ = true;
        }
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0)) {
            *error = QStringLiteral("no free port on 127.0.0.1");
            return false;
        }
        port_ = probe.serverPort();
        probe.close();
        data_ = dir_.filePath(QStringLiteral("data"));
        QString out;
        if (!run(bin + QStringLiteral("/initdb"),
                 {QStringLiteral("-D"), data_, QStringLiteral("-U"), QStringLiteral("postgres"),
                  QStringLiteral("--auth=trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                  QStringLiteral("--locale=C"), QStringLiteral("--no-sync")},
                 120000, &out)) {
            *error = QStringLiteral("initdb failed: ") + out;
            return false;
        }
        QStringList server = {QStringLiteral("-k"),   dir_.path(),          QStringLiteral("-p"),
                              QString::number(port_), QStringLiteral("-h"), QStringLiteral("127.0.0.1")};
        server += settings;
        server_ = server;
        return resume(error);
    }

    // Stops the server and keeps its data (a database that blinks); resume() starts it again on
    // the same port.
    bool pause()
    {
        if (!running_) return false;
        running_ = false;
        QString out;
        return run(bin_dir() + QStringLiteral("/pg_ctl"),
                   {QStringLiteral("stop"), QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"),
                    QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-D"), data_},
                   90000, &out);
    }

    bool resume(QString *error)
    {
        const QString bin = bin_dir();
        QString out;
        const QStringList server = server_;
        if (!run(bin + QStringLiteral("/pg_ctl"),
                 {QStringLiteral("start"), QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"),
                  QStringLiteral("-D"), data_, QStringLiteral("-l"),
                  dir_.filePath(QStringLiteral("server.log")), QStringLiteral("-o"), server.join(' ')},
                 90000, &out)) {
            QFile log(dir_.filePath(QStringLiteral("server.log")));
            log.open(QIODevice::ReadOnly);
            *error = QStringLiteral("pg_ctl start failed: ") + out + QString::fromUtf8(log.readAll());
            return false;
        }
        running_ = true;
        return true;
    }

    void stop()
    {
        if (!running_) return;
        running_ = false;
        QString out;
        run(bin_dir() + QStringLiteral("/pg_ctl"),
            {QStringLiteral("stop"), QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"),
             QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-D"), data_},
            90000, &out);
    }

    // With `on`, connections over TCP must give a password (none is set: every one is refused);
    // the Unix socket stays open without one.
    bool require_password(QString *error, bool on = true)
    {
        QFile hba(QDir(data_).filePath(QStringLiteral("pg_hba.conf")));
        const QByteArray text = QByteArrayLiteral("local all all trust\nhost all all 127.0.0.1/32 ") +
                                (on ? QByteArrayLiteral("scram-sha-256\n") : QByteArrayLiteral("trust\n"));
        if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate) || hba.write(text) != text.size()) {
            *error = QStringLiteral("cannot write pg_hba.conf");
            return false;
        }
        hba.close();
        QString out;
        if (!run(bin_dir() + QStringLiteral("/pg_ctl"),
                 {QStringLiteral("reload"), QStringLiteral("-D"), data_}, 60000, &out)) {
            *error = QStringLiteral("pg_ctl reload failed: ") + out;
            return false;
        }
        // The server reads the file again when the signal reaches it, not when pg_ctl returns:
        // the caller waits for the change it needs.
        return true;
    }

    // Over TCP, as a station on the line would reach the server.
    QString tcp_url() const
    {
        return QStringLiteral("postgresql://postgres@127.0.0.1:%1/postgres").arg(port_);
    }
    // Over the Unix socket in the cluster's folder.
    QString socket_url() const
    {
        return QStringLiteral("postgresql://postgres@localhost:%1/postgres?host=%2")
            .arg(port_)
            .arg(dir_.path());
    }
    int port() const { return port_; }

private:
    bool run(const QString &program, const QStringList &args, int timeout_ms, QString *out)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setWorkingDirectory(dir_.path());
        if (as_postgres_)
            p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                                           QStringLiteral("--"), program} +
                                                   args);
        else
            p.start(program, args);
        const bool done = p.waitForFinished(timeout_ms);
        *out = QString::fromLocal8Bit(p.readAll());
        if (!done) {
            p.kill();
            p.waitForFinished(5000);
            return false;
        }
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    QTemporaryDir dir_;
    QString data_;
    QStringList server_;
    int port_ = 0;
    bool as_postgres_ = false;
    bool running_ = false;
};

}  // namespace pg_cluster
