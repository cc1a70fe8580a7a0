// tav-tester-sim: a simulated one-box Wi-Fi/BT RF tester speaking SCPI.
//
//   tav-tester-sim [--port N] [--pty] [--rf-ports N] [--meas-time MS] [--seed N] [--serial TEXT]
//                  [--dut-model PORT=POWER,EVM,PPM] [--cable-loss PORT=DB] [--fault HEADER=MODE]
//
// Listens on 127.0.0.1 (port 5025 by default; --port 0 takes a free one) and prints its address
// as the first line, "TCPIP::127.0.0.1::<port>::SOCKET"; with --pty it also serves a
// pseudo-terminal and prints "ASRL<path>::INSTR" as the second line. Every connection talks to
// the same tester (one error queue, one measurement engine), a line at a time: a line that keeps
// the tester busy (a measurement) holds the lines after it back, and a measurement asked on
// another connection meanwhile waits for the engine to be free. Ends on SIGINT, SIGTERM or SIGHUP.
//
// --fault makes commands whose short header starts with HEADER misbehave, for the tests of the
// client's error paths: silent (never answers), garbage (answers line noise), endless (answers one
// line that never ends), vanish (closes the connection halfway through the measurement time).
#include "tester_sim/tester_model.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <pthread.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using tester_sim::Fault;
using tester_sim::Reply;
using tester_sim::TesterModel;

// A line longer than this is no command: it is dropped (and -363 queued).
constexpr int kMaxLine = 64 * 1024;

// The tester's measurement engine, shared by its clients: when it is free again.
struct Engine {
    QElapsedTimer clock;
    qint64 free_at = 0;
};

// One client: its input, the lines waiting while the tester is busy, and how to answer it.
class Client : public QObject {
public:
    Client(TesterModel &model, Engine &engine, std::function<void(const QByteArray &)> send,
           std::function<void()> drop, QObject *parent)
        : QObject(parent), model_(model), engine_(engine), send_(std::move(send)), drop_(std::move(drop))
    {}

    void received(const QByteArray &bytes)
    {
        if (gone_) return;
        input_ += bytes;
        if (input_.size() > kMaxLine && !input_.contains('\n')) {
            input_.clear();
            model_.overrun();
        }
        next();
    }

    void stop()
    {
        gone_ = true;
        endless_.stop();
    }

private:
    void next()
    {
        while (!busy_ && !gone_) {
            const int nl = input_.indexOf('\n');
            if (nl < 0) return;
            QByteArray line = input_.left(nl);
            input_.remove(0, nl + 1);
            if (line.endsWith('\r')) line.chop(1);
            const Reply r = model_.handle(line);
            if (r.busy_ms > 0) {
                busy_ = true;
                // One measurement engine for every client: work waits for the engine to be free.
                const qint64 now = engine_.clock.elapsed();
                engine_.free_at = std::max(now, engine_.free_at) + r.busy_ms;
                QTimer::singleShot(int(engine_.free_at - now), this, [this, r] {
                    busy_ = false;
                    answer(r);
                    next();
                });
                return;
            }
            answer(r);
        }
    }

    void answer(const Reply &r)
    {
        switch (r.fault) {
        case Fault::None:
            if (!r.answer.isEmpty()) send_(r.answer);
            return;
        case Fault::Silent: return;
        case Fault::Garbage: send_(QByteArray("\x01\xfe\x7f\x13\x80garbage\x02\xff\r\n", 17)); return;
        case Fault::Endless:
            // One answer that never ends: a chunk every few milliseconds until the client goes.
            connect(&endless_, &QTimer::timeout, this, [this] { send_(QByteArray(16 * 1024, 'A')); });
            endless_.start(2);
            return;
        case Fault::Vanish:
            gone_ = true;
            drop_();
            return;
        }
    }

    TesterModel &model_;
    Engine &engine_;
    std::function<void(const QByteArray &)> send_;
    std::function<void()> drop_;
    QByteArray input_;
    bool busy_ = false;
    bool gone_ = false;
    QTimer endless_;
};

