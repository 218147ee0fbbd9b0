/*
 * Keeps the custom images of one account: the index of image records kept in the account's index
 * file, the cached image files under the data folder, and a queue that fetches missing images one
 * at a time. A fetch starts through the requestFetch hook, and the owner answers with parseData or
 * fetchFailed. m_fetch holds the fetch under way, and m_abandoned holds fetches given up whose
 * answers may still arrive. Load sets the account that every later path uses. Pictures are looked
 * up by number or name, built-in icons first and then files in the images folder.
 */
#include "local_images.h"

#include "icon_table.h"
#include "kavro_base.h"
#include "log.h"
#include "zlib_stream.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QUrl>

using kavro::TAlphaColor;

namespace {

// Appends a slash so file names can be joined by plain concatenation; an empty folder stays empty.
QString withSlash(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// Rejects empty or oversized data before decoding and lets the bytes decide the format. It always
// returns ARGB32, so the pixel loops below can treat each scanline as QRgb values.
QImage decode(const QByteArray &data)
{
    if (data.isEmpty() || data.size() > TLocalImages::kMaxImageBytes)
        return {};
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // A picture's header may claim any size: what it claims beyond a
    // camera's largest pictures is not allocated.
    const QSize claimed = reader.size();
    // The area is multiplied in 64 bits so two large sides cannot overflow int. A size the header
    // does not give is not rejected here; read() decides.
    if (claimed.isValid() &&
        (claimed.width() > TLocalImages::kMaxPictureSide ||
         claimed.height() > TLocalImages::kMaxPictureSide ||
         qint64(claimed.width()) * claimed.height() > TLocalImages::kMaxPicturePixels))
        return {};
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    return image.convertToFormat(QImage::Format_ARGB32);
}

void toArgb32(QImage &bitmap)
{
    if (bitmap.format() != QImage::Format_ARGB32)
        bitmap = bitmap.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// An empty argument selects the default: the data folder, or the Images folder inside the
// application folder.
TLocalImages::TLocalImages(QString dataFolder, QString imagesFolder)
    : m_dataFolder(withSlash(dataFolder.isEmpty() ? kavro::getDataFolder() : dataFolder)),
      m_imagesFolder(withSlash(
          imagesFolder.isEmpty() ? kavro::getAppFolder() + QStringLiteral("Images") : imagesFolder))
{}

QString TLocalImages::indexFilePath(int account) const
{
    return m_dataFolder + QStringLiteral("ImageInfo.%1.dat").arg(account);
}

QString TLocalImages::accountFolder(int account) const
{
    return m_dataFolder + QStringLiteral("LImages/a%1").arg(account);
}

// Example: account 2, profile 7, image 300011 gives <data>LImages/a2/p7i300011.dat. Because the
// profile is part of the name, one identifier in two profiles gives two files.
QString TLocalImages::imageFilePath(int account, int profile, int identifier) const
{
    return accountFolder(account) + QStringLiteral("/p%1i%2.dat").arg(profile).arg(identifier);
}

// ---------------------------------------------------------------------------
// Index and fetching

void TLocalImages::Load(int accountnr)
{
    // A fetch still running for the previous account is abandoned first, so its late answer is
    // dropped rather than stored under the new account. A damaged index is logged and replaced by
    // an empty list, since a failed result carries no records.
    abandonFetch();
    m_account = accountnr;
    const kavro::TImageIndexResult result = kavro::loadImageIndexFile(indexFilePath(accountnr));
    if (!result.ok)
        kavro::Log(
            QStringLiteral("LocalImages: %1; starting with an empty image list").arg(result.error));
    m_info = result.records;
}

// Writes the index of m_account, the account last loaded; *error, when given, receives the reason
// text.
bool TLocalImages::Save(QString *error)
{
    QString why;
    const bool ok = kavro::saveImageIndexFile(indexFilePath(m_account), m_info, &why);
    if (!ok)
        kavro::Log(QStringLiteral("LocalImages: cannot save the image index: %1").arg(why));
    if (error)
        *error = why;
    return ok;
}

// Merges the list the device sent for a profile. Records of any other profile are removed, and so
// are records whose version, type or flags changed, their files included. The index is then saved
// and fetching starts.
void TLocalImages::processImageArray(const QList<TImageInfo> &newList, int profile)
{
    QList<int> removals;
    for (const TImageInfo &r : std::as_const(m_info)) {
        if (r.profile != profile)
            removals.append(r.identifier);
    }
    for (const TImageInfo &n : newList) {
        const TImageInfo *old = findImageInfo(n.identifier);
        if (old && (old->version != n.version || old->itype != n.itype ||
                    old->animated != n.animated || old->fullcolor != n.fullcolor))
            removals.append(n.identifier);
    }
    for (int id : std::as_const(removals))
        removeImage(id);
    // Only identifiers not yet kept are added. Loaded and loading are not copied, so each new
    // record starts out missing from the cache and becomes a fetch candidate.
    for (const TImageInfo &n : newList) {
        if (findImageInfo(n.identifier))
            continue;
        TImageInfo record;
        record.identifier = n.identifier;
        record.localName = n.localName;
        record.profile = n.profile;
        record.version = n.version;
        record.itype = n.itype;
        record.animated = n.animated;
        record.fullcolor = n.fullcolor;
        record.LoadURL = n.LoadURL;
        m_info.append(record);
    }
    Save();
    tryLoadNextImage();
}

void TLocalImages::tryLoadNextImage()
{
    // A fetch hook may answer at once; the loop keeps that from recursing.
    if (m_inTry) {
        // Example: the hook answers inside startNextFetch and parseData calls back here. This
        // nested call only sets m_tryAgain, and the outer loop picks the next record once the
        // first call returns.
        m_tryAgain = true;
        return;
    }
    m_inTry = true;
    do {
        m_tryAgain = false;
        startNextFetch();
    } while (m_tryAgain);
    m_inTry = false;
}

void TLocalImages::startNextFetch()
{
    // There is one fetch at a time, and none without a hook. The first record in list order that
    // is not loaded, not being fetched and not waiting on an abandoned answer is chosen.
    if (m_fetch.active || !requestFetch)
        return;
    for (qsizetype i = 0; i < m_info.size(); ++i) {
        TImageInfo &r = m_info[i];
        if (r.loaded || r.loading || isAbandoned(r.identifier))
            continue;
        // An empty address means fetching through the device, so only a given address is checked.
        if (!r.LoadURL.isEmpty() && !isFetchableUrl(r.LoadURL)) {
            // Skipped like a failed fetch until the list is loaded again.
            r.loading = true;
            kavro::Log(QStringLiteral("LocalImages: image %1 has an address that is not http or "
                                      "https; not fetched")
                           .arg(r.identifier));
            continue;
        }
        r.loading = true;
        // m_fetch is set before the hook runs, so an answer given during the call is recognised as
        // the active fetch.
        m_fetch = {true, r.identifier};
        const TImageInfo copy = r;
        requestFetch(copy);
        return;
    }
}

void TLocalImages::parseData(int identifier, const QByteArray &bytes, int httpStatus)
{
    // A late answer to an abandoned fetch is dropped first. After that, an answer for anything but
    // the active fetch is ignored without ending that fetch.
    if (takeAbandoned(identifier)) {
        tryLoadNextImage();
        return;
    }
    if (!m_fetch.active || m_fetch.identifier != identifier) {
        kavro::Log(QStringLiteral("LocalImages: answer for image %1 that was not asked for")
                       .arg(identifier));
        return;
    }
    QString why;
    // Example: status 404 gives "status 404", and a 200 with no body gives "empty answer". Only a
    // 2xx answer of 1 to kMaxImageBytes bytes is stored.
    if (httpStatus < 200 || httpStatus > 299)
        why = QStringLiteral("status %1").arg(httpStatus);
    else if (bytes.isEmpty())
        why = QStringLiteral("empty answer");
    else if (bytes.size() > kMaxImageBytes)
        why = QStringLiteral("%1 bytes, more than the limit").arg(bytes.size());
    // The record may have been removed meanwhile; then nothing is stored or logged, but the fetch
    // still ends below.
    const int idx = lastIndexOf(identifier);
    if (why.isEmpty() && idx >= 0 && storeImage(m_info[idx], bytes, &why)) {
        m_info[idx].loaded = true;
        m_info[idx].loading = false;
    } else if (!why.isEmpty()) {
        // The record stays marked as fetching, so it is skipped until the next Load.
        kavro::Log(QStringLiteral("LocalImages: image %1 not stored: %2").arg(identifier).arg(why));
    }
    // Every answer for the active fetch ends it, stored or not, so the next record can start.
    endFetch();
    Save();
    tryLoadNextImage();
}

// The record keeps its loading mark, so it is not tried again until the next Load.
void TLocalImages::fetchFailed(int identifier)
{
    if (takeAbandoned(identifier)) {
        tryLoadNextImage();
        return;
    }
    if (!m_fetch.active || m_fetch.identifier != identifier)
        return;
    kavro::Log(QStringLiteral("LocalImages: fetching image %1 failed").arg(identifier));
    endFetch();
    tryLoadNextImage();
}

bool TLocalImages::storeImage(const TImageInfo &record, const QByteArray &bytes,
                              QString *error) const
{
    // A failure to create the folder shows as a failure to write the file.
    QDir().mkpath(accountFolder(m_account));
    return kavro::writeFileAtomically(imageFilePath(m_account, record.profile, record.identifier),
                                      bytes, error);
}

void TLocalImages::endFetch()
{
    m_fetch = {};
}

// Remembers the identifier with the time it was given up, so its answer can be recognised, and
// frees the slot for another fetch.
void TLocalImages::abandonFetch()
{
    if (!m_fetch.active)
        return;
    m_abandoned.append({m_fetch.identifier, Clock::now()});
    m_fetch = {};
}

// Entries older than kAbandonedTimeout are pruned on every call. Until then the identifier is not
// requested again, so an old answer cannot be taken for a new one.
bool TLocalImages::isAbandoned(int identifier)
{
    const auto now = Clock::now();
    m_abandoned.removeIf([&](const Abandoned &a) { return now - a.since > kAbandonedTimeout; });
    for (const Abandoned &a : std::as_const(m_abandoned)) {
        if (a.identifier == identifier)
            return true;
    }
    return false;
}

bool TLocalImages::takeAbandoned(int identifier)
{
    // An answer for the active fetch belongs to that fetch, even when an older abandoned request
    // for the same identifier is still listed.
    if (m_fetch.active && m_fetch.identifier == identifier)
        return false;
    // Only one entry is removed, so each abandoned request swallows exactly one answer.
    for (qsizetype i = 0; i < m_abandoned.size(); ++i) {
        if (m_abandoned[i].identifier == identifier) {
            m_abandoned.removeAt(i);
            kavro::Log(
                QStringLiteral("LocalImages: dropped a late answer for image %1").arg(identifier));
            return true;
        }
    }
    return false;
}

// Searches from the end, so with duplicate identifiers the newest record wins; every lookup goes
// through it. Returns -1 when absent.
int TLocalImages::lastIndexOf(int identifier) const
{
    for (qsizetype i = m_info.size() - 1; i >= 0; --i) {
        if (m_info[i].identifier == identifier)
            return int(i);
    }
    return -1;
}

const TImageInfo *TLocalImages::findImageInfo(int identifier) const
{
    const int idx = lastIndexOf(identifier);
    return idx >= 0 ? &m_info[idx] : nullptr;
}

// Removes only the last record with that identifier. Its cached file is deleted only when the
// record is marked loaded, and a fetch under way for it is abandoned so its answer is dropped.
void TLocalImages::removeImage(int identifier)
{
    const int idx = lastIndexOf(identifier);
    if (idx < 0)
        return;
    const TImageInfo &r = m_info[idx];
    if (r.loaded) {
        const QString path = imageFilePath(m_account, r.profile, r.identifier);
        if (QFileInfo::exists(path))
            QFile::remove(path);
    }
    if (r.loading && m_fetch.active && m_fetch.identifier == identifier)
        abandonFetch();
    m_info.removeAt(idx);
}

// ---------------------------------------------------------------------------
// Account files

void TLocalImages::ClearImagesOfAccount(int account)
{
    // Deletes only the index file; unlike removeAccountImages, it leaves the image folder in
    // place.
    const QString path = indexFilePath(account);
    if (QFileInfo::exists(path))
        QFile::remove(path);
}

// Swaps the index files and image folders of two accounts through temporary names. Example: when
// ac1 has no index, the first rename fails, ac2's index becomes ac1's, and ac2 ends without one.
void TLocalImages::switchAccountImages(int ac1, int ac2)
{
    const QString tmpIndex = m_dataFolder + QStringLiteral("ImageInfo.dxt");
    const QString images = m_dataFolder + QStringLiteral("LImages/");
    const QString tmpFolder = images + QStringLiteral("axt");
    // Leftovers of an interrupted swap would block the moves below.
    QFile::remove(tmpIndex);
    QDir(tmpFolder).removeRecursively();

    // Each move on its own: one that fails does not stop the next.
    QFile::rename(indexFilePath(ac1), tmpIndex);
    QFile::rename(indexFilePath(ac2), indexFilePath(ac1));
    QFile::rename(tmpIndex, indexFilePath(ac2));
    QDir dir(images);
    dir.rename(accountFolder(ac1), tmpFolder);
    dir.rename(accountFolder(ac2), accountFolder(ac1));
    dir.rename(tmpFolder, accountFolder(ac2));
}

void TLocalImages::removeAccountImages(int ac)
{
    QFile::remove(indexFilePath(ac));
    QDir(accountFolder(ac)).removeRecursively();
}

// ---------------------------------------------------------------------------
// Pictures

QString TLocalImages::demoImageName(int id)
{
    // Several numbers share a picture. A number not listed gives an empty name, which getImage
    // turns into a null image.
    switch (id) {
    case 100001:
    case 19:
    case 22:
        return QStringLiteral("krullenrechts");
    case 100002:
        return QStringLiteral("darklinnen");
    case 100003:
        return QStringLiteral("tegels");
    case 100004:
        return QStringLiteral("curtains");
    case 100005:
        return QStringLiteral("linen1");
    case 100006:
        return QStringLiteral("linen2");
    case 100007:
        return QStringLiteral("linen3");
    case 100008:
    case 16:
    case 20:
        return QStringLiteral("linen4");
    case 100009:
        return QStringLiteral("linen5");
    case 100010:
    case 18:
    case 21:
        return QStringLiteral("linen6");
    case 400001:
    case 400019:
        return QStringLiteral("demo1_floorplan");
    case 300011:
        return QStringLiteral("demo1_icon_fp");
    case 400007:
        return QStringLiteral("demo1_bedroom");
    case 400009:
    case 400015:
        return QStringLiteral("demo1_kitchen");
    case 400011:
        return QStringLiteral("demo1_living");
    case 400016:
        return QStringLiteral("demo2_officefp");
    default:
        return {};
    }
}

QImage TLocalImages::getImage(int id, int itype) const
{
    // In demo mode the picture comes from the built-in resources by number, whatever type was
    // asked for.
    if (m_demo) {
        const QString name = demoImageName(id);
        return name.isEmpty() ? QImage() : getResourceImage(name);
    }
    // Otherwise the record must exist with the type asked for (0 picture, 1 icon). A picture not
    // yet fetched has no file, so the result is a null image.
    const TImageInfo *r = findImageInfo(id);
    if (!r || r->itype != itype)
        return {};
    return loadBitmapFile(imageFilePath(m_account, r->profile, r->identifier));
}

// Numbers 1 to 998 are built-in icons drawn at the asked size; for example, 5 gives IM005. Number
// 999 with a positive id is a custom icon squared by scaleBitmap, and the size is not used.
// Anything else gives a null image. inv inverts the colours.
QImage TLocalImages::getIcon(int nr, int id, bool inv, QSize size) const
{
    QImage image;
    if (nr >= 1 && nr <= 998) {
        image = getResourceImage(kavro::numberedIconName(nr), size);
    } else if (nr == 999 && id > 0) {
        image = getImage(id, 1);
        if (!image.isNull())
            image = scaleBitmap(image);
    }
    if (!image.isNull() && inv)
        invertBitmap(image);
    return image;
}

QImage TLocalImages::getResourceFrame(const QString &name, int frames, int frame,
                                      QSize frameSize) const
{
    if (frames < 1 || frameSize.isEmpty())
        return {};
    // The whole strip is drawn at frames times the frame width, and one frame is cut out. Example:
    // 8 frames of 32x32 draw a 256x32 strip, and frame 10 wraps to 2, starting at x 64. The width
    // comes from the strip actually drawn, which may differ from the size asked for.
    const QImage strip =
        getResourceImage(name, QSize(frameSize.width() * frames, frameSize.height()));
    if (strip.isNull())
        return {};
    const int w = strip.width() / frames;
    return strip.copy(w * (frame % frames), 0, w, strip.height());
}

// A built-in table entry comes first. If the name has none, or the entry cannot be drawn, a file
// in the images folder is tried, with .png added to a name without a dot: arrow loads arrow.png,
// and winter.jpeg loads as it is. Files are scaled keeping their proportions, so one side may fall
// short of the size asked for.
QImage TLocalImages::getResourceImage(const QString &name, QSize size) const
{
    // Names come from profiles too: never a path.
    if (!kavro::isPlainName(name))
        return {};
    if (const kavro::TIconEntry *entry = kavro::findIconEntry(name)) {
        const QImage image = kavro::renderIconEntry(*entry, size);
        if (!image.isNull())
            return image;
    }
    QString file = m_imagesFolder + name;
    if (!name.contains(QLatin1Char('.')))
        file += QStringLiteral(".png");
    QImage image = loadBitmapFile(file);
    if (!image.isNull() && !size.isEmpty())
        image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_ARGB32);
    return image;
}

QImage TLocalImages::imageNamedOfColor(const QString &name, TAlphaColor color, QSize size) const
{
    QImage image = getResourceImage(name, size);
    // Colour 0 leaves the picture as drawn.
    if (!image.isNull() && color != 0)
        colorBitmap(image, color);
    return image;
}

QString TLocalImages::getFilelocation(int id) const
{
    const TImageInfo *r = findImageInfo(id);
    return r ? imageFilePath(m_account, r->profile, r->identifier) : QString();
}

bool TLocalImages::isFullColor(int id) const
{
    const TImageInfo *r = findImageInfo(id);
    return r && r->fullcolor;
}

bool TLocalImages::isAnimated(int id) const
{
    const TImageInfo *r = findImageInfo(id);
    return r && r->animated;
}

bool TLocalImages::isMonochrome(int id) const
{
    const TImageInfo *r = findImageInfo(id);
    // An unknown identifier counts as monochrome. A known one counts as monochrome only when it is
    // neither full colour nor animated.
    return !r || !(r->fullcolor || r->animated);
}

bool TLocalImages::isFetchableUrl(const QString &url)
{
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty())
        return false;
    const QString scheme = u.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// ---------------------------------------------------------------------------
// Bitmap operations

void TLocalImages::colorBitmap(QImage &bitmap, TAlphaColor color)
{
    colorBitmapEx(bitmap, color, false);
}

// Recolours every pixel but keeps its alpha; this works because the format is unpremultiplied.
// With removeAlpha the alpha is snapped to 0 or 255: 200 becomes 0, and 201 becomes 255.
void TLocalImages::colorBitmapEx(QImage &bitmap, TAlphaColor color, bool removeAlpha)
{
    if (bitmap.isNull())
        return;
    toArgb32(bitmap);
    // The colour's own alpha is ignored; each pixel keeps its opacity as a mask.
    const QRgb rgb = color & 0x00FFFFFF;
    for (int y = 0; y < bitmap.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(bitmap.scanLine(y));
        for (int x = 0; x < bitmap.width(); ++x) {
            int alpha = qAlpha(line[x]);
            if (removeAlpha)
                alpha = alpha < 201 ? 0 : 255;
            line[x] = (QRgb(alpha) << 24) | rgb;
        }
    }
}

void TLocalImages::invertBitmap(QImage &bitmap)
{
    if (bitmap.isNull())
        return;
    toArgb32(bitmap);
    // XOR with the low 24 bits inverts red, green and blue and leaves alpha alone: 0xFF102030
    // becomes 0xFFEFDFCF.
    for (int y = 0; y < bitmap.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(bitmap.scanLine(y));
        for (int x = 0; x < bitmap.width(); ++x)
            line[x] = line[x] ^ 0x00FFFFFF;
    }
}

QImage TLocalImages::scaleBitmap(const QImage &bitmap)
{
    if (bitmap.isNull())
        return {};
    // Stretches the image to a square without keeping its proportions. The side is the larger
    // side, capped at kMaxCustomIconSide, so a 40x20 icon becomes 40x40 when the cap allows.
    const int side = qMin(qMax(bitmap.width(), bitmap.height()), kMaxCustomIconSide);
    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    QPainter p(&square);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(0, 0, side, side), bitmap);
    p.end();
    return square.convertToFormat(QImage::Format_ARGB32);
}

QImage TLocalImages::copyBitmap(const QImage &bitmap)
{
    return bitmap.copy();
}

QImage TLocalImages::parseDataToBitmap(const QByteArray &data, const QString &contentType)
{
    // The content type is ignored; decode recognises the format from the bytes.
    Q_UNUSED(contentType);
    return decode(data);
}

QImage TLocalImages::loadBitmapFile(const QString &path)
{
    QFile file(path);
    // The file size is checked before reading, so an oversized file is never loaded into memory. A
    // missing or unreadable file gives a null image.
    if (!file.exists() || file.size() > kMaxImageBytes || !file.open(QIODevice::ReadOnly))
        return {};
    return decode(file.readAll());
}
