#include "encoder.h"

#include "textutils.h"

namespace core {

QString Encrypt(const QString &text, quint16 key)
{
    const QByteArray bytes = toGbk(text);
    QString out;
    out.reserve(bytes.size() * 2);
    quint16 k = key;
    for (const char ch : bytes) {
        const quint8 b = static_cast<quint8>(ch);
        const quint8 c = static_cast<quint8>(b ^ (k >> 8));
        k = static_cast<quint16>((static_cast<quint16>(c + k)) * kEncoderMultiplier + kEncoderAddend);
        out += QLatin1Char(char('A' + c / 26));
        out += QLatin1Char(char('A' + c % 26));
    }
    return out;
}

QString EncodeStr(const QString &text)
{
    return Encrypt(text, kEncoderKey);
}

} // namespace core
