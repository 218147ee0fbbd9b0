#pragma once

#include "image_index.h"
#include "text_util.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <chrono>
#include <functional>

// The local image cache: custom images that the device's profile announces
// (fetched once, one at a time, and kept per account in the data folder),
// numbered built-in icons, named built-in images, and the bitmap operations
// the cells use on them. One instance for the whole process; its index always
// belongs to the active account. Main thread only.
class TLocalImages
{
public:
    // Downloads of custom images are refused when larger than this.
    static constexpr qsizetype kMaxImageBytes = 16 * 1024 * 1024;
    // Pictures claiming more pixels than these are not decoded.
    static constexpr int kMaxPictureSide = 8192;
    static constexpr qint64 kMaxPicturePixels = 40'000'000;
    // Custom icons are cut down to at most this many pixels a side.
    static constexpr int kMaxCustomIconSide = 100;

    // dataFolder: where the index files and "LImages" live (the program's data
    // folder when empty). imagesFolder: where named pictures are looked for
    // (when empty: "Images" in kavro::getAppFolder(), the program's folder or,
    // for an installed program, <prefix>/share/kavro).
    explicit TLocalImages(QString dataFolder = {}, QString imagesFolder = {});

    // Starts the fetch of one image: a download of LoadURL when it is set,
    // otherwise a device request of kind 51 with the identifier. The
    // controller installs it and reports back through parseData or
    // fetchFailed, exactly once per fetch.
    std::function<void(const TImageInfo &)> requestFetch;

    // Index and fetching.
    int accountnr() const { return m_account; }
    // Makes an account the active one and replaces the list by its index. A
    // missing index gives an empty list; a damaged one an empty list and a
    // logged error. A fetch still under way for the old list is forgotten.
    void Load(int accountnr);
    // Writes the whole list to the active account's index, replacing it.
    bool Save(QString *error = nullptr);
    // Brings the cache in line with the images a new profile announces;
    // profile is the Profile of the active account.
    void processImageArray(const QList<TImageInfo> &newList, int profile);
    // Starts the next fetch unless one is under way.
    void tryLoadNextImage();
    // A fetch answered. The bytes are stored for a 2xx status with a body no
    // larger than kMaxImageBytes; anything else counts as a failed fetch.
    // Device answers (kind 51) pass the request's identifier and data.
    void parseData(int identifier, const QByteArray &bytes, int httpStatus = 200);
    // A fetch failed: the image is skipped until the next Load, and the next
    // image starts.
    void fetchFailed(int identifier);
    bool isFetching() const { return m_fetch.active; }

    // The last record with that identifier, or nullptr.
    const TImageInfo *findImageInfo(int identifier) const;
    // Deletes the image file of the last record with that identifier and
    // removes the record.
    void removeImage(int identifier);
    const QList<TImageInfo> &info() const { return m_info; }

    // Account files.
    void ClearImagesOfAccount(int account);
    void switchAccountImages(int ac1, int ac2);
    void removeAccountImages(int ac);

    // Pictures. Each is a new image in QImage::Format_ARGB32; a null image
    // means none. Built-in pictures are drawn at size (their default size
    // when empty).
    void setDemoMode(bool on) { m_demo = on; }
    bool demoMode() const { return m_demo; }
    QImage getImage(int id, int itype) const;
    QImage getIcon(int nr, int id, bool inv, QSize size = {}) const;
    QImage getResourceImage(const QString &name, QSize size = {}) const;
    // Frame number frame of a strip of frames pictures in one row (the
    // waiting sign "rotate"), each frameSize large.
    QImage getResourceFrame(const QString &name, int frames, int frame, QSize frameSize) const;
    QImage imageNamedOfColor(const QString &name, kavro::TAlphaColor color, QSize size = {}) const;
    QString getFilelocation(int id) const;
    bool isFullColor(int id) const;
    bool isAnimated(int id) const;
    bool isMonochrome(int id) const;

    // File names.
    QString indexFilePath(int account) const;
    QString accountFolder(int account) const;
    QString imageFilePath(int account, int profile, int identifier) const;

    // Bitmap operations. All work on any format; results are ARGB32.
    static void colorBitmap(QImage &bitmap, kavro::TAlphaColor color);
    static void colorBitmapEx(QImage &bitmap, kavro::TAlphaColor color, bool removeAlpha);
    static void invertBitmap(QImage &bitmap);
    static QImage scaleBitmap(const QImage &bitmap);
    static QImage copyBitmap(const QImage &bitmap);
    // Decodes picture bytes whatever their content type says; null for
    // more than kMaxImageBytes or a picture larger than the limits above.
    static QImage parseDataToBitmap(const QByteArray &data, const QString &contentType = {});
    // Decodes a picture file; null when missing or not a picture.
    static QImage loadBitmapFile(const QString &path);

    // Only http and https addresses with a host are downloaded.
    static bool isFetchableUrl(const QString &url);
    // The named image a custom image id stands for in demo mode, or empty.
    static QString demoImageName(int id);

private:
    using Clock = std::chrono::steady_clock;

    int lastIndexOf(int identifier) const;
    void startNextFetch();
    // Forgets the fetch under way; its answer, when it still comes, is dropped.
    void abandonFetch();
    // True (and the mark removed) when an answer belongs to an abandoned fetch.
    bool takeAbandoned(int identifier);
    bool isAbandoned(int identifier);
    bool storeImage(const TImageInfo &record, const QByteArray &bytes, QString *error) const;
    void endFetch();

    struct Fetch
    {
        bool active = false;
        int identifier = 0;
    };
    struct Abandoned
    {
        int identifier = 0;
        Clock::time_point since;
    };
    // An abandoned fetch stops holding back a new fetch of the same image
    // after this long: nothing waits for an answer that never comes.
    static constexpr std::chrono::seconds kAbandonedTimeout{120};

    QString m_dataFolder;
    QString m_imagesFolder;
    int m_account = 0;
    bool m_demo = false;
    QList<TImageInfo> m_info;
    Fetch m_fetch;
    QList<Abandoned> m_abandoned;
    bool m_inTry = false;
    bool m_tryAgain = false;
};
