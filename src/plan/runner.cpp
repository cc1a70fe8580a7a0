#include "plan/runner.h"

#include "connection/connection.h"
#include "connection/dut_session.h"
#include "download/chip_reset.h"
#include "download/download_engine.h"
#include "link/chn.h"
#include "link/serial_thread.h"
#include "power_limit/cert_push.h"
#include "wifi_auto_test/baselib/safe_file.h"
#include "wifi_auto_test/baselib/userlog.h"
#include "wifi_auto_test/sequences/bt_sequences.h"
#include "wifi_auto_test/sequences/chip_rules.h"
#include "wifi_auto_test/sequences/wifi_sequences.h"
#include "wifi_auto_test/sequences/zigbee_sequences.h"
#include "wifi_auto_test/wifi_lib/wifi.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QUuid>

#include <cmath>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <variant>

namespace test_plan {

QMap<QString, double> parse_rx_statistics(const QString &answer, const RxStatistics &how)
{
    const QStringList words = answer.simplified().split(QLatin1Char(' '));
    const auto value_of = [&](const QString &name) -> std::optional<double> {
        for (int i = 0; i + 1 < words.size(); ++i) {
            const QString w = words.at(i);
            if (w == name + QLatin1Char(':') || w == name + QLatin1Char('=') || w == name) {
                bool ok = false;
                const double v = words.at(i + 1).toDouble(&ok);
                if (ok) return v;
            }
        }
        return std::nullopt;
    };
    QMap<QString, double> out;
    const auto received = value_of(how.received), good = value_of(how.good);
    if (!received && !good)
        throw std::runtime_error(
            QStringLiteral("no RX statistics in the answer \"%1\"").arg(answer).toStdString());
    if (received) out.insert(QStringLiteral("received"), *received);
    if (good) out.insert(QStringLiteral("good"), *good);
    if (const auto e = value_of(how.errors))
        out.insert(QStringLiteral("errors"), *e);
    else if (received && good)
        out.insert(QStringLiteral("errors"), qMax(0.0, *received - *good));
    if (received && out.contains(QStringLiteral("errors")))
        // No packet at all is a total loss.
        out.insert(QStringLiteral("per"),
                   *received > 0 ? out.value(QStringLiteral("errors")) * 100.0 / *received : 100.0);
    if (const auto r = value_of(how.rssi)) out.insert(QStringLiteral("rssi"), *r);
    return out;
}

bool within(const Limit &limit, double value, const QString &text)
{
    if (limit.low && !(value >= *limit.low)) return false;
    if (limit.high && !(value <= *limit.high)) return false;
    if (limit.expected && !QRegularExpression(*limit.expected).match(text).hasMatch()) return false;
    return true;
}

namespace {

// The firmware's answer to it names the chip it runs on and its own version.
constexpr char kIdentityQuery[] = "tav_fw_info";
// The firmware's answer time: a firmware that does not offer the query costs this once per open.
constexpr int kIdentityWaitMs = 2000;

// A step that found the DUT bad (it answered, but not as it should); the text is the step's
// reason. The step fails.
struct StepFailure : std::runtime_error {
    explicit StepFailure(const QString &why) : std::runtime_error(why.toStdString()) {}
};
// A step the station could not run (port, loader, a DUT that stopped answering or went away);
// the text is the step's reason. The step is an error, and so is any other exception.
struct StationError : std::runtime_error {
    explicit StationError(const QString &why) : std::runtime_error(why.toStdString()) {}
};
// The run was asked to stop.
struct Aborted : std::runtime_error {
    Aborted() : std::runtime_error("stopped on request") {}
};

class Run {
public:
    Run(const Plan &plan, const RunSettings &settings)
        : plan_(&plan), whole_plan_(plan), s_(settings),
          log_(QStringLiteral("tavrf_run_%1").arg(next_run_number()))
    {
        // The command library's log records are not shown: the outcome is in the record.
        log_.close_Handler();
        transcript_sink_ = std::make_unique<report::FunctionSink>([this](const report::Record &r) {
            if (r.kind == report::Kind::Progress) return;
            add_transcript(report::display_line(r));
        });
        session_ = std::make_unique<DutSession>(*transcript_sink_);
        // What the DUT prints is taken in the link thread as it is read, in order with the
        // commands sent from the session thread.
        DutConnection &c = session_->connection();
        QObject::connect(
            &c, &DutConnection::lines_received, &c,
            [this](const QStringList &lines) {
                for (const QString &l : lines)
                    add_transcript(QStringLiteral("Receive <- ") + chn::masked_echo(l));
            },
            Qt::DirectConnection);
        QObject::connect(
            &c, &DutConnection::command_response, &c,
            [this](const QString &text) {
                add_transcript(QStringLiteral("Receive <- ") + chn::masked_echo(text));
            },
            Qt::DirectConnection);
        QObject::connect(
            &c, &DutConnection::port_lost, &c,
            [this, &c](const QString &text) {
                const SerialThread *link = c.serial_thread();
                set_lost(lost_reason(link ? link->network_loss_cause() : QString(), text));
            },
            Qt::DirectConnection);
    }

