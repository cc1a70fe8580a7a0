// report: how the GUI-free core tells its caller what happened, instead of printing.
//
// Every core unit that has something to say (the command channel echoing a command, the
// download engine's progress, a generator's notes, the certification push's figures) hands a
// Record to the Sink its caller passed in. The windows' sink prints the product's lines into the
// visible log pane; tavrf's sink prints what a terminal user needs; tests collect the records.
// What an operation finally achieved is returned as a Result, never inferred from the text.
#pragma once

#include <QString>

#include <functional>

namespace report {

enum class Kind {
    Sent,      // a command line that went to the DUT (pass phrases already masked)
    Received,  // a line the DUT printed
    Note,      // an ordinary line for the transcript
    Warning,   // something went wrong but the operation goes on
    Error,     // the operation failed; the text says why
    Progress,  // how far an operation has got: `percent` 0..100, `text` names the step
};

struct Record {
    Kind kind = Kind::Note;
    QString text;
    int percent = -1;  // Progress only
};

// The product's line for a record, as the windows print it: "Send -> cmd", "Receive <- line",
// the text itself for the rest.
QString display_line(const Record &r);

// Receives records. record() may be called from any thread (download and push workers report
// from their own); an implementation that is not thread-safe by nature takes a lock.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void record(const Record &r) = 0;

    void sent(const QString &line) { record({Kind::Sent, line, -1}); }
    void received(const QString &line) { record({Kind::Received, line, -1}); }
    void note(const QString &text) { record({Kind::Note, text, -1}); }
    void warning(const QString &text) { record({Kind::Warning, text, -1}); }
    void error(const QString &text) { record({Kind::Error, text, -1}); }
    void progress(int percent, const QString &what = QString()) { record({Kind::Progress, what, percent}); }
};

// Drops everything: for callers that want only the returned result.
Sink &null_sink();

// Hands every record to a function (the function decides about threads).
class FunctionSink : public Sink {
public:
    explicit FunctionSink(std::function<void(const Record &)> fn) : fn_(std::move(fn)) {}
    void record(const Record &r) override
    {
        if (fn_) fn_(r);
    }

private:
    std::function<void(const Record &)> fn_;
};

// What an operation achieved: ok, or the reason it did not, in words a user can act on.
struct Result {
    bool ok = false;
    QString reason;

    static Result success() { return {true, QString()}; }
    static Result failure(const QString &why) { return {false, why}; }
    explicit operator bool() const { return ok; }
};

}  // namespace report
