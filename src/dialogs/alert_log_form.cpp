/*
 * Shows the device's alert log as a list and, for an alert with a picture, shows that picture over
 * the list. Init puts up a "Loading..." row, hooks the quib's alert and snapshot callbacks behind
 * a QPointer guard, and asks for the log since the account's AlertSinceWhen. LogLoaded copies the
 * items, and rebuildList fills the list newest first, under a "Clear log" row. A click on an entry
 * with a snapshot raises the overlay panel with a turning loading frame and requests the picture.
 * SnapShotLoad shows the picture only when its id still matches m_saveid. Escape, a click on the
 * picture or OK close the overlay or the form.
 */
#include "alert_log_form.h"

#include "callout_panel.h"
#include "cell_actions.h"
#include "languages.h"
#include "local_images.h"
#include "quib.h"
#include "settings.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>

namespace {

using kavro::translate;

// Each row's tag is either kClearTag or the alert's index in m_alerts; the "Loading..." row has no
// tag.
constexpr int kTagRole = Qt::UserRole;
constexpr int kDetailRole = Qt::UserRole + 1;
constexpr int kRowHeight = 44;
// The list and the picture panel share this rectangle, so the panel covers the list completely
// when raised.
constexpr int kListX = 0, kListY = 0, kListW = TAlertLogForm::kWidth, kListH = 500;
// Six frames per 800 ms gives the timer an interval of 133 ms.
constexpr int kLoadingFrames = 6;
constexpr int kLoadingSide = 48;

// A row: the picture mark at the leading edge, the message, and the time at
// the trailing edge.
class TAlertRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Every row has the same fixed size, which the list's uniform item sizes rely on.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return {kListW, kRowHeight};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        p->save();
        const QRect r = option.rect;
        if (option.state & QStyle::State_Selected)
            p->fillRect(r, QColor(0xFFD9E8F5));
        p->setPen(QColor(0xFFE0E0E0));
        p->drawLine(r.bottomLeft(), r.bottomRight());
        int x = r.left() + 10;
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        // A row without an icon starts its text 10 pixels in; with the camera badge it starts 36
        // pixels further.
        if (!icon.isNull()) {
            // The white camera on a round badge, seen on the light list.
            const QRect badge(x, r.top() + (r.height() - 28) / 2, 28, 28);
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(0xFF2B65AD));
            p->drawEllipse(badge);
            icon.paint(p, badge.adjusted(5, 5, -5, -5));
            x += 36;
        }
        QFont f = option.font;
        f.setPixelSize(13);
        p->setFont(f);
        const QString detail = index.data(kDetailRole).toString();
        // The time gets its text width plus 10 pixels, at most 160. The message takes what remains
        // and is cut at its end, while a long time is cut at its start.
        const int detailWidth =
            detail.isEmpty() ? 0 : std::min(QFontMetrics(f).horizontalAdvance(detail) + 10, 160);
        p->setPen(QColor(0xFF4A4A4A));
        const QRect textRect(x, r.top(), r.right() - 10 - detailWidth - x, r.height());
        p->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                    QFontMetrics(f).elidedText(index.data(Qt::DisplayRole).toString(),
                                               Qt::ElideRight, textRect.width()));
        if (!detail.isEmpty()) {
            p->setPen(QColor(0xFF8E8E93));
            p->drawText(QRect(r.right() - 10 - detailWidth, r.top(), detailWidth, r.height()),
                        Qt::AlignVCenter | Qt::AlignRight,
                        QFontMetrics(f).elidedText(detail, Qt::ElideLeft, detailWidth));
        }
        p->restore();
    }
};

// With no image store the result is a null image, which gives a null camera icon and so no badge
// on any row.
QImage resourceImage(const QString &name, QSize size = {})
{
    TLocalImages *images = kavro::cellImages();
    return images ? images->getResourceImage(name, size) : QImage();
}

} // namespace

