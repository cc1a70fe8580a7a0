// Shared by the power limit window tests: the window with its file dialogs and document viewer
// answered by the test, the shipped sample workbooks, and small file helpers.
#pragma once

#include "power_limit/ui/PowerLimitTool.h"
#include "resource/widgets/myQTableWidget.h"
#include "wifi_auto_test/baselib/xls/workbook.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

// Dialogs return the queued answers (empty = cancelled) and are recorded as "title|dir|filter";
// documents are recorded instead of opened; the unsaved-edits question takes the queued answer
// (Cancel when none is queued) and is counted.
class ToolUnderTest : public PowerLimitTool {
public:
    QStringList answers;
    QStringList dialogs;
    QStringList opened;
    QList<UnsavedAnswer> unsaved_answers;
    int unsaved_questions = 0;

protected:
    UnsavedAnswer ask_unsaved_edits() override
    {
        ++unsaved_questions;
        return unsaved_answers.isEmpty() ? UnsavedAnswer::Cancel : unsaved_answers.takeFirst();
    }
    QString choose_file(const QString &title, const QString &dir, const QString &filter) override
    {
        dialogs << title + QLatin1Char('|') + dir + QLatin1Char('|') + filter;
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
    bool open_document(const QString &path) override
    {
        opened << path;
        return true;
    }
};

// The shipped tool root laid beside the executables.
inline QString sampleRoot()
{
    return qEnvironmentVariable("TAV_BIN_DIR", QStringLiteral(".")) + QStringLiteral("/Power_limit_table");
}

inline QString sampleWorkbook(const QString &chip)
{
    return sampleRoot() + QStringLiteral("/TX_Power_setting/TX_Power_setting_%1.xls").arg(chip);
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// A writable copy of the chip's sample workbook in `dir`, under its shipped name.
inline QString copySample(const QTemporaryDir &dir, const QString &chip)
{
    const QString path = dir.filePath(QFileInfo(sampleWorkbook(chip)).fileName());
    QFile::remove(path);
    if (!QFile::copy(sampleWorkbook(chip), path)) return QString();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

// "select open+ save- generate- region-": which controls are enabled.
inline QString buttonState(const PowerLimitTool &w)
{
    auto s = [](const char *name, bool on) { return QLatin1String(name) + QLatin1String(on ? "+" : "-"); };
    return QStringList{
        QStringLiteral("select") + (w.pbSelectTable->isEnabled() ? QString() : QStringLiteral("-")),
        s("open", w.pbOpenTable->isEnabled()), s("save", w.pbSaveTable->isEnabled()),
        s("generate", w.pbGenerateBin->isEnabled()), s("region", w.cbCountrySelect->isEnabled())}
        .join(QLatin1Char(' '));
}

inline QStringList tabTitles(const PowerLimitTool &w)
{
    QStringList t;
    for (int i = 0; i < w.twTableSheet->count(); ++i) t << w.twTableSheet->tabText(i);
    return t;
}

// Chooses the chip, selects `path` and opens it, as a user would.
inline bool openWorkbook(ToolUnderTest &w, const QString &path, const QString &chip)
{
    if (path.isEmpty()) return false;
    w.cbChipType->setCurrentText(chip);
    w.answers << path;
    QTest::mouseClick(w.pbSelectTable, Qt::LeftButton);
    if (!w.pbOpenTable->isEnabled()) return false;
    QTest::mouseClick(w.pbOpenTable, Qt::LeftButton);
    return w.twTableSheet->count() > 1;
}

inline bool openSample(ToolUnderTest &w, const QTemporaryDir &dir, const QString &chip)
{
    return openWorkbook(w, copySample(dir, chip), chip);
}

// Format record of every cell of every sheet, by (sheet name, row, column).
using FormatMap = QMap<QString, int>;
inline FormatMap formatsOf(const QString &path)
{
    FormatMap m;
    try {
        const xls::Workbook book = xls::Workbook::fromFile(path);
        for (int s = 0; s < book.sheetCount(); ++s) {
            const xls::Sheet &sh = book.sheet(s);
            for (int r = 0; r < sh.usedRows; ++r)
                for (int c = 0; c < sh.usedCols; ++c)
                    m.insert(QStringLiteral("%1!%2,%3").arg(sh.name).arg(r).arg(c), book.xfAt(s, r, c));
        }
    } catch (const std::exception &) {
        m.clear();
    }
    return m;
}
