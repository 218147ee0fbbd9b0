/*
 * Writes and reads three per-account files through a typed stream: a tree of page components, a
 * tree of layout frames and a list of alerts. It also names, swaps and removes those files. Each
 * tree writer emits a node's fields and then a list of its children, and each reader reads them
 * back in the same order. The readers look for version markers, cap depth and size, and report the
 * stream's own error before their own text. The component writer replaces a node that was already
 * written with a link record, and the reader turns that record back into the shared node. The load
 * functions return an empty object when the file does not exist and nullptr on any read error.
 */
#include "component_files.h"

#include "kavro_base.h"
#include "page_component.h"
#include "typed_stream.h"

#include <QDir>
#include <QFile>
#include <QHash>

// Linear search for the first alert with that ServiceID; the pointer points into alerts, and
// nullptr means no match.
TkavroAlert *TkavroAlerts::FindAlert(int aid)
{
    for (TkavroAlert &a : alerts) {
        if (a.ServiceID == aid)
            return &a;
    }
    return nullptr;
}

namespace kavro {

namespace {

// Error texts shared by the component, layout and alert readers.
const QString kTrailingData = QStringLiteral("Unexpected data after the end of the file");
const QString kUnsupportedVersion = QStringLiteral("unsupported version");

// The reader's own error when it has one, else ours.
void setError(QString *error, const TTypedReader &r, const QString &own)
{
    // error may be null. A stream failure wins over our own text, so a later own message cannot
    // hide the first real cause.
    if (error)
        *error = r.ok() ? own : r.errorText();
}

// ---------------------------------------------------------------------------
// Component file

void writeNode(TTypedWriter &w, const TkavroPageComponent &node,
               QHash<const TkavroPageComponent *, qint32> &done)
{
    // done maps each node already written to its place in write order. A node met a second time is
    // written as a link: an empty name, kLinkedPageType, then that index.
    const auto it = done.constFind(&node);
    if (it != done.constEnd()) {
        w.writeString(QString());
        w.writeString(QLatin1String(kLinkedPageType));
        w.writeInteger(it.value());
        return;
    }
    w.writeString(node.Name());
    w.writeString(node.cType());
    w.writeString(node.statusgroup());
    w.writeString(node.sendgroup());
    w.writeString(node.value());
    w.writeString(node.extra());
    w.writeString(node.extraraw());
    w.writeInteger(node.iex);
    // The index is done.size() at insert time, taken before the children are written (root 0, its
    // first child 1, …). This matches the order in which ComponentTreeReader pushes nodes onto
    // m_done.
    done.insert(&node, qint32(done.size()));
    w.writeListBegin();
    for (const TkavroPageComponent *c : node.childeren())
        writeNode(w, *c, done);
    w.writeListEnd();
}

} // namespace

// Reads the component tree into new nodes. Every node is appended to the
// done-list when its fields have been read; a link may only name a node whose
// subtree is complete, so links never close a cycle.
class ComponentTreeReader
{
public:
    explicit ComponentTreeReader(TTypedReader &r) : m_r(r) {}

    std::unique_ptr<TkavroPageComponent> read(QString *error)
    {
        // The root is filled in place; loadNode only allocates the nodes below it.
        auto root = std::make_unique<TkavroPageComponent>();
        qint64 size = 0;
        // The root cannot be a link: the done-list is still empty.
        if (loadNode(root.get(), nullptr, 0, size) && !m_r.atEnd())
            fail(kTrailingData);
        if (failed()) {
            setError(error, m_r, m_error);
            return nullptr;
        }
        // Init runs only after the whole file has loaded without error, in load order, so parents
        // come before their children.
        for (TkavroPageComponent *n : m_done)
            n->Init();
        return root;
    }

private:
    void fail(const QString &text)
    {
        // Only the first error is kept; later failures are side effects of it.
        if (m_error.isEmpty())
            m_error = text;
    }
    bool failed() const { return !m_r.ok() || !m_error.isEmpty(); }

