#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

// Last known values by name ("status.xlf"): a name=value list kept in
// memory, loaded at start-up and saved at shutdown. Names are matched
// without regard to case. Values holding line breaks or backslashes are
// escaped in the file so that a reload gives back the same entries.
//
// No real status value comes near kMaxTextLength: a longer name or value,
// or a line that is not UTF-8, is dropped (with a log line) when read and
// when set, so one bad value is not carried from run to run. A file larger
// than kMaxFileSize is not read at all.
class TkavroStatusCache
{
public:
    static constexpr qsizetype kMaxTextLength = 64 * 1024; // UTF-16 code units
    static constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

    static TkavroStatusCache &instance();

    void clear();
    bool load(const QString &path);       // errors leave the list empty
    bool save(const QString &path) const; // atomic; false on a write error
    // The entries of a file, without those dropped (counted in dropped).
    static QList<QPair<QString, QString>> parse(const QByteArray &fileBytes,
                                                int *dropped = nullptr);
    QByteArray serialize() const;

    bool contains(const QString &name) const;
    QString getString(const QString &name) const;
    int getInt(const QString &name) const;
    double getFloat(const QString &name) const;
    // A name or value longer than kMaxTextLength removes the entry instead.
    void setString(const QString &name, const QString &value);
    void setInt(const QString &name, int value);
    void setFloat(const QString &name, double value);
    // Deletes every entry whose name, up to the first ".", is that number.
    void deleteNumber(qint64 number);
    int count() const { return int(m_entries.size()); }

private:
    struct Entry
    {
        QString name;
        QString value;
    };
    void reindex();
    std::vector<Entry> m_entries;
    QHash<QString, int> m_index; // lower-case name -> position
};