TAlertLogForm::TAlertLogForm(TQuib &quib, QWidget *parent) : QWidget(parent), m_quib(quib)
{
    resize(kWidth, kHeight);
    kavro::applyDialogPanelLook(this);

    auto *panel3 = new QWidget(this);
    panel3->setObjectName(QStringLiteral("Panel3"));
    panel3->setGeometry(kListX, kListY, kListW, kListH);
    m_list = new QListWidget(panel3);
    m_list->setObjectName(QStringLiteral("AlertsLV"));
    m_list->setGeometry(0, 0, kListW, kListH);
    m_list->setItemDelegate(new TAlertRowDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Both a click and an activation, such as Enter, open an entry.
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { AlertsLVItemClick(item); });
    connect(m_list, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { AlertsLVItemClick(item); });

    m_ok = new QPushButton(this);
    m_ok->setGeometry(kWidth - 88, kHeight - 30, 80, 22);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, [this] { OKButtonClick(); });

    // The picture of an entry, over the list.
    m_panel1 = new QWidget(this);
    m_panel1->setObjectName(QStringLiteral("Panel1"));
    m_panel1->setGeometry(kListX, kListY, kListW, kListH);
    m_panel1->setAutoFillBackground(true);
    QPalette pal = m_panel1->palette();
    pal.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    m_panel1->setPalette(pal);
    m_image1 = new QLabel(m_panel1);
    m_image1->setObjectName(QStringLiteral("Image1"));
    m_image1->setGeometry(0, 0, kListW, kListH);
    m_image1->setAlignment(Qt::AlignCenter);
    // The filter turns a mouse release on the picture into Image1Click.
    m_image1->installEventFilter(this);
    m_loading = new QLabel(m_panel1);
    m_loading->setObjectName(QStringLiteral("ImageLoading"));
    m_loading->setGeometry((kListW - kLoadingSide) / 2, (kListH - kLoadingSide) / 2, kLoadingSide,
                           kLoadingSide);
    // The loading frame lets clicks pass through to the picture beneath it.
    m_loading->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_panel1->hide();
    m_loadingTimer.setInterval(800 / kLoadingFrames);
    connect(&m_loadingTimer, &QTimer::timeout, this, [this] { loadingTick(); });
}

TAlertLogForm::~TAlertLogForm()
{
    m_quib.RemoveAllSenders(this);
}

void TAlertLogForm::Init()
{
    setWindowTitle(translate(QStringLiteral("Alerts log")));
    m_ok->setText(translate(QStringLiteral("OK")));
    resize(kWidth, kHeight);
    m_list->clear();
    // This placeholder row carries no tag, so AlertsLVItemClick ignores clicks on it.
    m_list->addItem(translate(QStringLiteral("Loading...")));
    m_list->setCurrentRow(-1);
    m_list->clearSelection();
    m_panel1->hide();
    m_loadingTimer.stop();
    // Clicked snapshots are at least 1, so an id of 0 means no picture request is current and any
    // late answer is ignored.
    m_saveid = 0;
    // Once the form is destroyed the QPointer is null, and both callbacks left in the quib do
    // nothing.
    const QPointer<TAlertLogForm> self(this);
    m_quib.onSnapShotLoad = [self](int nid, const QImage &bmp) {
        if (self)
            self->SnapShotLoad(nid, bmp);
    };
    m_quib.onAlertsLoaded = [self](AlertItemList &l) {
        if (self)
            self->LogLoaded(l);
    };
    const TkavroSettings *a = m_quib.activeAccount();
    // Without an active account the log is requested from 0.
    m_quib.getAlertLog(this, a ? a->AlertSinceWhen : 0);
}

void TAlertLogForm::InitDelayed()
{
    const QPointer<TAlertLogForm> self(this);
    auto realign = [self] {
        if (self) {
            self->m_list->doItemsLayout();
            self->update();
        }
    };
    // The list is laid out now and again after 200 and 400 ms; with the form as context, the
    // delayed calls are dropped if it is gone.
    realign();
    QTimer::singleShot(200, this, realign);
    QTimer::singleShot(400, this, realign);
}

void TAlertLogForm::LogLoaded(AlertItemList &l)
{
    m_alerts.clear();
    // Null entries are dropped and the rest are copied, so the form owns its own items.
    for (const auto &e : l)
        if (e)
            m_alerts.push_back(std::make_unique<AlertLogItem>(*e));
    rebuildList();
}

