/*
 * Owns the serial link to one DUT and the command objects stacked on it, and fixes the order in
 * which they are made and released. open() starts a link and forwards its signals; once
 * connect_ready arrives, the caller runs make_objects(), which builds chn on the link, mem on chn
 * and wifi on both. Until then the earlier objects keep their stopped link, parked in
 * previous_link_.
 */
#include "connection/connection.h"

#include "link/chn.h"
#include "link/serial_thread.h"
#include "wifi_auto_test/wifi_lib/mem.h"
#include "wifi_auto_test/wifi_lib/wifi.h"

#include <stdexcept>

DutConnection::DutConnection(report::Sink &sink, QObject *parent) : QObject(parent), sink_(&sink) {}

DutConnection::~DutConnection()
{
    // wifi_ was given pointers to mem_ and chn_, and chn_ one to a link, so the objects go before
    // the links.
    wifi_.reset();
    mem_.reset();
    chn_.reset();
    drop_link(link_);
    link_ = nullptr;
    drop_link(previous_link_);
    previous_link_ = nullptr;
}

int DutConnection::parse_baud(const QString &text)
{
    // Surrounding blanks are accepted, so " 115200 " gives 115200, while "0", "-9600", "0x10" and
    // a number too large for int all throw.
    bool ok = false;
    const int baud = text.trimmed().toInt(&ok, 10);
    if (!ok || baud <= 0)
        throw std::invalid_argument(
            QStringLiteral("The baud rate \"%1\" is not a whole number, please type the baud rate.")
                .arg(text)
                .toStdString());
    return baud;
}

QString DutConnection::received_text(const QStringList &lines)
{
    static const QString prefix = QStringLiteral("Receive <- ");
    int size = 0;
    // Measured first so that appending need not reallocate: the line "OK" takes 11 + 2 + 1 = 14
    // characters.
    for (const QString &line : lines) size += prefix.size() + line.size() + 1;
    QString text;
    text.reserve(size);
    for (const QString &line : lines) {
        text += prefix;
        text += line;
        text += QLatin1Char('\n');
    }
    return text;
}

void DutConnection::drop_link(SerialThread *link)
{
    if (!link) return;
    QObject::disconnect(link, nullptr, this, nullptr);
    if (link->isRunning()) link->stop();
    delete link;
}

SerialThread *DutConnection::open(const QString &port, int baud)
{
    if (link_) {
        SerialThread *old = link_;
        link_ = nullptr;
        QObject::disconnect(old, nullptr, this, nullptr);
        if (old->isRunning()) old->stop();
        // With link A in use by chn_, opening B parks A; if B never gets its objects, opening C
        // deletes B and leaves A parked.
        if (chn_ && chn_->com == old) {
            drop_link(previous_link_);
            previous_link_ = old;
        } else {
            drop_link(old);
        }
    }

    auto *link = new SerialThread(port, baud);
    link_ = link;
    // Reports reach this object in its own thread, or are passed on in the link thread. Text the
    // DUT sent is passed on in the batches the link hands over; a readiness report still queued
    // from a link replaced since is not about the current one.
    const Qt::ConnectionType how = reports_in_link_thread_ ? Qt::DirectConnection : Qt::AutoConnection;
    if (reports_in_link_thread_) link->deliver_in_link_thread();
    connect(link, &SerialThread::lines_received, this, &DutConnection::lines_received, how);
    connect(link, &SerialThread::command_response, this, &DutConnection::command_response, how);
    // (Compared by number: a new link may be made at the address of the one just deleted.)
    const quint64 generation = ++generation_;
    connect(
        link, &SerialThread::connect_ready, this,
        [this, generation] {
            if (generation == generation_) emit connect_ready();
        },
        how);
    connect(
        link, &SerialThread::port_lost, this,
        [this, generation](const QString &text) {
            if (generation == generation_) emit port_lost(text);
        },
        how);
    // Started after the connections are made, so that no early report is missed.
    link->start();
    return link;
}

bool DutConnection::make_objects(userlog *log)
{
    if (!link_ || !link_->is_port_open()) return false;
    wifi_.reset();
    mem_.reset();
    chn_ = std::make_unique<::chn>(link_, log, sink_);
    mem_ = std::make_unique<::mem>(chn_.get(), log, sink_);
    wifi_ = std::make_unique<::wifi>(chn_.get(), mem_.get(), log, sink_);
    // The assignment to chn_ above destroyed the old channel, so the objects no longer refer to
    // the parked link.
    drop_link(previous_link_);
    previous_link_ = nullptr;
    return true;
}

bool DutConnection::close()
{
    if (!link_) throw std::runtime_error("no serial link has been opened");
    if (!link_->isRunning()) return false;
    link_->stop();
    return true;
}
