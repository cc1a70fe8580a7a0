// What every console part has beside the session and the form.
#include "console/console_part.h"

#include <QComboBox>

#include <iostream>

bool ConsolePart::refill_if_different(QComboBox *box, const QStringList &items)
{
    QStringList current;
    for (int i = 0; i < box->count(); ++i) current << box->itemText(i);
    if (current == items) return false;
    box->clear();
    box->addItems(items);
    return true;
}

void ConsolePart::print_line(const QString &text) { std::cout << text.toStdString() << std::endl; }
