// DUT simulator: plays the RF test firmware on the far side of a serial line.
//
// The core (`DutSimulator`) turns each received command line into the bytes the firmware
// would print. It has no I/O of its own; `PtyDut` (pty_dut.h) serves it on a pseudo-terminal,
// in-process for tests or inside the `tav-dut-sim` executable.
//
// How to add commands
// -------------------
// Commands are dispatched by their first word through a handler table. A command family lives
// in a file of its own, tools/dut_sim/sim_<family>_commands.cpp (the build picks up every such
// file), and registers its handlers from one function:
//
//     #include "dut_sim/dut_simulator.h"
//     namespace {
//     struct RegState { std::map<quint32, quint32> regs; };   // the family's own state
//     }
//     void register_mem_commands(DutSimulator &sim)
//     {
//         sim.add_handler(QStringLiteral("rd"),
//                         [&sim](const QString &line, const QStringList &words, DutReply &reply) {
//             auto &st = sim.family_state<RegState>("mem");   // one per simulator instance
//             reply.line(QStringLiteral("0x%1").arg(st.regs[words.value(1).toUInt(nullptr, 0)], 0, 16));
//         });
//     }
//
// and adds ONE line to register_all_commands() in sim_registry.cpp:
//
//     register_mem_commands(sim);
//
// (register_wifi_commands and register_cert_commands are declared below already; another family
// declares its function at the top of sim_registry.cpp or uses TAV_SIM_FAMILY(mem); there.)
//
// A handler receives the full line, the words (split at blanks, empty words dropped) and a
// reply on which it adds answer lines, raw bytes and pauses. A handler that adds nothing gives
// no answer at all. Commands without a handler get the default answer ("OK").
// Handlers run on the simulator's serving thread, one command at a time; `family_state<T>()`
// gives each family a state object owned by the simulator (fresh for each simulator instance).
//
// Scripted behaviours (for link tests) are set per command word or for every command with
// set_behaviour("*", ...): answer delay, no answer, echo of the command line first, a blank
// line first, non-UTF-8 bytes inside the answer lines, fixed answer lines (multi-line answers
// ending in a terminator such as "FLASH READ END."), last line without line end.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// What the firmware prints in answer to one command: chunks of bytes, each after a pause.
class DutReply {
public:
    struct Chunk {
        int delay_ms = 0;  // pause before these bytes go out
        QByteArray bytes;
    };

    // One line ended by CR LF.
    void line(const QString &text);
    // Several lines, each ended by CR LF.
    void lines(const QStringList &texts);
    // Bytes exactly as given (no line end added).
    void raw(const QByteArray &bytes);
    // Pause before whatever is added next.
    void delay(int ms);
    // Drop everything added so far: no answer.
    void clear();

    bool empty() const { return chunks_.empty(); }
    const std::vector<Chunk> &chunks() const { return chunks_; }
    std::vector<Chunk> &chunks() { return chunks_; }

private:
    std::vector<Chunk> chunks_;
    int pending_delay_ = 0;
};

using DutHandler = std::function<void(const QString &line, const QStringList &words, DutReply &reply)>;

// Binary conversations that bypass the line handling (the simulated boot loader): a raw filter
// sees every chunk read from the line first, answers what it takes and hands the rest on.
struct DutRawOutcome {
    QByteArray for_lines;    // bytes left for the command-line handling
    DutReply reply;          // what goes out (chunk delays relative to now)
    bool drop_link = false;  // the line goes dead, as if the cable were pulled
};
using DutRawFilter = std::function<DutRawOutcome(const QByteArray &bytes, qint64 now_ns)>;

// Scripted deviations from the normal answer, for one command word or for all ("*").
struct DutBehaviour {
    int delay_ms = 0;          // pause before the answer
    bool no_answer = false;    // print nothing
    bool echo = false;         // print the command line back before the answer
    bool blank_first = false;  // print an empty line before the answer
    QByteArray garbage;        // bytes put in the middle of every answer line (e.g. "\xff\xfe")
    bool fixed = false;        // answer with `lines` instead of the handler's answer
    QStringList lines;         // the fixed answer (e.g. {"x", "y", "FLASH READ END."})
    bool no_line_end = false;  // the last answer line goes out without CR LF
};

// The version the simulated test firmware gives in its boot text and to "tav_fw_info".
inline constexpr const char kSimFirmwareVersion[] = "1.0.0";

class DutSimulator {
public:
    explicit DutSimulator(const QString &chip = QStringLiteral("TAV2A"));
    ~DutSimulator();
    DutSimulator(const DutSimulator &) = delete;
    DutSimulator &operator=(const DutSimulator &) = delete;

