#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

// Last known values by name ("status.xlf"): a name=value list kept in
// memory, loaded at start-up and saved at shutdown. Names are matched
// without regard to case. Values holding line breaks or backslashes are
// escaped in the file so that a reload gives back the same entries.
class TkavroStatusCache
{
public:
    static TkavroStatusCache &instance();

    void clear();
    bool load(const QString &path);       // errors leave the list empty
    bool save(const QString &path) const; // atomic; false on a write error
    static QList<QPair<QString, QString>> parse(const QByteArray &fileBytes);
    QByteArray serialize() const;

    bool contains(const QString &name) const;
    QString getString(const QString &name) const;
    int getInt(const QString &name) const;
    double getFloat(const QString &name) const;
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