    // The session closes the port when it ends.
    ~Run() = default;

    // The whole run is one job of the DUT session: every step talks to the DUT from its thread.
    results::DutRecord go()
    {
        results::DutRecord out;
        session_
            ->submit_future([&](DutJob &job) {
                job_ = &job;
                out = run_steps();
                job_ = nullptr;
            })
            .get();
        return out;
    }

private:
    results::DutRecord run_steps()
    {
        // The record's key in the store and the spool, from the start: written twice it is kept once.
        rec_.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        rec_.station = s_.station;
        rec_.plan_name = plan_->name;
        rec_.plan_version = plan_->version;
        rec_.plan_hash = plan_->hash();
        rec_.tool_version = s_.tool_version;
        rec_.port = s_.port;
        // What the DUT says it is, once it has said so; nothing before.
        rec_.chip.clear();
        rec_.started = QDateTime::currentDateTimeUtc();
        bool failed = false, errored = false, aborted = false;
        QString failures, first_error;
        if (!whole_plan_.per_chip.empty()) {
            // A plan for a mixed line: which of its readings runs depends on what the DUT says it
            // is, so it says so before the first step.
            try {
                open_link();
            } catch (const Aborted &) {
                aborted = true;
            } catch (const std::exception &e) {
                if (lost().isEmpty()) set_lost(QString::fromUtf8(e.what()));
                errored = true;
                first_error = lost();
            }
        }
        for (const Step &step : plan_->steps) {
            if (aborted || ((failed || errored) && s_.stop_on_fail) || !lost().isEmpty()) break;
            if (abort_requested()) {
                aborted = true;
                break;
            }
            report(step.index, step.name, QStringLiteral("running"));
            results::StepRecord sr;
            sr.index = step.index;
            sr.name = step.name;
            sr.kind = step.kind_name();
            QElapsedTimer clock;
            clock.start();
            out_of_step_.clear();
            if (open_) job_->chn().allow_sync_retry();
            try {
                run_step(step, sr);
                if (!lost().isEmpty()) throw StationError(lost());
                // Some command of the step was not sent: what came back could not be told from
                // an old answer.
                if (!out_of_step_.isEmpty()) throw StationError(out_of_step_);
                // Every measurement outside its limits is named, with its channel.
                QStringList outside;
                for (const results::Measurement &m : sr.measurements)
                    if (!m.passed)
                        outside << QStringLiteral("%1 %2%3%4")
                                       .arg(m.name, m.text,
                                            m.unit.isEmpty() ? QString() : QStringLiteral(" ") + m.unit,
                                            m.channel ? QStringLiteral(" at channel %1").arg(m.channel)
                                                      : QString());
                if (sr.reason.isEmpty() && !outside.isEmpty())
                    sr.reason = outside.join(QStringLiteral(", ")) +
                                (outside.size() == 1 ? QStringLiteral(" is outside its limits")
                                                     : QStringLiteral(" are outside their limits"));
                sr.outcome = sr.reason.isEmpty() ? results::Verdict::Passed : results::Verdict::Failed;
            } catch (const Aborted &) {
                sr.outcome = results::Verdict::Aborted;
                sr.reason = QStringLiteral("stopped on request");
                aborted = true;
            } catch (const StepFailure &e) {
                // A DUT gone meanwhile is why the answer was wrong: the station could not test.
                sr.outcome = lost().isEmpty() ? results::Verdict::Failed : results::Verdict::Error;
                sr.reason = !lost().isEmpty() ? lost() : QString::fromUtf8(e.what());
            } catch (const std::exception &e) {
                sr.outcome = results::Verdict::Error;
                sr.reason = !lost().isEmpty() ? lost() : QString::fromUtf8(e.what());
            }
            sr.duration_ms = clock.elapsed();
            const QString why = QStringLiteral("%1: %2").arg(sr.name, sr.reason);
            if (sr.outcome == results::Verdict::Failed) {
                failed = true;
                // Every failing step is named: a board failing twice is repaired once.
                failures += (failures.isEmpty() ? QString() : QStringLiteral("; ")) + why;
            } else if (sr.outcome == results::Verdict::Error) {
                errored = true;
                if (first_error.isEmpty()) first_error = why;
            }
            rec_.steps.push_back(sr);
            report(step.index, step.name, results::verdict_name(sr.outcome));
            // A DUT that went away takes no more steps; they are listed as not run.
            if (!lost().isEmpty()) break;
        }
        if (!lost().isEmpty() && !aborted)
            for (int i = rec_.steps.size(); i < plan_->steps.size(); ++i) {
                const Step &step = plan_->steps.at(i);
                results::StepRecord sr;
                sr.index = step.index;
                sr.name = step.name;
                sr.kind = step.kind_name();
                sr.outcome = results::Verdict::NotRun;
                sr.reason = QStringLiteral("not run: %1").arg(lost());
                rec_.steps.push_back(sr);
            }
        // A measurement out of its limits is a fact about the DUT, whatever broke later; a DUT
        // the station could not test otherwise has no verdict of its own.
        if (aborted) {
            rec_.verdict = results::Verdict::Aborted;
            rec_.reason = QStringLiteral("stopped on request");
        } else if (failed) {
            rec_.verdict = results::Verdict::Failed;
            rec_.reason = failures;
        } else if (errored) {
            rec_.verdict = results::Verdict::Error;
            rec_.reason = first_error;
        } else {
            rec_.verdict = results::Verdict::Passed;
        }
        close_link();
        rec_.finished = QDateTime::currentDateTimeUtc();
        {
            std::lock_guard<std::mutex> g(transcript_lock_);
            rec_.transcript = transcript_;
        }
        report(plan_->steps.size(), QString(), results::verdict_name(rec_.verdict));
        if (s_.finished) s_.finished(rec_);
        return rec_;
    }

