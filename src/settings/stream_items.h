#pragma once

#include <QByteArray>
#include <QString>

// Reads the length-prefixed UTF-16 items of the settings file one after the
// other. The first failure sticks: later reads answer empty text.
class TStreamItemReader
{
public:
    explicit TStreamItemReader(const QByteArray &data) : m_data(data) {}

    QString readString();
    // Strict decimal; a text that is no number fails the reader.
    qint64 readInt64();
    qint32 readInt32();

    bool ok() const { return m_error.isEmpty(); }
    bool atEnd() const { return m_pos >= m_data.size(); }
    QString errorText() const { return m_error; }
    void fail(const QString &why);

private:
    const QByteArray &m_data;
    qsizetype m_pos = 0;
    QString m_error;
};
