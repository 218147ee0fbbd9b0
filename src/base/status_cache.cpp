/*
 * Keeps named string values in insertion order in a vector, with a hash from the lower-cased name
 * to its vector position for case-insensitive lookup. Every change that removes entries must call
 * reindex, because positions shift; appending adds just one hash entry. load clears the cache,
 * reads the file within size limits, runs parse, and feeds each pair through setString, so a name
 * repeated in the file keeps the last value and the first spelling. serialize and escapeValue
 * write the form that parse and unescapeValue read back.
 */
#include "status_cache.h"

#include "log.h"
#include "text_util.h"
#include "zlib_stream.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

namespace {
// Doubling the backslash keeps a literal backslash followed by n distinct from an escaped line
// break: the two characters are written as three, and unescapeValue turns them back into two.
QString escapeValue(const QString &v)
{
    QString out;
    out.reserve(v.size());
    for (QChar c : v) {
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else
            out += c;
    }
    return out;
}

QString unescapeValue(const QString &v)
{
    // With no backslash there is nothing to undo, so the string is returned as it is.
    if (!v.contains(QLatin1Char('\\')))
        return v;
    QString out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        const QChar c = v.at(i);
        // A backslash followed by any other character, or standing at the end, is kept literally.
        if (c == QLatin1Char('\\') && i + 1 < v.size()) {
            const QChar n = v.at(i + 1);
            if (n == QLatin1Char('\\') || n == QLatin1Char('n') || n == QLatin1Char('r')) {
                out += n == QLatin1Char('n')   ? QChar(QLatin1Char('\n'))
                       : n == QLatin1Char('r') ? QChar(QLatin1Char('\r'))
                                               : n;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}
bool fits(const QString &name, const QString &value)
{
    return name.size() <= TkavroStatusCache::kMaxTextLength &&
           value.size() <= TkavroStatusCache::kMaxTextLength;
}
} // namespace

TkavroStatusCache &TkavroStatusCache::instance()
{
    static TkavroStatusCache cache;
    return cache;
}

void TkavroStatusCache::clear()
{
    m_entries.clear();
    m_index.clear();
}

QList<QPair<QString, QString>> TkavroStatusCache::parse(const QByteArray &fileBytes, int *dropped)
{
    QList<QPair<QString, QString>> out;
    int bad = 0;
    QByteArrayView bytes(fileBytes);
    // A leading UTF-8 byte order mark is dropped before splitting, so it does not become part of
    // the first name.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    // Lines end at CR, LF or CR LF; each is decoded on its own, so one that
    // is not UTF-8 costs only its own entry.
    auto take = [&](QByteArrayView line) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                      QStringDecoder::Flag::ConvertInitialBom);
        const QString text = utf8.decode(line);
        if (utf8.hasError()) {
            ++bad;
            return;
        }
        const qsizetype eq = text.indexOf(QLatin1Char('='));
        // A line with no '=' becomes a name with an empty value; only the first '=' splits, so
        // values may themselves contain '='.
        const QString name = eq < 0 ? text : text.left(eq);
        const QString value = eq < 0 ? QString() : unescapeValue(text.mid(eq + 1));
        if (!fits(name, value)) {
            ++bad;
            return;
        }
        out.append({name, value});
    };
    qsizetype start = 0;
    // The loop runs up to i == size so that the last line is taken even without a trailing break;
    // empty slices, such as the one between CR and LF, are skipped, so blank lines vanish.
    for (qsizetype i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes[i] != '\n' && bytes[i] != '\r')
            continue;
        if (i > start)
            take(bytes.sliced(start, i - start));
        start = i + 1;
    }
    if (dropped)
        *dropped = bad;
    return out;
}

QByteArray TkavroStatusCache::serialize() const
{
    QString text;
    // A first name that begins with U+FEFF would lose it to the reader as a
    // byte order mark: a mark of its own goes first then.
    if (!m_entries.empty() && m_entries.front().name.startsWith(QChar(0xFEFF)))
        text += QChar(0xFEFF);
    for (const Entry &e : m_entries)
        text += e.name + QLatin1Char('=') + escapeValue(e.value) + QLatin1String("\r\n");
    return text.toUtf8();
}