    // What the record says of a port that went away: the local port's loss by the name the
    // download uses too, a network port's by the network's own reason.
    static QString lost_reason(const QString &network_cause, QString text)
    {
        text = text.trimmed();
        if (text.startsWith(QLatin1String("Error: "))) text = text.mid(7);
        return QStringLiteral("Serial port lost: %1").arg(network_cause.isEmpty() ? text : network_cause);
    }

    QString lost() const
    {
        std::lock_guard<std::mutex> g(lost_lock_);
        return lost_;
    }
    void set_lost(const QString &why)
    {
        std::lock_guard<std::mutex> g(lost_lock_);
        lost_ = why;
    }

    bool abort_requested() const { return s_.abort && s_.abort->load(); }

    void report(int step, const QString &name, const QString &state)
    {
        if (!s_.progress) return;
        Progress p;
        p.step = step;
        p.steps = plan_->steps.size();
        p.step_name = name;
        p.state = state;
        s_.progress(p);
    }

    void add_transcript(const QString &line)
    {
        std::lock_guard<std::mutex> g(transcript_lock_);
        transcript_ += line;
        if (!line.endsWith(QLatin1Char('\n'))) transcript_ += QLatin1Char('\n');
    }

    // Waits on the session thread (the link's reports are taken meanwhile by the link thread), in
    // slices so that a stop request is seen at once.
    void wait(int ms, bool abortable = true)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            if (abortable && abort_requested()) throw Aborted();
            const qint64 left = ms - t.elapsed();
            if (left <= 0) return;
            job_->pause(int(qMin<qint64>(left, 50)));
        }
    }

