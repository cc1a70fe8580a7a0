/*
 * Looks the slot up by name once, at connect time, and then calls it through its meta-method on
 * each index change.
 */
#include "resource/widgets/combo_text.h"

#include <QComboBox>
#include <QMetaMethod>
#include <QtGlobal>

namespace combo_text {

QMetaObject::Connection connect_index_text(QComboBox *combo, QObject *receiver, const char *slot)
{
    // "slot_chip_type_select" becomes "slot_chip_type_select(QString)", the normalized form that
    // also matches a const QString & parameter.
    const QByteArray signature = QByteArray(slot) + "(QString)";
    const int index = receiver->metaObject()->indexOfMethod(signature.constData());
    if (index < 0) {
        qWarning("combo_text: %s has no slot %s", receiver->metaObject()->className(), signature.constData());
        return {};
    }
    const QMetaMethod method = receiver->metaObject()->method(index);
    return QObject::connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), receiver,
                            [combo, receiver, method](int current) {
                                // A direct call: the slot has finished before the index change
                                // returns.
                                method.invoke(receiver, Qt::DirectConnection,
                                              Q_ARG(QString, combo->itemText(current)));
                            });
}

}  // namespace combo_text
