#pragma once
// The saved-password cipher: DES in 8-bit cipher feedback mode under the first 8 bytes of
// the SHA-1 digest of the key text, the register starting from the DES encryption of eight
// zero bytes; the cipher text travels as Base64 without line breaks.

#include <QByteArray>

// Encrypt: Base64 of the cipher bytes of Text. Decrypt: Text is Base64, the answer the
// plain bytes. Any failure (bad Base64, unusable key) answers an empty text; nothing throws.
// The bytes are taken as they are: callers convert passwords to the 8-bit code page first.
QByteArray DesStr(const QByteArray &Text, const QByteArray &Key, bool Encrypt);
