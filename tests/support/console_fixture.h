// What the console suites share: a private copy of the runtime folders as the working directory
// (the console reads and writes ./config), both standard streams captured (the window's printing
// and its logger's stream output), and choosing an item the way a user does.
#pragma once

#include "support/copy_tree.h"
#include "support/test_capture.h"

#include <QComboBox>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

// Lives from initTestCase to cleanupTestCase (emplace / reset an optional): the working directory
// and the streams come back when it goes.
class ConsoleHome {
public:
    // With `own_config`, config, help and resource are copied from the program's folder into a
    // temporary folder that becomes the working directory; otherwise the working directory stays.
    explicit ConsoleHome(bool own_config = true) : start_dir_(QDir::currentPath())
    {
        if (!own_config) return;
        ok_ = dir_.isValid();
        for (const char *d : {"config", "help", "resource"})
            ok_ = ok_ && copy_tree(start_dir_ + QLatin1Char('/') + QLatin1String(d),
                                   dir_.filePath(QString::fromLatin1(d)));
        ok_ = ok_ && QDir::setCurrent(dir_.path());
    }
    ~ConsoleHome() { QDir::setCurrent(start_dir_); }
    ConsoleHome(const ConsoleHome &) = delete;
    ConsoleHome &operator=(const ConsoleHome &) = delete;

    // Whether the copy and the change of folder worked.
    bool ok() const { return ok_; }
    QString path() const { return dir_.path(); }
    QString filePath(const QString &name) const { return dir_.filePath(name); }
    QString printed() const { return streams_.out.text(); }
    QString logged() const { return streams_.err.text(); }
    void clear_streams()
    {
        streams_.out.clear();
        streams_.err.clear();
    }
    StdStreamsCapture &streams() { return streams_; }

private:
    QString start_dir_;
    QTemporaryDir dir_;
    bool ok_ = true;
    StdStreamsCapture streams_;
};

inline QStringList items(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

// Picks the item `text` of `box` (a failed QVERIFY when it has none).
inline void choose(QComboBox *box, const QString &text)
{
    const int i = box->findText(text);
    QVERIFY2(i >= 0, qPrintable(QStringLiteral("%1 has no item %2").arg(box->objectName(), text)));
    box->setCurrentIndex(i);
}