void TAlertLogForm::rebuildList()
{
    m_list->clear();
    auto *clear = new QListWidgetItem(translate(QStringLiteral("Clear log")));
    clear->setData(kTagRole, kClearTag);
    m_list->addItem(clear);
    const QIcon camera(QPixmap::fromImage(resourceImage(QStringLiteral("IM221w"), {18, 18})));
    // The device sends the oldest first; the newest comes first here.
    for (int i = int(m_alerts.size()) - 1; i >= 0; --i) {
        const AlertLogItem &e = *m_alerts[size_t(i)];
        auto *item = new QListWidgetItem(e.Message);
        // The tag is the index into m_alerts, so the list can run in reverse order and still find
        // each item.
        item->setData(kTagRole, i);
        item->setData(kDetailRole, e.When);
        // Only ids of 1 and above get the camera mark, matching the click handler, which ignores
        // snapshot 0 and below.
        if (e.snapshot >= 1)
            item->setIcon(camera);
        m_list->addItem(item);
    }
    m_list->setCurrentRow(-1);
    m_list->clearSelection();
}

void TAlertLogForm::AlertsLVItemClick(QListWidgetItem *AItem)
{
    if (!AItem || !AItem->data(kTagRole).isValid())
        return; // "Loading..."
    const int tag = AItem->data(kTagRole).toInt();
    if (tag == kClearTag) {
        // Whole seconds since 1970 in UTC: later openings ask only for what
        // the device records after this moment.
        if (TkavroSettings *a = m_quib.activeAccount()) {
            a->AlertSinceWhen = QDateTime::currentSecsSinceEpoch();
            m_quib.saveSettings();
        }
        m_alerts.clear();
        // Row 0 is the "Clear log" row, so it stays and every row after it is deleted.
        while (m_list->count() > 1)
            delete m_list->takeItem(1);
        m_list->clearSelection();
        return;
    }
    // Drops any tag that does not index m_alerts.
    if (tag < 0 || size_t(tag) >= m_alerts.size())
        return;
    const AlertLogItem &e = *m_alerts[size_t(tag)];
    if (e.snapshot <= 0)
        return;
    m_loading->show();
    m_loadingFrame = 0;
    // The first frame is drawn at once rather than after the first timer tick.
    loadingTick();
    m_loadingTimer.start();
    m_image1->clear();
    m_panel1->show();
    m_panel1->raise();
    // Remembered so that SnapShotLoad can drop answers to earlier taps.
    m_saveid = e.snapshot;
    m_quib.getSnapShot(e.snapshot, QString::number(e.snapdevice), e.snapac, nullptr);
}

void TAlertLogForm::SnapShotLoad(int nid, const QImage &bmp)
{
    // The loading frame stops on any answer, even one for an earlier tap, although the picture is
    // taken only for the current id.
    m_loadingTimer.stop();
    m_loading->hide();
    if (nid != m_saveid)
        return;
    // A null image leaves the panel up but empty; a click or Escape closes it.
    if (bmp.isNull()) {
        m_image1->clear();
        return;
    }
    // The picture is fitted into the label with its aspect ratio kept, so a wide image leaves
    // bands of the grey panel above and below.
    m_image1->setPixmap(QPixmap::fromImage(
        bmp.scaled(m_image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

bool TAlertLogForm::loadingShown() const
{
    // True only while the overlay is up and no answer has come yet.
    return m_panel1->isVisible() && m_loading->isVisible();
}

void TAlertLogForm::Image1Click()
{
    m_loadingTimer.stop();
    m_panel1->hide();
}

void TAlertLogForm::OKButtonClick()
{
    m_loadingTimer.stop();
    emit finished(kResultOK);
}

void TAlertLogForm::loadingTick()
{
    if (TLocalImages *images = kavro::cellImages())
        m_loading->setPixmap(QPixmap::fromImage(images->getResourceFrame(
            QStringLiteral("rotate"), kLoadingFrames, m_loadingFrame,
            QSize(kLoadingSide, kLoadingSide))));
    // The frame index runs 0 to 5 and back to 0.
    m_loadingFrame = (m_loadingFrame + 1) % kLoadingFrames;
}

void TAlertLogForm::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        // Escape closes the picture first, and closes the form only when no picture is shown.
        if (m_panel1->isVisible())
            Image1Click();
        else
            OKButtonClick();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool TAlertLogForm::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_image1 && e->type() == QEvent::MouseButtonRelease) {
        Image1Click();
        // The release is consumed so the label does nothing else with it.
        return true;
    }
    return QWidget::eventFilter(o, e);
}