bool TkavroStatusCache::load(const QString &path)
{
    clear();
    QFile f(path);
    // A missing file is not an error; the cache simply starts empty.
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes;
    // Read in slices up to the limit: a file that grows meanwhile, or is no
    // regular file, is refused all the same.
    if (f.size() <= kMaxFileSize) {
        // The loop can pass the limit by at most one slice, and the size check below then refuses
        // the result.
        while (bytes.size() <= kMaxFileSize) {
            const QByteArray slice = f.read(64 * 1024);
            if (slice.isEmpty())
                break;
            bytes += slice;
        }
    }
    if (f.size() > kMaxFileSize || bytes.size() > kMaxFileSize) {
        kavro::Log(QStringLiteral("Status cache %1 is larger than %2 bytes: not read")
                       .arg(path)
                       .arg(kMaxFileSize));
        return false;
    }
    int dropped = 0;
    for (const auto &[name, value] : parse(bytes, &dropped))
        setString(name, value);
    if (dropped > 0)
        kavro::Log(QStringLiteral("Status cache %1: entries dropped (longer than %2 characters "
                                  "or not UTF-8): %3")
                       .arg(path)
                       .arg(kMaxTextLength)
                       .arg(dropped));
    return true;
}

bool TkavroStatusCache::save(const QString &path) const
{
    QString error;
    if (!kavro::writeFileAtomically(path, serialize(), &error)) {
        kavro::Log(QStringLiteral("Could not save %1: %2").arg(path, error));
        return false;
    }
    return true;
}

bool TkavroStatusCache::contains(const QString &name) const
{
    return m_index.contains(name.toLower());
}

QString TkavroStatusCache::getString(const QString &name) const
{
    const auto it = m_index.constFind(name.toLower());
    // A missing name gives an empty string, which getInt and getFloat turn into 0.
    return it == m_index.cend() ? QString() : m_entries[size_t(*it)].value;
}

int TkavroStatusCache::getInt(const QString &name) const
{
    return kavro::strToIntDef(getString(name), 0);
}

double TkavroStatusCache::getFloat(const QString &name) const
{
    return kavro::strToFloatDef(getString(name), 0.0);
}

void TkavroStatusCache::setString(const QString &name, const QString &value)
{
    const QString key = name.toLower();
    const auto it = m_index.constFind(key);
    if (!fits(name, value)) {
        kavro::Log(QStringLiteral("Status cache: %1 not kept (%2 characters, at most %3)")
                       .arg(name.left(80))
                       .arg(std::max(name.size(), value.size()))
                       .arg(kMaxTextLength));
        // The older value is no longer the last known one either.
        if (it != m_index.cend()) {
            // Erasing shifts every later position down by one, so the whole index is rebuilt.
            m_entries.erase(m_entries.begin() + *it);
            reindex();
        }
        return;
    }
    if (it != m_index.cend()) {
        // An existing entry keeps its place and its first spelling of the name; only the value
        // changes.
        m_entries[size_t(*it)].value = value;
        return;
    }
    // The new position is the current size, taken before push_back.
    m_index.insert(key, int(m_entries.size()));
    m_entries.push_back({name, value});
}

void TkavroStatusCache::setInt(const QString &name, int value)
{
    setString(name, QString::number(value));
}

void TkavroStatusCache::setFloat(const QString &name, double value)
{
    setString(name, kavro::floatToStrPoint(value));
}

void TkavroStatusCache::deleteNumber(qint64 number)
{
    const QString prefix = QString::number(number);
    // For number 12, this removes "12" and "12.level" but keeps "120.level" and "a.12".
    std::erase_if(m_entries, [&prefix](const Entry &e) {
        const qsizetype dot = e.name.indexOf(QLatin1Char('.'));
        return (dot < 0 ? e.name : e.name.left(dot)) == prefix;
    });
    reindex();
}

void TkavroStatusCache::reindex()
{
    m_index.clear();
    for (size_t i = 0; i < m_entries.size(); ++i)
        m_index.insert(m_entries[i].name.toLower(), int(i));
}