    // Loads one node below parent. Answers the node now in the tree: fresh
    // (the root, or a new child owned by parent) or, for a link, the shared
    // node. Answers nullptr on an error. size receives the number of places
    // in the tree the node's subtree takes.
    TkavroPageComponent *loadNode(TkavroPageComponent *root, TkavroPageComponent *parent, int depth,
                                  qint64 &size)
    {
        // Only the file's first string may be the header. Its first 25 characters are compared
        // with kComponentFileHeader, and the text from position 26 on is parsed as the version.
        // Without a header the version stays 1.
        QString name = m_r.readString();
        if (m_first) {
            m_first = false;
            if (name.left(25) == QLatin1String(kComponentFileHeader)) {
                bool ok = false;
                m_version = name.mid(26).trimmed().toInt(&ok);
                if (!ok) {
                    fail(kUnsupportedVersion);
                    return nullptr;
                }
                name = m_r.readString();
            }
        }
        const QString type = m_r.readString();
        if (failed())
            return nullptr;

        if (type == QLatin1String(kLinkedPageType)) {
            // k indexes m_done in load order. It must point to a node whose subtree is already
            // complete, otherwise the link would close a cycle through an ancestor.
            const qint32 k = m_r.readInteger();
            if (failed())
                return nullptr;
            if (k < 0 || k >= qint32(m_done.size())) {
                fail(QStringLiteral("Bad link index"));
                return nullptr;
            }
            if (!m_complete[size_t(k)]) {
                fail(QStringLiteral("Link to an enclosing node"));
                return nullptr;
            }
            // A link counts the full size of the linked subtree each time it appears. A 10-node
            // subtree linked three times adds 30 toward kMaxTreeNodes, which bounds the tree as it
            // is walked.
            size = m_size[size_t(k)];
            return m_done[size_t(k)];
        }

        TkavroPageComponent *node = parent ? new TkavroPageComponent(parent) : root;
        node->setName(name);
        node->setCType(type);
        node->setStatusgroup(m_r.readString());
        node->setSendgroup(m_r.readString());
        node->setValueText(m_r.readString());
        node->setExtra(m_r.readString());
        // extraraw and iex exist only from version 2 on; older files leave them at their defaults.
        if (m_version >= 2) {
            node->setExtraraw(m_r.readString());
            node->iex = m_r.readInteger();
        }
        // The node is registered before its children are read, marked incomplete, so that a link
        // from inside its own subtree fails.
        const size_t index = m_done.size();
        m_done.push_back(node);
        m_complete.push_back(false);
        m_size.push_back(1);
        if (!m_r.expectList())
            return nullptr;

        size = 1;
        while (!m_r.endOfList()) {
            // The root has depth 0; the check runs before recursing, so no node deeper than
            // kMaxTreeDepth is read.
            if (depth + 1 > kMaxTreeDepth) {
                fail(QStringLiteral("Component tree too deep"));
                return nullptr;
            }
            qint64 childSize = 0;
            TkavroPageComponent *child = loadNode(root, node, depth + 1, childSize);
            if (!child)
                return nullptr;
            size += childSize;
            if (size > kMaxTreeNodes) {
                fail(QStringLiteral("Component tree too large"));
                return nullptr;
            }
            // For a link this pushes a node that is already in the tree, so the same node can
            // appear under several parents.
            node->Fchilderen.push_back(child);
        }
        if (!m_r.expectEnd() || failed())
            return nullptr;
        // Only now may later links name this node.
        m_complete[index] = true;
        m_size[index] = size;
        return node;
    }

