// DutSession against the pty simulator: jobs run one at a time in the order submitted, their
// outcome reaches the submitting thread, the caller's event loop keeps turning while a slow DUT
// answers, a stop wakes a job's waits, and a connection change stops the running job and drops the
// queued ones before it touches the link.
#include "connection/dut_session.h"
#include "link/chn.h"
#include "link/serial_thread.h"
#include "support/link_test_support.h"
#include "wifi_auto_test/baselib/report.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

// The lines a session shows, in the order shown: its command echoes (reported on the session
// thread) and what the DUT printed (reported on the link thread).
class Transcript {
public:
    report::FunctionSink sink{[this](const report::Record &r) {
        if (r.kind == report::Kind::Sent) add(report::display_line(r));
    }};
    void add(const QString &line)
    {
        std::lock_guard<std::mutex> g(lock_);
        lines_ << line;
    }
    void watch(DutSession &s)
    {
        QObject::connect(
            &s.connection(), &DutConnection::command_response, &s.connection(),
            [this](const QString &t) { add(QStringLiteral("Receive <- ") + t); }, Qt::DirectConnection);
        QObject::connect(
            &s.connection(), &DutConnection::lines_received, &s.connection(),
            [this](const QStringList &l) {
                for (const QString &t : l) add(QStringLiteral("Receive <- ") + t);
            },
            Qt::DirectConnection);
    }
    QStringList lines() const
    {
        std::lock_guard<std::mutex> g(lock_);
        return lines_;
    }

private:
    mutable std::mutex lock_;
    QStringList lines_;
};

// A session opened on a plain simulator (every command answers "OK" unless scripted).
struct SessionFixture {
    SessionFixture() : dut(plain_dut()), session(transcript.sink)
    {
        transcript.watch(session);
        started = dut.start();
        if (!started) return;
        session.open(dut.slave_path(), 115200, nullptr, nullptr,
                     [this](bool ok, const QString &) { opened = ok; });
        session.wait_idle(5000);
    }
    PtyDut dut;
    Transcript transcript;
    DutSession session;
    bool started = false;
    std::atomic<bool> opened{false};
};

QString ask(DutJob &j, const QString &cmd, int timeout = 2000)
{
    return j.chn().runcmd(cmd, QStringLiteral("com_thread"), timeout).value_or(QString());
}

}  // namespace

class TestDutSession : public QObject {
    Q_OBJECT

private slots:
    void jobs_run_in_submission_order()
    {
        SessionFixture f;
        QVERIFY2(f.started && f.opened, qPrintable(f.dut.error()));
        std::mutex lock;
        std::vector<int> order;
        QStringList answers;
        std::vector<std::future<JobOutcome>> outcomes;
        for (int i = 0; i < 20; ++i)
            outcomes.push_back(f.session.submit_future([&, i](DutJob &j) {
                const QString a = ask(j, QStringLiteral("job%1").arg(i));
                std::lock_guard<std::mutex> g(lock);
                order.push_back(i);
                answers << a;
            }));
        for (auto &o : outcomes) QVERIFY(o.get().ok());
        QCOMPARE(int(order.size()), 20);
        for (int i = 0; i < 20; ++i) QCOMPARE(order[size_t(i)], i);
        QCOMPARE(answers, QStringList(QVector<QString>(20, QStringLiteral("OK")).toList()));
        // Each command's echo comes before its answer, and the next command after both.
        QStringList want;
        for (int i = 0; i < 20; ++i)
            want << QStringLiteral("Send -> job%1").arg(i) << QStringLiteral("Receive <- OK");
        QCOMPARE(f.transcript.lines(), want);
    }

    void outcome_reaches_the_submitting_thread_data()
    {
        QTest::addColumn<bool>("throws");
        QTest::newRow("done") << false;
        QTest::newRow("failed") << true;
    }
    void outcome_reaches_the_submitting_thread()
    {
        QFETCH(bool, throws);
        SessionFixture f;
        QVERIFY(f.opened);
        QObject here;
        QThread *got_in = nullptr;
        JobOutcome got;
        bool called = false;
        f.session.submit(
            [throws](DutJob &j) {
                ask(j, QStringLiteral("ping"));
                if (throws) throw std::runtime_error("no band flag");
            },
            &here,
            [&](const JobOutcome &o) {
                got_in = QThread::currentThread();
                got = o;
                called = true;
            });
        QTRY_VERIFY_WITH_TIMEOUT(called, 5000);
        QCOMPARE(got_in, QThread::currentThread());
        QCOMPARE(got.end, throws ? JobOutcome::End::Failed : JobOutcome::End::Done);
        QCOMPARE(got.error, throws ? QStringLiteral("no band flag") : QString());
    }

