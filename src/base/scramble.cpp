/*
 * Protects settings values in two ways: a reversible byte scrambler for secret fields and a salted
 * PBKDF2 hash for the PIN. The scrambler runs a 16-bit state seeded by a per-field key. Each UTF-8
 * byte is XORed with the state's high byte and written as two upper-case hex digits, and that
 * output byte is fed back into the state, so both directions need the same key and parameters.
 * Each stored PIN hash carries its own iteration count and salt, so pinMatches can check hashes
 * made with any count.
 */
#include "scramble.h"

#include "text_util.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace kavro {

ScrambleParams scrambleParams()
{
    return {TkavroConfig::scrambleMultiplier(), TkavroConfig::scrambleAddend()};
}

QString scrambleText(const QString &text, quint16 key, ScrambleParams p)
{
    quint16 state = key;
    QString out;
    const QByteArray bytes = text.toUtf8();
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        // The state advances from the scrambled byte o, not the plain one, which lets
        // unscrambleText replay the same sequence from the hex alone.
        const quint8 o = quint8(ch) ^ quint8(state >> 8);
        out += byteToHex(o);
        state = quint16((quint32(o) + state) * p.multiplier + p.addend);
    }
    return out;
}

QString unscrambleText(const QString &hex, quint16 key, ScrambleParams p)
{
    if (hex.size() % 2 != 0)
        return {};
    quint16 state = key;
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
        const std::optional<quint8> o = hexPairToByte(hex.at(i), hex.at(i + 1));
        if (!o)
            return {};
        bytes.append(char(*o ^ quint8(state >> 8)));
        state = quint16((quint32(*o) + state) * p.multiplier + p.addend);
    }
    return QString::fromUtf8(bytes);
}

QString scrambleField(const QString &text, TkavroConfig::ScrambleField field)
{
    return scrambleText(text, TkavroConfig::scrambleKey(field), scrambleParams());
}

QString unscrambleField(const QString &hex, TkavroConfig::ScrambleField field)
{
    return unscrambleText(hex, TkavroConfig::scrambleKey(field), scrambleParams());
}

namespace {
const QString kPinPrefix = QStringLiteral("pbkdf2-sha256$");
constexpr int kPinIterations = 20000;

QByteArray derive(const QString &pin, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, pin.toUtf8(), salt,
                                              iterations, 32);
}
} // namespace

QString hashPIN(const QString &pin)
{
    if (pin.isEmpty())
        return {};
    QByteArray salt(16, Qt::Uninitialized);
    // Four 32-bit words fill exactly the 16 salt bytes.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), 4);
    return kPinPrefix + QString::number(kPinIterations) + QLatin1Char('$') +
           QString::fromLatin1(salt.toHex()) + QLatin1Char('$') +
           QString::fromLatin1(derive(pin, salt, kPinIterations).toHex());
}

bool isHashedPIN(const QString &stored)
{
    return stored.startsWith(kPinPrefix);
}

bool pinMatches(const QString &stored, const QString &typed)
{
    if (!isHashedPIN(stored))
        return stored == typed;
    const QStringList parts = stored.mid(kPinPrefix.size()).split(QLatin1Char('$'));
    if (parts.size() != 3)
        return false;
    bool ok = false;
    const int iterations = parts[0].toInt(&ok);
    // The count is read from stored text and sets how long the derivation takes, so it is bounded
    // before use.
    if (!ok || iterations < 1 || iterations > 10000000)
        return false;
    const QByteArray salt = QByteArray::fromHex(parts[1].toLatin1());
    const QByteArray want = QByteArray::fromHex(parts[2].toLatin1());
    // The derived key is always 32 bytes, so a stored hash of another length can never match, and
    // the loop below can index 32 bytes of both.
    if (salt.isEmpty() || want.size() != 32)
        return false;
    const QByteArray got = derive(typed, salt, iterations);
    // Compare every byte so the time taken does not tell how much matched.
    quint8 diff = 0;
    for (int i = 0; i < 32; ++i)
        diff |= quint8(got[i] ^ want[i]);
    return diff == 0;
}

} // namespace kavro
