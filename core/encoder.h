#pragma once
// A small keyed text encoder for the asset export: each GBK byte is combined
// with a running 16-bit state and written as two capital letters. It is an
// obfuscation that the export's reader undoes with the same three constants,
// not a protection: the constants are public in this source.

#include "corekit_export.h"

#include <QString>

namespace core {

// The encoder's fixed constants: the start key of EncodeStr, and the
// multiplier and addend of the running state.
inline constexpr quint16 kEncoderKey = 0x2F17;
inline constexpr quint16 kEncoderMultiplier = 0x6D2B;
inline constexpr quint16 kEncoderAddend = 0x3A91;

COREKIT_EXPORT QString Encrypt(const QString &text, quint16 key);
COREKIT_EXPORT QString EncodeStr(const QString &text);

} // namespace core
