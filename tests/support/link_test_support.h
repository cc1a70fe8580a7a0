// Shared fixtures of the link tests: a recorder for the link's signals (queued into the test
// thread), a simulator with a link open on it, std::cout capture and a logger-record capture.
#pragma once

#include "link/serial_thread.h"
#include "support/link_open.h"
#include "support/test_capture.h"
#include "wifi_auto_test/baselib/userlog.h"

#include <QObject>
#include <QStringList>

#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

// Collects what a SerialThread reports; lives in the test thread, so the signals reach it queued
// and in order, as they reach the console.
class LinkRecorder : public QObject {
public:
    explicit LinkRecorder(SerialThread *link)
    {
        connect(link, &SerialThread::data_received, this, [this](const QString &t) {
            data << t;
            order << "D:" + t;
        });
        connect(link, &SerialThread::command_response, this, [this](const QString &t) {
            responses << t;
            order << "R:" + t;
        });
        connect(link, &SerialThread::connect_ready, this, [this] { ++ready; });
    }
    QStringList data;
    QStringList responses;
    QStringList order;
    int ready = 0;
};

// A simulator on a pty and a started link on its slave, with the link's reports recorded.
struct OpenLink {
    explicit OpenLink(const PtyDutOptions &opt = plain_dut()) : dut(opt) {}
    ~OpenLink()
    {
        if (link) link->stop();
        dut.stop();
    }
    // Starts both; false (with `why`) when the port did not open in time.
    bool open(QString *why)
    {
        if (!dut.start()) {
            *why = dut.error();
            return false;
        }
        link = std::make_unique<SerialThread>(dut.slave_path(), 115200);
        rec = std::make_unique<LinkRecorder>(link.get());
        return start_link(*link, why);
    }
    PtyDut dut;
    std::unique_ptr<SerialThread> link;
    std::unique_ptr<LinkRecorder> rec;
};

inline DutBehaviour fixed_lines(const QStringList &lines)
{
    DutBehaviour b;
    b.fixed = true;
    b.lines = lines;
    return b;
}
