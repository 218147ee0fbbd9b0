#include "status_cache.h"

#include "log.h"
#include "text_util.h"
#include "zlib_stream.h"

#include <QFile>

namespace {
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
    if (!v.contains(QLatin1Char('\\')))
        return v;
    QString out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        const QChar c = v.at(i);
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

QList<QPair<QString, QString>> TkavroStatusCache::parse(const QByteArray &fileBytes)
{
    QList<QPair<QString, QString>> out;
    QString text = QString::fromUtf8(fileBytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.isEmpty())
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            out.append({line, QString()});
        else
            out.append({line.left(eq), unescapeValue(line.mid(eq + 1))});
    }
    return out;
}

QByteArray TkavroStatusCache::serialize() const
{
    QString text;
    for (const Entry &e : m_entries)
        text += e.name + QLatin1Char('=') + escapeValue(e.value) + QLatin1String("\r\n");
    return text.toUtf8();
}

bool TkavroStatusCache::load(const QString &path)
{
    clear();
    QFile f(path);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly))
        return false;
    for (const auto &[name, value] : parse(f.readAll()))
        setString(name, value);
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
    if (it != m_index.cend()) {
        m_entries[size_t(*it)].value = value;
        return;
    }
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