    QString chip() const;
    void set_chip(const QString &chip);
    // The text the test firmware prints when it starts (after the boot ROM's banner).
    QStringList boot_lines() const;
    // The chip restarts (`cause` as the boot ROM names it, e.g. "power-on", "reset line"): what
    // it prints. The boot ROM family installs the handler (it boots the firmware in flash);
    // without one the firmware's boot text. The caller sends the reply.
    DutReply restart(const QString &cause);
    void set_restart_handler(std::function<DutReply(const QString &)> handler);

    // Handler table, keyed by the command word. A later registration replaces an earlier one.
    void add_handler(const QString &word, DutHandler handler);
    bool has_handler(const QString &word) const;
    // Answer of commands without a handler (default "OK"; empty text: no answer).
    void set_default_answer(const QString &answer);

    // Scripted behaviours: per command word, or "*" for every command without its own.
    void set_behaviour(const QString &word, const DutBehaviour &b);
    void clear_behaviour(const QString &word);
    void clear_behaviours();

    // Handles one received command line (without its CR/LF): records it, dispatches it and
    // returns what the firmware prints. Thread-safe. Control lines (see below) are handled
    // when control is enabled and are not recorded.
    DutReply handle_line(const QString &line);

    // Every command line received so far, in order (thread-safe copy).
    QStringList received_lines() const;
    void clear_received();
    // Called with each recorded line (on the serving thread), e.g. to append it to a file.
    void set_line_observer(std::function<void(const QString &)> observer);

    // Raw filter (see DutRawFilter); none by default.
    void set_raw_filter(DutRawFilter filter);
    DutRawFilter raw_filter() const;

    // A reset of the chip loses what it had scheduled to send but not sent yet (answers still
    // "on the wire" of a paced transfer). The server of the simulator installs the handler that
    // drops its queued output; drop_pending_output() calls it from any thread.
    void set_output_drop_handler(std::function<void()> handler);
    void drop_pending_output();

    // Control lines starting with "@sim " set behaviours over the serial line (used by the
    // executable; off by default in-process):
    //   @sim delay WORD MS | @sim noanswer WORD | @sim echo WORD | @sim blank WORD
    //   @sim garbage WORD | @sim nolf WORD | @sim lines WORD A|B|C | @sim reset [WORD]
    //   @sim say TEXT (prints TEXT as an unsolicited line)
    //   @sim rx CHANNEL RECEIVED GOOD RSSI (the RX statistics a receive run on that channel
    //   argument reports from now on; see sim_testpane.h)
    //   @sim mac AA:BB:CC:DD:EE:FF (the station address "tav_origin_mac" answers from now on)
    //   @sim power-cycle (the chip restarts: "SIM OK", then the boot ROM's banner and the boot
    //   text of the firmware in flash)
    // WORD may be "*". Each control line is answered "SIM OK" or "SIM ERROR <reason>".
    void set_control_enabled(bool on);

    // State owned by this simulator for a command family (created on first use).
    template <typename T> T &family_state(const std::string &key)
    {
        std::lock_guard<std::mutex> g(state_lock_);
        auto &slot = family_states_[key];
        if (!slot) slot = std::shared_ptr<void>(new T(), [](void *p) { delete static_cast<T *>(p); });
        return *static_cast<T *>(slot.get());
    }

private:
    DutReply handle_control(const QStringList &words, const QString &line);
    static void apply_behaviour(const DutBehaviour &b, const QString &line, DutReply &reply);

    mutable std::mutex lock_;
    QString chip_;
    std::map<QString, DutHandler> handlers_;
    std::map<QString, DutBehaviour> behaviours_;
    QString default_answer_ = QStringLiteral("OK");
    QStringList received_;
    std::function<void(const QString &)> observer_;
    bool control_ = false;
    DutRawFilter raw_filter_;
    std::function<void()> drop_output_;
    std::function<DutReply(const QString &)> restart_;

    std::mutex state_lock_;
    std::map<std::string, std::shared_ptr<void>> family_states_;
};

// Registers every command family on `sim` (sim_registry.cpp).
void register_all_commands(DutSimulator &sim);

// Command families. Each is defined in its own sim_<family>_commands.cpp.
void register_core_commands(DutSimulator &sim);
void register_wifi_commands(DutSimulator &sim);
void register_cert_commands(DutSimulator &sim);
void register_bootloader_commands(DutSimulator &sim);

// Declares and calls a family's register function inside register_all_commands().
#define TAV_SIM_FAMILY(family)                                                                               \
    do {                                                                                                     \
        void register_##family##_commands(DutSimulator &);                                                   \
        register_##family##_commands(sim);                                                                   \
    } while (0)