    // The sequences' pause: not cut short by a stop request (a half-sent sequence would leave
    // the DUT in an unknown state); the stop is looked at between steps and in the dwell.
    test_seq::Pause pause()
    {
        return [this](int ms) { wait(ms, false); };
    }

    void open_link()
    {
        if (open_) return;
        QString why;
        if (!job_->open(s_.port, plan_->baud, &log_, &why)) {
            // No step after this one could reach the DUT either.
            set_lost(why.trimmed().isEmpty()
                         ? QStringLiteral("cannot open the port %1").arg(s_.port)
                         : QStringLiteral("cannot open the port %1: %2").arg(s_.port, why.trimmed()));
            throw StationError(lost());
        }
        open_ = true;
        job_->wifi().pause_hook = [this](int ms) { wait(ms, false); };
        // Whatever was on the line before (boot text, the tail of an earlier exchange) is dropped
        // before the first command, and again after any command whose answer may still come.
        ::chn &c = job_->chn();
        c.sync_after_stale = true;
        // An answer owed to an earlier command may take the whole answer time of the firmware
        // (2 s) before the marker's own comes.
        c.sync_timeout_ms = qMax(plan_->timeout_ms, 2000);
        c.on_sync_failure = [this](const QString &why) {
            if (out_of_step_.isEmpty())
                out_of_step_ =
                    QStringLiteral("the DUT's answers could not be matched to their commands (%1)").arg(why);
        };
        c.mark_unsynced();
        // What the DUT prints on its own right after the port opens (boot text of a firmware
        // just started) is taken as such, not as the answer to the first command.
        wait(settle_ms_, false);
        settle_ms_ = 50;
        identify();
        if (test_seq::needs_chain_setup(plan_->chip))
            test_seq::run_chain_setup(job_->wifi(), QStringLiteral("C0"), pause());
    }

