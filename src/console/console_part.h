// ConsolePart: what a feature part of the console is given, and all it is given: the session it
// shares with the other parts (the DUT session, catalogue, logger) and the window's form, whose
// widgets it drives. A part never reaches another part; the window (Manual_Total_Part) holds the
// parts and passes the form's slots on to them.
#pragma once

#include "console/console_session.h"
#include "console/forms/Ui_TavRFtestTool.h"

#include <QObject>
#include <QString>
#include <QStringList>

class userlog;
class QComboBox;
class QWidget;

class ConsolePart : public QObject {
    Q_OBJECT
public:
    ConsolePart(ConsoleSession &session, Ui_TavRFtestTool &ui, QObject *parent = nullptr)
        : QObject(parent), session(session), ui(ui)
    {}

    // The start-up state of a later test page, right after the form has filled it.
    virtual void prepare_test_page(QWidget *page) { Q_UNUSED(page) }

    // Refills a selector when its items differ from `items`; true when it was refilled.
    static bool refill_if_different(QComboBox *box, const QStringList &items);

protected:
    ConsoleSession &session;
    Ui_TavRFtestTool &ui;

    userlog *log() const { return session.log(); }
    void log_debug(const QString &msg) const { session.say("debug", msg); }
    void log_warn(const QString &msg) const { session.say("warn", msg); }
    void log_error(const QString &msg) const { session.say("error", msg); }
    // Prints one line on the standard output (which the window's output routing carries into the
    // log pane).
    static void print_line(const QString &text);
};
