// Feeds arbitrary bytes to the HTTP call's answer parsers: the head, the body
// framing, the chunked decoder (whole and in pieces), Digest challenges and
// the authorization built from them, and redirect resolution.
#include "http_parse.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kavro::http;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    // parsed.size counts the head bytes taken, so it cannot exceed the input, and the body is
    // taken from that offset below.
    const TParsedHead parsed = parseAnswerHead(bytes, 4096);
    if (parsed.size > bytes.size())
        std::abort();
    // Framing, media type, Digest and redirect checks run only once the head is complete.
    if (parsed.state == TParsedHead::State::Complete) {
        const TAnswerHead &head = parsed.head;
        const TBodyPlan plan = bodyPlan(head, QStringLiteral("GET"));
        if (plan.length < 0)
            std::abort();
        mediaType(head.value(QStringLiteral("Content-Type")));
        decodeText(bytes.mid(parsed.size), head.value(QStringLiteral("Content-Type")));
        if (const auto c = chooseDigestChallenge(head)) {
            // Fixed credentials and cnonce keep the built authorization repeatable; it goes out as
            // one header line, so it must hold no CR or LF.
            TDigestInput in;
            in.username = QStringLiteral("user");
            in.password = QStringLiteral("secret");
            in.method = QStringLiteral("GET");
            in.uri = QStringLiteral("/x");
            in.cnonce = QStringLiteral("0A1B2C3D");
            const QString line = digestAuthorization(*c, in);
            if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')))
                std::abort();
        }
        const QString location = head.value(QStringLiteral("Location"));
        // A Location resolved against this fixed base must give an address that parseUrl accepts.
        if (const auto to = resolveRedirect(QStringLiteral("http://cam:8080/a/b?c"), location)) {
            if (!parseUrl(*to).valid)
                std::abort();
        }
    }

    // The chunked decoder, all at once and three bytes at a time.
    const qint64 limit = 1 << 20;
    const auto whole = decodeChunked(bytes, limit);
    // Decoding only strips chunk framing, so the body is never longer than the input.
    if (whole && whole->size() > bytes.size())
        std::abort();
    // Three-byte pieces must reach Done exactly when the one-pass decode succeeds and give the
    // same body, which checks that state carries across piece borders.
    TChunkedDecoder pieces(limit);
    for (qsizetype i = 0; i < bytes.size(); i += 3)
        pieces.feed(bytes.mid(i, 3));
    if ((pieces.state() == TChunkedDecoder::State::Done) != whole.has_value())
        std::abort();
    if (whole && pieces.body() != *whole)
        std::abort();

    const QString text = QString::fromUtf8(bytes);
    // Challenges are also read from the raw text outside any head, and their algorithm and qop are
    // queried.
    for (const TDigestChallenge &c : parseDigestChallenges(text)) {
        digestAlgorithm(c);
        digestQop(c);
    }
    const TUrlParts url = parseUrl(text);
    // A URL marked valid must have a host and a path starting with a slash.
    if (url.valid && (url.host.isEmpty() || !url.path.startsWith(QLatin1Char('/'))))
        std::abort();
    return 0;
}