    // The first exchange after every open: the DUT says what it is (which also drops whatever
    // it printed before). No test command reaches a DUT that is not the plan's chip, nor one
    // that does not say; the run then ends, its remaining steps not run.
    void identify()
    {
        ::chn &c = job_->chn();
        QString line;
        // Asked once: a second query would leave a second answer owed. A late answer to it is
        // found among the lines the marker below drops.
        bool said = c.resync(kIdentityWaitMs, QString::fromLatin1(kIdentityQuery), &is_identity, &line, 1);
        if (abort_requested()) throw Aborted();
        if (!lost().isEmpty()) throw StationError(lost());
        QString why;
        if (!said) {
            // A firmware that does not offer the query is no broken DUT: the line is brought back
            // in step with the channel's own marker, and the chip stays unknown (the boot ROM's,
            // when a flash step named it) rather than taken from the plan.
            why = c.sync_error();
            if (!c.resync(c.sync_timeout_ms)) {
                set_lost(QStringLiteral("the DUT's answers could not be matched to their commands (%1)")
                             .arg(c.sync_error()));
                throw StationError(lost());
            }
            // The identity query's own failure put the run out of step; the marker brought it back.
            out_of_step_.clear();
            // A firmware slowed down (a busy host, many DUTs opened at once) may have answered
            // after all, among the lines the marker dropped.
            static const QRegularExpression late(
                QStringLiteral("tav_fw_info:chip=[A-Za-z0-9]+,fw=[^,\\s\"']+"));
            const QRegularExpressionMatch m = late.match(c.dropped());
            if (m.hasMatch()) {
                line = m.captured(0);
                said = true;
            }
        }
        if (!said) {
            add_transcript(QStringLiteral("the DUT did not say what it is (%1)").arg(why));
            if (!chosen_ && !whole_plan_.per_chip.empty() && !whole_plan_.for_chip(rec_.chip)) {
                set_lost(QStringLiteral("the DUT did not say what chip it is, which a plan for %1 needs (%2)")
                             .arg(whole_plan_.chips().join(QStringLiteral(", ")), why));
                throw StationError(lost());
            }
            if (!chosen_ && !whole_plan_.per_chip.empty()) plan_ = whole_plan_.for_chip(rec_.chip);
            chosen_ = true;
            if (!rec_.chip.isEmpty() && rec_.chip != plan_->chip.toUpper()) {
                set_lost(
                    QStringLiteral("the DUT is a %1, not a %2 as the plan says").arg(rec_.chip, plan_->chip));
                throw StationError(lost());
            }
            return;
        }
        static const QRegularExpression chip_re(QStringLiteral("chip=([A-Za-z0-9]+)")),
            fw_re(QStringLiteral("fw=([^,\\s]+)"));
        rec_.chip = chip_re.match(line).captured(1).toUpper();
        rec_.firmware = fw_re.match(line).captured(1);
        if (!chosen_) {
            // The first time: a plan for a mixed line takes its reading for this chip.
            if (const Plan *p = whole_plan_.for_chip(rec_.chip)) {
                plan_ = p;
                chosen_ = true;
                return;
            }
            set_lost(
                whole_plan_.per_chip.empty()
                    ? QStringLiteral("the DUT is a %1, not a %2 as the plan says").arg(rec_.chip, plan_->chip)
                    : QStringLiteral("the DUT is a %1, which the plan does not name (%2)")
                          .arg(rec_.chip, whole_plan_.chips().join(QStringLiteral(", "))));
            throw StationError(lost());
        }
        if (rec_.chip != plan_->chip.toUpper()) {
            set_lost(
                QStringLiteral("the DUT is a %1, not a %2 as the plan says").arg(rec_.chip, plan_->chip));
            throw StationError(lost());
        }
    }

    static bool is_identity(const QString &line)
    {
        static const QRegularExpression shape(QStringLiteral("^tav_fw_info:chip=[A-Za-z0-9]+,fw=\\S+$"));
        return shape.match(line.trimmed()).hasMatch();
    }

    void close_link()
    {
        if (!open_) return;
        // Lines the DUT prints right after its last answer still belong to the run.
        if (lost().isEmpty()) wait(50, false);
        job_->close();
        open_ = false;
    }

    ::wifi &w()
    {
        open_link();
        return job_->wifi();
    }

    // One command whose answer the step needs; no answer fails the step.
    QString ask(const QString &line, int timeout_ms = 0)
    {
        open_link();
        const auto answer = job_->chn().runcmd(line, QStringLiteral("com_thread"),
                                               timeout_ms > 0 ? timeout_ms : plan_->timeout_ms);
        if (!lost().isEmpty()) throw StationError(lost());
        if (!out_of_step_.isEmpty()) throw StationError(out_of_step_);
        // A DUT that stops answering cannot be tested further.
        if (!answer || *answer == QLatin1String("Timeout"))
            throw StationError(QStringLiteral("no answer to \"%1\"").arg(chn::masked_echo(line)));
        return *answer;
    }

    void measure(results::StepRecord &sr, const QString &name, double value, const QString &text,
                 int channel = 0)
    {
        const Step &step = plan_->steps.at(sr.index);
        results::Measurement m;
        m.name = name;
        m.value = value;
        m.text = text;
        m.channel = channel;
        for (const MeasurementKind &k : measurements_of(step.kind()))
            if (k.name == name) m.unit = k.unit;
        for (const Limit &l : step.limits)
            if (l.name == name) {
                m.low = l.low;
                m.high = l.high;
                m.expected = l.expected;
                m.passed = within(l, value, text);
            }
        sr.measurements.push_back(m);
    }

    // The step's own run, chosen by its type.
    void run_step(const Step &step, results::StepRecord &sr)
    {
        std::visit([&](const auto &body) { run(step, body, sr); }, step.body);
    }