    void caller_event_loop_turns_while_the_dut_is_slow()
    {
        // The DUT takes 600 ms over one answer; the submitting thread's timer keeps firing.
        SessionFixture f;
        QVERIFY(f.opened);
        DutBehaviour slow;
        slow.delay_ms = 600;
        f.dut.set_behaviour(QStringLiteral("slow"), slow);
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0, worst = 0;
        QTimer tick;
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            worst = qMax(worst, now - last);
            last = now;
        });
        tick.start();
        QString answer;
        bool done = false;
        QObject here;
        f.session.submit([&](DutJob &j) { answer = ask(j, QStringLiteral("slow")); }, &here,
                         [&](const JobOutcome &) { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
        QCOMPARE(answer, QStringLiteral("OK"));
        QVERIFY2(clock.elapsed() >= 550, "the answer came before the DUT's delay");
        QVERIFY2(worst <= 50, qPrintable(QStringLiteral("the caller's loop stalled %1 ms").arg(worst)));
    }

    void late_answer_is_not_the_next_commands()
    {
        // The first command times out; its answer comes later, completes that stale answer and
        // reaches no caller: the next command gets its own answer, not the stale one.
        SessionFixture f;
        QVERIFY(f.opened);
        DutBehaviour late;
        late.delay_ms = 200;
        late.fixed = true;
        late.lines = QStringList{QStringLiteral("late")};
        f.dut.set_behaviour(QStringLiteral("first"), late);
        DutBehaviour own;
        own.fixed = true;
        own.lines = QStringList{QStringLiteral("mine")};
        f.dut.set_behaviour(QStringLiteral("second"), own);
        QString a1, a2;
        QVERIFY(f.session
                    .submit_future([&](DutJob &j) {
                        a1 = ask(j, QStringLiteral("first"), 50);
                        j.pause(400);
                        a2 = ask(j, QStringLiteral("second"), 2000);
                    })
                    .get()
                    .ok());
        QCOMPARE(a1, QStringLiteral("Timeout"));
        QCOMPARE(a2, QStringLiteral("mine"));
        QCOMPARE(f.transcript.lines(),
                 (QStringList{"Send -> first", "Receive <- late", "Send -> second", "Receive <- mine"}));
    }

    void stop_wakes_a_pause_and_an_answer_wait_data()
    {
        QTest::addColumn<bool>("in_answer");  // waiting for an answer, else in a pause
        QTest::newRow("pause") << false;
        QTest::newRow("answer wait") << true;
    }
    void stop_wakes_a_pause_and_an_answer_wait()
    {
        QFETCH(bool, in_answer);
        SessionFixture f;
        QVERIFY(f.opened);
        DutBehaviour silent;
        silent.no_answer = true;
        f.dut.set_behaviour(QStringLiteral("silent"), silent);
        std::atomic<bool> waiting{false};
        QString after_stop;
        qint64 waited = 0;
        auto outcome = f.session.submit_future([&](DutJob &j) {
            QElapsedTimer t;
            t.start();
            waiting = true;
            if (in_answer)
                ask(j, QStringLiteral("silent"), 10000);
            else
                j.pause(10000);
            waited = t.elapsed();
            // A stopped job sends nothing more.
            after_stop = ask(j, QStringLiteral("after"));
        });
        QTRY_VERIFY(waiting.load());
        QTest::qWait(50);
        f.session.stop_running();
        QCOMPARE(outcome.get().end, JobOutcome::End::Stopped);
        QVERIFY2(waited < 2000, qPrintable(QString::number(waited)));
        QCOMPARE(after_stop, QStringLiteral("Timeout"));
        QVERIFY(!f.dut.received_lines().contains(QStringLiteral("after")));
        // The next job runs as usual.
        QVERIFY(f.session.submit_future([](DutJob &j) { ask(j, QStringLiteral("ping")); }).get().ok());
    }

    void close_stops_the_running_job_and_drops_the_queued()
    {
        // A long job (many commands with pauses) is running, two more wait; closing the port stops
        // the first at its next wait, drops the others, and only then closes: each job's lines
        // are whole and nothing follows the close.
        SessionFixture f;
        QVERIFY(f.opened);
        std::atomic<int> sent{0};
        auto first = f.session.submit_future([&](DutJob &j) {
            for (int i = 0; i < 200 && !j.stop_requested(); ++i) {
                ask(j, QStringLiteral("step%1").arg(i));
                ++sent;
                j.pause(20);
            }
        });
        auto second = f.session.submit_future([](DutJob &j) { ask(j, QStringLiteral("queued")); });
        QTRY_VERIFY(sent.load() >= 3);
        bool closed = false, was_running = false;
        QObject here;
        f.session.close(&here, [&](bool was) {
            closed = true;
            was_running = was;
        });
        QCOMPARE(first.get().end, JobOutcome::End::Stopped);
        QCOMPARE(second.get().end, JobOutcome::End::Dropped);
        QTRY_VERIFY_WITH_TIMEOUT(closed, 5000);
        QVERIFY(was_running);
        QCOMPARE(f.session.state(), DutSession::State::Closed);
        const QStringList lines = f.transcript.lines();
        QVERIFY(!lines.isEmpty());
        QVERIFY(!lines.join('\n').contains(QLatin1String("queued")));
        // Every echo has its answer right after it.
        for (int i = 0; i + 1 < lines.size(); i += 2) {
            QVERIFY2(lines[i].startsWith(QLatin1String("Send -> step")), qPrintable(lines[i]));
            QCOMPARE(lines[i + 1], QStringLiteral("Receive <- OK"));
        }
        // After the close a job still runs; its command ends in "Timeout" without waiting long
        // for nothing.
        QString answer;
        QVERIFY(f.session.submit_future([&](DutJob &j) { answer = ask(j, QStringLiteral("x"), 200); })
                    .get()
                    .ok());
        QCOMPARE(answer, QStringLiteral("Timeout"));
    }

    void reopen_replaces_the_link_under_no_job()
    {
        SessionFixture f;
        QVERIFY(f.opened);
        for (int round = 0; round < 3; ++round) {
            auto running = f.session.submit_future([](DutJob &j) {
                while (j.pause(5)) ask(j, QStringLiteral("ping"));
            });
            QTest::qWait(30);
            bool ok = false;
            QObject here;
            f.session.open(f.dut.slave_path(), 115200, nullptr, &here,
                           [&](bool o, const QString &) { ok = o; });
            QCOMPARE(running.get().end, JobOutcome::End::Stopped);
            QTRY_VERIFY_WITH_TIMEOUT(ok, 5000);
            QString answer;
            QVERIFY(f.session.submit_future([&](DutJob &j) { answer = ask(j, QStringLiteral("ping")); })
                        .get()
                        .ok());
            QCOMPARE(answer, QStringLiteral("OK"));
        }
    }

    void open_failure_says_why()
    {
        Transcript t;
        DutSession s(t.sink);
        bool called = false, ok = true;
        QString why;
        QObject here;
        s.open(QStringLiteral("/dev/tav-no-such-port"), 115200, nullptr, &here,
               [&](bool o, const QString &w) {
                   called = true;
                   ok = o;
                   why = w;
               });
        QTRY_VERIFY_WITH_TIMEOUT(called, 5000);
        QVERIFY(!ok);
        QVERIFY2(!why.isEmpty(), "no reason");
        QCOMPARE(s.state(), DutSession::State::Closed);
        // A job on a session never opened says so.
        const JobOutcome o = s.submit_future([](DutJob &j) { j.wifi(); }).get();
        QCOMPARE(o.end, JobOutcome::End::Failed);
        QCOMPARE(o.error, QStringLiteral("the serial port is not open"));
    }

    void session_end_drops_what_waits()
    {
        PtyDut dut(plain_dut());
        QVERIFY(dut.start());
        std::future<JobOutcome> running, queued;
        {
            // The session ends only once the first job runs (the open before it may be slow on a
            // busy machine): a job that never started would rightly be dropped, not stopped.
            std::atomic_bool started{false};
            DutSession s;
            s.open(dut.slave_path(), 115200);
            running = s.submit_future([&started](DutJob &j) {
                started = true;
                j.pause(10000);
            });
            queued = s.submit_future([](DutJob &) {});
            QTRY_VERIFY_WITH_TIMEOUT(started.load(), 20000);
        }
        QCOMPARE(running.get().end, JobOutcome::End::Stopped);
        QCOMPARE(queued.get().end, JobOutcome::End::Dropped);
    }
};

QTEST_GUILESS_MAIN(TestDutSession)
#include "tst_dut_session.moc"
