// The few things Qt 5.15 and Qt 6 spell differently and that have no spelling common to both.
// This is the one place that tests QT_VERSION, so that the rest of the tree reads the same on
// both majors.
#pragma once

#include <QString>
#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QByteArrayView>
#include <QStringDecoder>
#else
#include <QTextCodec>
#include <memory>
#endif

namespace qt_compat {

// Decodes UTF-8 that arrives in pieces: a multi-byte character split between two calls comes
// out whole with the second one, an initial byte order mark is dropped and an invalid byte
// becomes U+FFFD.
class Utf8Decoder {
public:
    QString decode(const char *data, qsizetype size)
    {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        return decoder_.decode(QByteArrayView(data, size));
#else
        return decoder_->toUnicode(data, static_cast<int>(size));
#endif
    }

private:
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    QStringDecoder decoder_{QStringDecoder::Utf8};
#else
    std::unique_ptr<QTextDecoder> decoder_{QTextCodec::codecForName("UTF-8")->makeDecoder()};
#endif
};

}  // namespace qt_compat
