/*
 * Builds and parses the text protocol spoken with the device and the relay. Requests are framed as
 * a POST header followed by body lines; reply status, Server and header lines are read one at a
 * time. The persistent-session stream is cut into events by TPersistentStreamSplitter: readiness
 * words, status blocks starting with '#', and answers, each block ending with the end-result
 * marker. Parsing keeps a read position into a growing buffer. buildRelayBlock packs the relay
 * hash and ids into a fixed binary block, and validationCode folds a certificate fingerprint into
 * a short number.
 */
#include "device_protocol.h"

#include "text_util.h"

#include <array>

namespace kavro::proto {

namespace {
const QByteArray kSection("\xC2\xA7");
const QByteArray kEndResult("\xC2\xA7"
                            "ENDRESULT"
                            "\xC2\xA7");
const QByteArray kNextCommand("NEXTCOMMAND");

QStringList bodyLines(const TRequestFrame &f)
{
    QString version = QStringLiteral("version=") + QString::number(f.version);
    // Subversion 0 or below adds no suffix: version 2 with subversion -1 gives "version=2", and
    // with subversion 3 gives "version=2-3".
    if (f.subversion >= 1)
        version += QLatin1Char('-') + QString::number(f.subversion);
    QStringList lines{QStringLiteral("username=") + oneLine(f.username),
                      QStringLiteral("password=") + oneLine(f.password),
                      QStringLiteral("sk=") + oneLine(f.sharedKey), version};
    // Without options the body still ends with one empty line.
    if (f.options)
        lines += *f.options;
    else
        lines += QString();
    return lines;
}
} // namespace

QString oneLine(const QString &text)
{
    QString s = text;
    // CR and LF are removed, so a value cannot end its line early or add lines to the frame.
    s.remove(QLatin1Char('\r'));
    s.remove(QLatin1Char('\n'));
    return s;
}

int requestContentLength(const TRequestFrame &frame)
{
    int n = 0;
    // Each body line counts its length plus 2 for CRLF. "version=2" alone adds 11.
    for (const QString &line : bodyLines(frame))
        n += int(line.size()) + 2;
    return n;
}

QByteArray frameRequest(const TRequestFrame &frame)
{
    const QString token = oneLine(frame.appToken);
    // An empty app token is sent as "GETNEW".
    QString text = QStringLiteral("POST ") + oneLine(frame.command) + QStringLiteral("\r\n") +
                   QStringLiteral("Content-Length: ") +
                   QString::number(requestContentLength(frame)) + QStringLiteral("\r\n") +
                   QStringLiteral("AppToken: ") +
                   (token.isEmpty() ? QStringLiteral("GETNEW") : token) + QStringLiteral("\r\n") +
                   QStringLiteral("User-Agent: KAvro/1.0\r\n\r\n");
    for (const QString &line : bodyLines(frame))
        text += line + QStringLiteral("\r\n");
    return text.toUtf8();
}

int statusCodeOfLine(const QString &line)
{
    QString s = line;
    // The search starts at index 1, so text in front of "HTTP" is cut off. The code is then read
    // from characters 9–11: "HTTP/1.1 200 OK" gives 200, and unparsable text gives 0.
    const qsizetype http = s.indexOf(QLatin1String("HTTP"), 1);
    if (http > 0)
        s = s.mid(http);
    return strToIntDef(s.mid(9, 3), 0);
}

bool isAcceptedServerLine(const QString &line)
{
    return line == QLatin1String("Server: KAvro Server/1.0") ||
           line == QLatin1String("Server: kavro/1.0");
}

void applyHeaderLine(const QString &line, THeaderFields &fields)
{
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return;
    // Header names are trimmed and lower-cased, so they match regardless of case. Lines without a
    // colon are ignored.
    const QString name = line.left(colon).trimmed().toLower();
    const QString value = line.mid(colon + 1).trimmed();
    if (name == QLatin1String("apptoken")) {
        fields.hasAppToken = true;
        fields.appToken = value;
    } else if (name == QLatin1String("content-type")) {
        fields.contentType = value;
    } else if (name == QLatin1String("content-length")) {
        // A negative or unparsable length becomes 0.
        fields.contentLength = std::max<qint64>(0, strToInt64Def(value, 0));
    }
}

std::optional<qint32> parsePersistentSetupLine(const QString &line)
{
    if (!line.startsWith(QLatin1String("Persistant OK")))
        return std::nullopt;
    // "Persistant OK" is 13 characters. Nothing after it, or text that does not parse, gives the
    // default version; "Persistant OK 42" gives 42.
    if (line.size() <= 13)
        return kDefaultFirmwareVersion;
    return strToIntDef(line.mid(13).trimmed(), kDefaultFirmwareVersion);
}

void TPersistentStreamSplitter::feed(const QByteArray &bytes)
{
    // When everything is consumed the buffer is cleared. When over 64 KiB and over half of it is
    // consumed, that prefix is dropped. m_scanned counts from m_pos, so it stays valid either way.
    if (m_pos > 0 && m_pos == m_buffer.size()) {
        m_buffer.clear();
        m_pos = 0;
    } else if (m_pos > 64 * 1024 && m_pos > m_buffer.size() / 2) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    m_buffer += bytes;
}

std::optional<TStreamEvent> TPersistentStreamSplitter::next(bool answerExpected)
{
    static const QByteArray nextWithSection = kSection + kNextCommand;
    for (;;) {
        // Line ends between blocks carry nothing.
        while (m_pos < m_buffer.size() &&
               (m_buffer[m_pos] == '\r' || m_buffer[m_pos] == '\n' || m_buffer[m_pos] == ' ')) {
            ++m_pos;
            m_scanned = 0;
        }
        const QByteArray rest =
            QByteArray::fromRawData(m_buffer.constData() + m_pos, m_buffer.size() - m_pos);
        if (rest.isEmpty())
            return std::nullopt;
        for (const QByteArray &word : {kNextCommand, nextWithSection}) {
            // The readiness word, bare or after the section marker, becomes a Ready event. The
            // event records whether a status block came just before it.
            if (rest.startsWith(word)) {
                m_pos += word.size();
                m_scanned = 0;
                TStreamEvent e{TStreamEvent::Kind::Ready, {}, m_lastWasStatus};
                m_lastWasStatus = false;
                return e;
            }
        }
        // A beginning of the readiness word must wait for the rest of it.
        if (kNextCommand.startsWith(rest) || nextWithSection.startsWith(rest))
            return std::nullopt;
        // Search only what was not searched before (the marker may straddle).
        const qsizetype from = std::max<qsizetype>(0, m_scanned - (kEndResult.size() - 1));
        const qsizetype end = rest.indexOf(kEndResult, from);
        // When no answer is expected, stray text up to a newline, or up to just before a '#', is
        // skipped. This happens only if it ends before the next marker.
        if (!answerExpected && rest[0] != '#') {
            qsizetype lineEnd = rest.indexOf('\n', m_scanned);
            const qsizetype hash = rest.indexOf('#', m_scanned);
            if (hash >= 0 && (lineEnd < 0 || hash < lineEnd))
                lineEnd = hash - 1;
            if (lineEnd >= 0 && (end < 0 || lineEnd < end)) {
                m_pos += lineEnd + 1;
                m_scanned = 0;
                m_lastWasStatus = false;
                continue;
            }
        }
        // No complete block yet. What was searched is remembered, so the next call does not search
        // it again.
        if (end < 0) {
            m_scanned = rest.size();
            return std::nullopt;
        }
        const QString block = QString::fromUtf8(rest.constData(), end);
        m_pos += end + kEndResult.size();
        m_scanned = 0;
        // A block starting with '#' is a status, returned without the '#'. Blank answers, and
        // answers when none is expected, are dropped and the loop goes on.
        m_lastWasStatus = block.startsWith(QLatin1Char('#'));
        if (m_lastWasStatus)
            return TStreamEvent{TStreamEvent::Kind::Status, block.mid(1)};
        // An answer nobody waits for has no one to go to.
        if (answerExpected && !block.trimmed().isEmpty())
            return TStreamEvent{TStreamEvent::Kind::Answer, block};
    }
}

std::vector<TStreamEvent> TPersistentStreamSplitter::takeEvents()
{
    std::vector<TStreamEvent> out;
    // Events are pulled as if an answer were expected, so no answer block is dropped.
    while (auto e = next(true))
        out.push_back(std::move(*e));
    return out;
}

bool TPersistentStreamSplitter::inStatusBlock() const
{
    // It looks at the first unconsumed byte that is not CR, LF or space. The answer is false when
    // only such bytes remain.
    for (qsizetype i = m_pos; i < m_buffer.size(); ++i) {
        const char c = m_buffer[i];
        if (c != '\r' && c != '\n' && c != ' ')
            return c == '#';
    }
    return false;
}

TPersistentAnswer parsePersistentAnswer(const QString &block)
{
    TPersistentAnswer a;
    QString text = block;
    const qsizetype http = text.indexOf(QLatin1String("HTTP/1."));
    if (http >= 0) {
        // The 9 skipped characters cover "HTTP/1.x ". The code must end at a space within the next
        // 7 characters: "HTTP/1.1 200 OK" gives 200.
        text = text.mid(http + 9);
        const qsizetype space = text.indexOf(QLatin1Char(' '));
        if (space >= 0 && space < 7) {
            bool ok = false;
            const int code = text.left(space).toInt(&ok);
            if (ok) {
                a.hasStatus = true;
                a.statusCode = code;
            }
        }
    }
    // Everything before the first blank line is the head, which is searched for the playback flag.
    // If there is no blank line, there is no body.
    const qsizetype blank = text.indexOf(QLatin1String("\r\n\r\n"));
    const QString head = blank >= 0 ? text.left(blank) : text;
    a.simuPlayback = head.contains(QLatin1String("SimuStatus: Playback"));
    if (blank >= 0) {
        a.hasBody = true;
        a.body = text.mid(blank + 4);
    }
    return a;
}

QByteArray buildRelayBlock(const QString &hash, qint32 devId, qint64 cliId, const QString &target)
{
    // The hash must be exactly 64 hex characters. Any bad pair returns an empty block.
    if (hash.size() != 64 || target.size() > kRelayTargetMaxChars)
        return {};
    QByteArray block(kRelayBlockSize, '\0');
    auto putHex = [&hash, &block](int from, int offset) {
        for (int i = 0; i < 16; ++i) {
            const auto b = hexPairToByte(hash.at(from + 2 * i), hash.at(from + 2 * i + 1));
            if (!b)
                return false;
            block[offset + i] = char(*b);
        }
        return true;
    };
    // Hash characters 0–31 fill bytes 0–15 and characters 32–63 fill bytes 20–35. devId fills
    // bytes 16–19 and cliId bytes 36–43, both low byte first.
    if (!putHex(0, 0) || !putHex(32, 20))
        return {};
    for (int i = 0; i < 4; ++i)
        block[16 + i] = char((quint32(devId) >> (8 * i)) & 0xFF);
    for (int i = 0; i < 8; ++i)
        block[36 + i] = char((quint64(cliId) >> (8 * i)) & 0xFF);
    const QByteArray text = target.toLatin1();
    int at = 44;
    // From byte 44 on, each target byte is written as two hex characters, followed by the
    // character '0'.
    for (char c : text) {
        const QString hex = byteToHex(quint8(c));
        block[at++] = char(hex.at(0).unicode());
        block[at++] = char(hex.at(1).unicode());
    }
    block[at] = '0';
    return block;
}

qint32 validationCode(const QString &fingerprintHex)
{
    // The device's web interface uses the same weights and constant.
    static constexpr std::array<quint32, 5> kWeights = {7, 3, 11, 5, 13};
    static constexpr quint32 kMix = 0x5A3C96E1u;
    // Anything other than 64 valid hex characters gives -1.
    if (fingerprintHex.size() != 64)
        return -1;
    quint32 sum = 0;
    for (int i = 0; i < 32; ++i) {
        const auto b = hexPairToByte(fingerprintHex.at(2 * i), fingerprintHex.at(2 * i + 1));
        if (!b)
            return -1;
        // Byte i is weighted by entry i mod 5, so bytes 0 and 5 both use the first weight. The sum
        // wraps at 32 bits.
        sum += quint32(*b) * kWeights[size_t(i % 5)];
    }
    // The result is below 10,000,000, at most seven digits.
    return qint32((sum ^ kMix) % 10000000u);
}

} // namespace kavro::proto