    TTypedReader &m_r;
    bool m_first = true;
    int m_version = 1;
    QString m_error;
    // m_done, m_complete and m_size are parallel vectors indexed by load order.
    std::vector<TkavroPageComponent *> m_done;
    std::vector<bool> m_complete;
    std::vector<qint64> m_size;
};

void writeComponentTree(TTypedWriter &w, const TkavroPageComponent &root)
{
    // The header always carries the current version, so files written here are read with the
    // version 2 fields.
    w.writeString(QLatin1String(kComponentFileHeader) + QLatin1Char(' ') +
                  QString::number(kComponentFileVersion));
    QHash<const TkavroPageComponent *, qint32> done;
    writeNode(w, root, done);
}

std::unique_ptr<TkavroPageComponent> readComponentTree(TTypedReader &r, QString *error)
{
    return ComponentTreeReader(r).read(error);
}

// ---------------------------------------------------------------------------
// Layout file

namespace {

void writeFrame(TTypedWriter &w, const TkavroFrameData &f)
{
    // Frames are always written with the marker and an alignment, which is the newer layout
    // readFrame accepts.
    w.writeString(QLatin1String(kFrameVersionMarker));
    w.writeString(f.frameType);
    w.writeString(f.framePt);
    w.writeInteger(f.baseframeid);
    w.writeInteger(f.framePv);
    w.writeInteger(f.framePm);
    w.writeInteger(f.frameId);
    w.writeInteger(f.frameTarget);
    w.writeInteger(f.framePage);
    w.writeString(f.frameAlign);
    w.writeListBegin();
    for (const TkavroFrameData &c : f.childeren)
        writeFrame(w, c);
    w.writeListEnd();
}

// The version marker is checked per frame: a version 1 frame starts with its
// type and has no alignment.
bool readFrame(TTypedReader &r, TkavroFrameData &f, int depth, int &count, QString &error)
{
    const QString first = r.readString();
    const bool v2 = first == QLatin1String(kFrameVersionMarker);
    f.frameType = v2 ? r.readString() : first;
    f.framePt = r.readString();
    f.baseframeid = r.readInteger();
    f.framePv = r.readInteger();
    f.framePm = r.readInteger();
    f.frameId = r.readInteger();
    f.frameTarget = r.readInteger();
    f.framePage = r.readInteger();
    // A frame without the marker gets the alignment "d".
    f.frameAlign = v2 ? r.readString() : QStringLiteral("d");
    if (!r.expectList())
        return false;
    while (!r.endOfList()) {
        if (depth + 1 > kMaxTreeDepth) {
            error = QStringLiteral("Frame tree too deep");
            return false;
        }
        // count starts at 1 for the root and goes up before each child is read, so the whole tree
        // holds at most kMaxFrames frames.
        if (++count > kMaxFrames) {
            error = QStringLiteral("Too many frames");
            return false;
        }
        // The child is added before it is read. On failure the half-read child stays in the tree,
        // but the caller throws the whole tree away.
        f.childeren.emplace_back();
        if (!readFrame(r, f.childeren.back(), depth + 1, count, error))
            return false;
    }
    return r.expectEnd();
}

} // namespace

void writeFrameTree(TTypedWriter &w, const TkavroFrameData &root)
{
    writeFrame(w, root);
}

std::unique_ptr<TkavroFrameData> readFrameTree(TTypedReader &r, QString *error)
{
    auto root = std::make_unique<TkavroFrameData>();
    int count = 1;
    QString own;
    // The trailing-data check runs only when the tree read cleanly, so it cannot replace an
    // earlier error.
    if (readFrame(r, *root, 0, count, own) && r.ok() && !r.atEnd())
        own = kTrailingData;
    if (!r.ok() || !own.isEmpty()) {
        setError(error, r, own);
        return nullptr;
    }
    return root;
}

// ---------------------------------------------------------------------------
// Alert file

void writeAlerts(TTypedWriter &w, const TkavroAlerts &alerts)
{
    // The option word carries nothing yet and is always written as 0.
    w.writeInteger(0);
    w.writeListBegin();
    for (const TkavroAlert &a : alerts.alerts) {
        w.writeString(QLatin1String(kAlertVersionMarker));
        w.writeInteger(a.ServiceID);
        w.writeString(a.Name);
        w.writeString(a.Message);
        w.writeInteger(a.gotoPage);
        w.writeString(a.Action);
        w.writeString(a.Sound);
        w.writeInteger(a.maxEvery);
    }
    w.writeListEnd();
}

std::unique_ptr<TkavroAlerts> readAlerts(TTypedReader &r, QString *error)
{
    auto list = std::make_unique<TkavroAlerts>();
    QString own;
    list->opt1 = r.readInteger();
    if (r.expectList()) {
        while (!r.endOfList()) {
            // The cap is checked before each alert, so at most kMaxAlerts alerts are read.
            if (list->alerts.size() >= size_t(kMaxAlerts)) {
                own = QStringLiteral("Too many alerts");
                break;
            }
            TkavroAlert a;
            // A version 1 alert starts with its marker, a version 0 alert
            // with the service id.
            const bool v1 = r.peekType() == TypedByte::ShortString;
            // A leading short string that is not the marker stops reading with the
            // unsupported-version error.
            if (v1 && r.readString() != QLatin1String(kAlertVersionMarker)) {
                own = kUnsupportedVersion;
                break;
            }
            a.ServiceID = r.readInteger();
            a.Name = r.readString();
            a.Message = r.readString();
            a.gotoPage = r.readInteger();
            a.Action = r.readString();
            a.Sound = r.readString();
            // Version 0 alerts have no maxEvery and get -1.
            a.maxEvery = v1 ? r.readInteger() : -1;
            // A stream error stops the loop before the half-read alert is appended.
            if (!r.ok())
                break;
            list->alerts.push_back(std::move(a));
        }
        // The end of the list and the end of the file are checked only when no own error has been
        // set.
        if (own.isEmpty() && r.expectEnd() && !r.atEnd())
            own = kTrailingData;
    }
    if (!r.ok() || !own.isEmpty()) {
        setError(error, r, own);
        return nullptr;
    }
    return list;
}

// ---------------------------------------------------------------------------
// Files of an account

QString componentFileName(int account)
{
    // For example, account 3 gives "components.3.xcf". The prefixes here must match
    // kAccountFilePrefixes.
    return QStringLiteral("components.%1.xcf").arg(account);
}

QString layoutFileName(int account)
{
    return QStringLiteral("layouts.%1.xcf").arg(account);
}

QString alertFileName(int account)
{
    return QStringLiteral("alerts.%1.xcf").arg(account);
}

QString accountFilePath(const QString &fileName, const QString &folder)
{
    // An empty folder means the default data location.
    if (folder.isEmpty())
        return dataFilePath(fileName);
    return QDir(folder).filePath(fileName);
}

bool saveComponentFile(const QString &path, const TkavroPageComponent &root, QString *error)
{
    TTypedWriter w;
    writeComponentTree(w, root);
    return w.saveToFile(path, error);
}

bool saveLayoutFile(const QString &path, const TkavroFrameData &root, QString *error)
{
    TTypedWriter w;
    writeFrameTree(w, root);
    return w.saveToFile(path, error);
}

bool saveAlertFile(const QString &path, const TkavroAlerts &alerts, QString *error)
{
    TTypedWriter w;
    writeAlerts(w, alerts);
    return w.saveToFile(path, error);
}

std::unique_ptr<TkavroPageComponent> loadComponentFile(const QString &path, QString *error)
{
    // A missing file is not an error: the caller gets an empty tree and error is left unchanged.
    if (!QFile::exists(path))
        return std::make_unique<TkavroPageComponent>();
    TTypedReader r = TTypedReader::fromFile(path);
    return readComponentTree(r, error);
}

std::unique_ptr<TkavroFrameData> loadLayoutFile(const QString &path, QString *error)
{
    if (!QFile::exists(path))
        return std::make_unique<TkavroFrameData>();
    TTypedReader r = TTypedReader::fromFile(path);
    return readFrameTree(r, error);
}

std::unique_ptr<TkavroAlerts> loadAlertFile(const QString &path, QString *error)
{
    if (!QFile::exists(path))
        return std::make_unique<TkavroAlerts>();
    TTypedReader r = TTypedReader::fromFile(path);
    return readAlerts(r, error);
}

namespace {

// One entry per file kind; switchAccountFiles and removeAccountFiles handle all three.
const char *const kAccountFilePrefixes[] = {"components.", "layouts.", "alerts."};

QString prefixedPath(const char *prefix, const QString &suffix, const QString &folder)
{
    return accountFilePath(QLatin1String(prefix) + suffix, folder);
}

} // namespace

// For each kind the two files are swapped through "<prefix>dxt". For ac1=1 and ac2=2:
// components.1.xcf becomes the temp file, components.2.xcf becomes components.1.xcf, and the temp
// file becomes components.2.xcf. When only one of the two exists, it simply moves to the other
// name.
void switchAccountFiles(int ac1, int ac2, const QString &folder)
{
    if (ac1 == ac2)
        return;
    const QString n1 = QString::number(ac1) + QStringLiteral(".xcf");
    const QString n2 = QString::number(ac2) + QStringLiteral(".xcf");
    for (const char *prefix : kAccountFilePrefixes) {
        const QString temp = prefixedPath(prefix, QStringLiteral("dxt"), folder);
        const QString p1 = prefixedPath(prefix, n1, folder);
        const QString p2 = prefixedPath(prefix, n2, folder);
        // Each step may fail on its own (a missing file); the next still runs.
        QFile::remove(temp);
        QFile::rename(p1, temp);
        QFile::rename(p2, p1);
        QFile::rename(temp, p2);
    }
}

void removeAccountFiles(int ac, const QString &folder)
{
    const QString n = QString::number(ac) + QStringLiteral(".xcf");
    // Removes all three files of the account; any that are missing are skipped without error.
    for (const char *prefix : kAccountFilePrefixes)
        QFile::remove(prefixedPath(prefix, n, folder));
}

} // namespace kavro