bool split_assignment(const QString &arg, int *port, QStringList *values)
{
    const int eq = arg.indexOf(QLatin1Char('='));
    if (eq <= 0) return false;
    bool ok = false;
    *port = arg.left(eq).toInt(&ok);
    *values = arg.mid(eq + 1).split(QLatin1Char(','));
    return ok;
}

int fail(const QString &text)
{
    std::fprintf(stderr, "tav-tester-sim: %s\n", qPrintable(text));
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    sigset_t stop_set;
    sigemptyset(&stop_set);
    sigaddset(&stop_set, SIGINT);
    sigaddset(&stop_set, SIGTERM);
    sigaddset(&stop_set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stop_set, nullptr);
    // A client that goes while we write must not end the tester.
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tav-tester-sim"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Simulated one-box Wi-Fi/BT RF tester speaking SCPI"));
    p.addHelpOption();
    const QCommandLineOption port_opt(QStringLiteral("port"),
                                      QStringLiteral("TCP port on 127.0.0.1 (0: a free one)."),
                                      QStringLiteral("N"), QStringLiteral("5025"));
    const QCommandLineOption pty_opt(QStringLiteral("pty"),
                                     QStringLiteral("Also serve a pseudo-terminal (ASRL)."));
    const QCommandLineOption rf_ports(QStringLiteral("rf-ports"), QStringLiteral("Number of RF ports."),
                                      QStringLiteral("N"), QStringLiteral("4"));
    const QCommandLineOption meas_time(QStringLiteral("meas-time"),
                                       QStringLiteral("Milliseconds one measurement takes."),
                                       QStringLiteral("MS"), QStringLiteral("50"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the measurement noise."),
                                  QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption serial(QStringLiteral("serial"), QStringLiteral("Serial number in *IDN?."),
                                    QStringLiteral("TEXT"));
    const QCommandLineOption dut(
        QStringLiteral("dut-model"),
        QStringLiteral("The DUT on an RF port: power dBm, EVM dB, frequency error ppm."),
        QStringLiteral("PORT=POWER,EVM,PPM"));
    const QCommandLineOption loss(QStringLiteral("cable-loss"),
                                  QStringLiteral("Real cable loss of an RF port."),
                                  QStringLiteral("PORT=DB"));
    const QCommandLineOption fault(QStringLiteral("fault"),
                                   QStringLiteral("Misbehave on HEADER: silent, garbage, endless or vanish."),
                                   QStringLiteral("HEADER=MODE"));
    p.addOptions({port_opt, pty_opt, rf_ports, meas_time, seed, serial, dut, loss, fault});
    p.process(app);

    tester_sim::Settings s;
    bool ok = false;
    s.rf_ports = p.value(rf_ports).toInt(&ok);
    if (!ok || s.rf_ports < 1 || s.rf_ports > 64) return fail(QStringLiteral("--rf-ports wants 1 to 64"));
    s.measurement_ms = p.value(meas_time).toInt(&ok);
    if (!ok || s.measurement_ms < 0 || s.measurement_ms > 60000)
        return fail(QStringLiteral("--meas-time wants 0 to 60000"));
    s.seed = p.value(seed).toUInt(&ok);
    if (!ok) return fail(QStringLiteral("--seed wants a whole number"));
    s.serial = p.value(serial);
    const int tcp_port = p.value(port_opt).toInt(&ok);
    if (!ok || tcp_port < 0 || tcp_port > 65535) return fail(QStringLiteral("--port wants 0 to 65535"));

    TesterModel model(s);
    Engine engine;
    engine.clock.start();
    for (const QString &a : p.values(dut)) {
        int port = 0;
        QStringList v;
        tester_sim::DutModel d;
        bool a_ok = split_assignment(a, &port, &v) && v.size() == 3 && port >= 1 && port <= s.rf_ports;
        if (a_ok) {
            bool o1 = false, o2 = false, o3 = false;
            d.power_dbm = v[0].toDouble(&o1);
            d.evm_db = v[1].toDouble(&o2);
            d.freq_error_ppm = v[2].toDouble(&o3);
            a_ok = o1 && o2 && o3;
        }
        if (!a_ok)
            return fail(QStringLiteral("--dut-model %1: want PORT=POWER,EVM,PPM with PORT 1 to %2")
                            .arg(a)
                            .arg(s.rf_ports));
        model.set_dut(port, d);
    }
    for (const QString &a : p.values(loss)) {
        int port = 0;
        QStringList v;
        bool d_ok = false;
        const double db = split_assignment(a, &port, &v) && v.size() == 1 ? v[0].toDouble(&d_ok) : 0;
        if (!d_ok || port < 1 || port > s.rf_ports)
            return fail(QStringLiteral("--cable-loss %1: want PORT=DB").arg(a));
        model.set_cable_loss(port, db);
    }
    for (const QString &a : p.values(fault)) {
        const QString header = tester_sim::short_header(a.section(QLatin1Char('='), 0, 0));
        const QString mode = a.section(QLatin1Char('='), 1);
        const Fault f = mode == QLatin1String("silent")    ? Fault::Silent
                        : mode == QLatin1String("garbage") ? Fault::Garbage
                        : mode == QLatin1String("endless") ? Fault::Endless
                        : mode == QLatin1String("vanish")  ? Fault::Vanish
                                                           : Fault::None;
        if (header.isEmpty() || f == Fault::None)
            return fail(QStringLiteral("--fault %1: want HEADER=silent|garbage|endless|vanish").arg(a));
        model.set_fault(header, f);
    }

    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, quint16(tcp_port)))
        return fail(
            QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(tcp_port).arg(server.errorString()));
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket *sock = server.nextPendingConnection()) {
            QPointer<QTcpSocket> guard(sock);
            auto *client = new Client(
                model, engine,
                [guard](const QByteArray &b) {
                    // An endless answer stops piling up while the client does not read.
                    if (guard && guard->bytesToWrite() < 1024 * 1024) guard->write(b);
                },
                [guard] {
                    if (guard) guard->abort();
                },
                sock);
            QObject::connect(sock, &QTcpSocket::readyRead, client,
                             [sock, client] { client->received(sock->readAll()); });
            QObject::connect(sock, &QTcpSocket::disconnected, sock, [sock, client] {
                client->stop();
                sock->deleteLater();
            });
        }
    });
    std::printf("TCPIP::127.0.0.1::%d::SOCKET\n", int(server.serverPort()));

    // The serial path: a pseudo-terminal in raw mode; the client opens its slave side.
    int master = -1;
    if (p.isSet(pty_opt)) {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[256] = {};
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
            ::ptsname_r(master, name, sizeof name) != 0)
            return fail(QStringLiteral("cannot make a pseudo-terminal"));
        termios tio{};
        if (::tcgetattr(master, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(master, TCSANOW, &tio);
        }
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        std::printf("ASRL%s::INSTR\n", name);
        auto *client = new Client(
            model, engine,
            [master](const QByteArray &b) {
                // Non-blocking: what the terminal does not take while nobody reads is dropped.
                qint64 done = 0;
                while (done < b.size()) {
                    const ssize_t n = ::write(master, b.constData() + done, size_t(b.size() - done));
                    if (n <= 0) break;
                    done += n;
                }
            },
            [] {}, &app);
        auto *notifier = new QSocketNotifier(master, QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, client, [master, client, notifier] {
            char buf[4096];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0) client->received(QByteArray(buf, int(n)));
            // EIO: no slave is open; wait a little rather than spin until one opens.
            else if (n < 0 && errno == EIO) {
                notifier->setEnabled(false);
                QTimer::singleShot(20, notifier, [notifier] { notifier->setEnabled(true); });
            }
        });
    }
    std::fflush(stdout);

    std::thread waiter([&stop_set] {
        int sig = 0;
        sigwait(&stop_set, &sig);
        QMetaObject::invokeMethod(QCoreApplication::instance(), "quit", Qt::QueuedConnection);
    });
    waiter.detach();
    const int rc = app.exec();
    if (master >= 0) ::close(master);
    return rc;
}