    void run(const Step &, const FlashStep &body, results::StepRecord &sr)
    {
        // What went into the DUT, for the record: each image's file name and SHA-256, taken from
        // the bytes before they are loaded.
        for (const FileAt &f : body.files) {
            const QByteArray bytes =
                safe_file::read_bounded(f.path, safe_file::kMaxFirmwareBytes, QStringLiteral("the image"));
            const QString what = f.address == cert::kDefaultPhyInitAddr ? QStringLiteral("phy image")
                                                                        : QStringLiteral("firmware");
            measure(sr, what, std::nan(""), QFileInfo(f.path).fileName());
            measure(sr, what + QStringLiteral(" sha256"), std::nan(""),
                    QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
        }
        download(body.files, true);
    }

    void run(const Step &, const RamStep &body, results::StepRecord &) { download({body.file}, false); }

    void run(const Step &, const ReadMacStep &, results::StepRecord &sr)
    {
        // The command library's read_mac takes everything after the first colon of the
        // whole answer; the address itself is looked for here, so that a line the DUT
        // printed just before it cannot spoil it.
        const QString answer = ask(QStringLiteral("tav_origin_mac"));
        static const QRegularExpression re(
            QStringLiteral("(?<![0-9A-Za-z])([0-9A-Fa-f]{2}:){5}[0-9A-Fa-f]{2}(?![0-9A-Za-z])"));
        const QRegularExpressionMatch found = re.match(answer);
        // An answer of another shape is not this command's: the station could not read the MAC.
        if (!found.hasMatch())
            throw StationError(QStringLiteral("the answer to \"tav_origin_mac\" holds no MAC address: %1")
                                   .arg(chn::quoted(answer)));
        const QString mac = found.captured(0).toLower();
        rec_.mac = mac;
        measure(sr, QStringLiteral("mac"), std::nan(""), mac);
    }

    void run(const Step &, const PushLimitsStep &step, results::StepRecord &sr)
    {
        userlog &log = log_;
        const auto img = cert::read_phy_init_bin(w(), plan_->chip, step.image_address, s_.certification_names,
                                                 log, transcript_sink_.get());
        if (!lost().isEmpty()) throw StationError(lost());
        if (!img)
            throw StepFailure(
                QStringLiteral("no PHY init data image at 0x%1").arg(step.image_address, 0, 16));
        const QByteArray block = cert::block_for(*img, step.code, log);
        // The push is a few hundred short commands: a stop request ends it between two of them.
        // A port gone away is no stop: the push fails on it as before, no switch-off is tried.
        int sent = 0;
        try {
            sent = cert::push_block_or_switch_off(w(), plan_->chip, block, step.image_address,
                                                  [this] { return !abort_requested() || !lost().isEmpty(); });
        } catch (const cert::push_stopped &e) {
            if (!e.off_failure.isEmpty())
                add_transcript(
                    QStringLiteral("limits not switched off after the stop: %1").arg(e.off_failure));
            throw Aborted();
        }
        if (abort_requested()) throw Aborted();
        measure(sr, QStringLiteral("parameters"), sent, QString::number(sent));
        // The country whose limits the DUT now holds, by name and certification code.
        measure(sr, QStringLiteral("country"), step.code,
                s_.certification_names.value(step.code, QStringLiteral("code %1").arg(step.code)));
    }

    void run(const Step &, const SendStep &step, results::StepRecord &sr)
    {
        int i = 0;
        for (const SendLine &l : step.lines) {
            ++i;
            const QString answer = ask(l.line, step.timeout_ms);
            if (!l.expect.isEmpty()) {
                results::Measurement m;
                m.name = QStringLiteral("answer %1").arg(i);
                m.text = answer.trimmed();
                m.value = std::nan("");
                m.expected = l.expect;
                m.passed = QRegularExpression(l.expect).match(m.text).hasMatch();
                sr.measurements.push_back(m);
                if (!m.passed && sr.reason.isEmpty())
                    sr.reason = QStringLiteral("the answer to \"%1\" was \"%2\", not matching %3")
                                    .arg(chn::masked_echo(l.line), m.text, l.expect);
            }
            if (abort_requested()) throw Aborted();
        }
    }

    void run(const Step &step, const WifiStep &body, results::StepRecord &)
    {
        wifi_test(step, wifi_test_of(*plan_, body), body.duration_ms, body.channel, nullptr);
    }

    void run(const Step &step, const RxStep &body, results::StepRecord &sr)
    {
        wifi_test(step, wifi_test_of(*plan_, body), body.dwell_ms, body.channel, &sr);
    }

    void run(const Step &step, const SweepRxStep &body, results::StepRecord &sr)
    {
        for (const QString &c : body.channels)
            wifi_test(step, wifi_test_of(*plan_, body.wifi, QStringLiteral("RX packet"), c), body.dwell_ms, c,
                      &sr);
    }

    void run(const Step &, const BtStep &body, results::StepRecord &) { bt_test(body); }

    void run(const Step &, const ZigbeeStep &body, results::StepRecord &) { zigbee_test(body); }

    void run(const Step &, const SleepStep &body, results::StepRecord &) { wait(body.ms); }

    void download(const QVector<FileAt> &files, bool to_flash)
    {
        close_link();  // the loader owns the port while it runs
        tav_param args;
        args.chip_type = plan_->chip;
        args.port = s_.port;
        args.port_baud = plan_->download_baud;
        if (to_flash) {
            args.tav_download_mode = kFlashLoad;
            for (const FileAt &f : files) args.add_file(f.address, f.path);
        } else {
            args.tav_download_mode = kRamLoad;
            args.filename_ram = files.value(0).path;
        }
        download_owner owner;
        owner.sink = transcript_sink_.get();
        // The loader looks at its cancel flag between blocks; a stop request is passed on.
        std::atomic_bool done{false};
        std::thread watch([&] {
            while (!done) {
                if (abort_requested()) owner.cancel->requested = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        download_result r;
        try {
            r = download_bin(owner, args, log_);
        } catch (...) {
            done = true;
            watch.join();
            throw;
        }
        done = true;
        watch.join();
        if (r.cancelled || abort_requested()) throw Aborted();
        // The boot ROM says what the chip is before anything is written; the loader refuses
        // another chip than the plan's.
        if (!r.chip.isEmpty()) rec_.chip = r.chip.toUpper();
        if (!r.ok) {
            // A port lost under the loader, or a DUT of another chip, takes the DUT's remaining
            // steps with it.
            if (r.reason.startsWith(QLatin1String("Serial port lost")))
                set_lost(r.reason);
            else if (!r.chip.isEmpty() && r.chip.toUpper() != plan_->chip.toUpper())
                set_lost(
                    QStringLiteral("the DUT is a %1, not a %2 as the plan says").arg(rec_.chip, plan_->chip));
            throw StationError(r.reason.isEmpty() ? QStringLiteral("the download failed") : r.reason);
        }
        add_transcript(QStringLiteral("%1 bytes loaded in %2 s").arg(r.bytes).arg(r.seconds, 0, 'f', 2));
        if (to_flash) {
            const chip_reset::Outcome o = chip_reset::restart_into_firmware(s_.port);
            add_transcript(o.line);
            if (!o.restarted()) throw StationError(o.line);
        }
        // The started firmware prints its boot text before it listens.
        settle_ms_ = 300;
    }

    // Starts the test, dwells (reading the RX statistics when `sr` is given) and stops it; the
    // test is stopped whatever happens in between.
    void wifi_test(const Step &step, const test_seq::wifi_test &t, int duration_ms, const QString &channel,
                   results::StepRecord *sr)
    {
        const test_seq::he_settings he;
        ::wifi &wf = w();
        bool started = false;
        try {
            test_seq::run_wifi_start(wf, t, he, pause());
            started = true;
            if (!lost().isEmpty()) throw StationError(lost());
            if (sr && !plan_->rx_statistics.reset.isEmpty()) ask(plan_->rx_statistics.reset);
            wait(duration_ms);
            if (sr) {
                const QString answer = ask(plan_->rx_statistics.command);
                QMap<QString, double> v;
                try {
                    v = parse_rx_statistics(answer, plan_->rx_statistics);
                } catch (const std::runtime_error &) {
                    // Not an answer to the statistics command: nothing was measured.
                    throw StationError(
                        QStringLiteral("channel %1: the answer to \"%2\" holds no RX statistics: %3")
                            .arg(channel, plan_->rx_statistics.command, chn::quoted(answer)));
                }
                const int ch = channel.toInt();
                for (const MeasurementKind &m : measurements_of(step.kind())) {
                    if (!v.contains(m.name)) continue;
                    const double x = v.value(m.name);
                    measure(*sr, m.name, x,
                            m.name == QLatin1String("per") ? QString::number(x, 'f', 2) : QString::number(x),
                            ch);
                }
                for (const Limit &l : step.limits)
                    if (!v.contains(l.name))
                        throw StationError(QStringLiteral("channel %1: no %2 in the RX statistics %3")
                                               .arg(channel, l.name, chn::quoted(answer)));
            }
        } catch (...) {
            // Whatever runs is stopped (as far as the DUT still listens).
            if (started || lost().isEmpty()) stop_wifi(wf, t, he);
            throw;
        }
        if (!test_seq::run_wifi_stop(wf, t, true, he, pause(), &log_))
            throw StationError(QStringLiteral("channel %1: the test did not stop").arg(channel));
        if (abort_requested()) throw Aborted();
    }

    void stop_wifi(::wifi &wf, const test_seq::wifi_test &t, const test_seq::he_settings &he)
    {
        if (!lost().isEmpty()) return;
        try {
            test_seq::run_wifi_stop(wf, t, true, he, pause(), &log_);
        } catch (const std::exception &) {
        }
    }

    void bt_test(const BtStep &step)
    {
        const test_seq::bt_test t = bt_test_of(*plan_, step);
        test_seq::bt_run_state state;
        ::wifi &wf = w();
        if (!test_seq::run_bt_start(wf, t, state, &log_))
            throw StationError(QStringLiteral("the Bluetooth test did not start"));
        try {
            wait(step.duration_ms);
        } catch (...) {
            if (lost().isEmpty()) test_seq::run_bt_stop(wf, t, state, &log_);
            throw;
        }
        test_seq::run_bt_stop(wf, t, state, &log_);
    }

    void zigbee_test(const ZigbeeStep &step)
    {
        const test_seq::zigbee_test t = zigbee_test_of(step);
        open_link();
        test_seq::send_line(job_->chn(), test_seq::build_zigbee_start(t));
        try {
            wait(step.duration_ms);
        } catch (...) {
            if (lost().isEmpty()) test_seq::send_line(job_->chn(), test_seq::build_zigbee_stop(t.test_mode));
            throw;
        }
        test_seq::send_line(job_->chn(), test_seq::build_zigbee_stop(t.test_mode));
    }

    // The plan run: for a plan naming several chips, the reading for the DUT's chip once the DUT
    // has said what it is (the first chip's before).
    const Plan *plan_;
    const Plan &whole_plan_;
    bool chosen_ = false;  // the DUT has said what it is, and plan_ is the plan for it
    const RunSettings &s_;
    results::DutRecord rec_;
    static int next_run_number()
    {
        static std::atomic<int> n{0};
        return ++n;
    }

    userlog log_;
    std::unique_ptr<report::FunctionSink> transcript_sink_;
    std::unique_ptr<DutSession> session_;
    DutJob *job_ = nullptr;  // the run's job, while it runs
    bool open_ = false;
    mutable std::mutex lost_lock_;  // lost() is set by the link thread when the port goes away
    QString lost_;
    int settle_ms_ = 50;
    // Set when the channel could not resynchronise during the current step (its commands after
    // that were not sent); the step is then an error with this reason.
    QString out_of_step_;
    std::mutex transcript_lock_;
    QString transcript_;
};

}  // namespace

results::DutRecord run_plan(const Plan &plan, const RunSettings &settings)
{
    Run run(plan, settings);
    return run.go();
}

}  // namespace test_plan
