#include "base_cell.h"

#include "cell_actions.h"
#include "page.h"
#include "page_component.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace {
bool g_animations = true;

QString colorCss(quint32 argb)
{
    const QColor c = QColor::fromRgba(argb);
    return QStringLiteral("color: rgba(%1,%2,%3,%4);")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}
} // namespace

namespace kavro {
IkavroPage *findPage(const QWidget *w)
{
    for (QWidget *p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
        if (auto *page = dynamic_cast<IkavroPage *>(p))
            return page;
    }
    return nullptr;
}
} // namespace kavro

void TkavroBaseCell::setAnimationsEnabled(bool on)
{
    g_animations = on;
}

bool TkavroBaseCell::animationsEnabled()
{
    return g_animations;
}

TkavroBaseCell::TkavroBaseCell(QWidget *AOwner, TkavroPageComponent *pc)
    : QWidget(AOwner), xOwner(AOwner), m_pc(pc)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_shownBg = QColor(Qt::transparent);

    m_leftLabel = new QLabel(this);
    m_leftLabel->setTextFormat(Qt::PlainText);
    m_leftLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_leftLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_rightLabel = new QLabel(this);
    m_rightLabel->setTextFormat(Qt::PlainText);
    m_rightLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(15, 0, 5, 1);
    row->setSpacing(5);
    rebuildRow();

    const bool groupHeader = pc && pc->cType() == QLatin1String("groupheader");
    setRowHeight(groupHeader ? 35 : 50);

    m_BGani = new QVariantAnimation(this);
    m_BGani->setDuration(kFlashMs);
    connect(m_BGani, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_shownBg = v.value<QColor>();
        update();
    });

    if (pc)
        setEnabledChanged(pc->isEnabled());
}

TkavroBaseCell::~TkavroBaseCell() = default;

void TkavroBaseCell::rebuildRow()
{
    auto *row = static_cast<QHBoxLayout *>(layout());
    while (row->count() > 0)
        delete row->takeAt(0);
    if (m_leftBox)
        row->addWidget(m_leftBox, 0, Qt::AlignVCenter);
    row->addWidget(m_leftLabel, 1);
    row->addWidget(m_rightLabel, 0);
    if (m_rightBox)
        row->addWidget(m_rightBox, 0, Qt::AlignVCenter);
    row->setContentsMargins(m_leftBox ? 5 : 15, 0, 5, 1);
}

void TkavroBaseCell::setLeftBox(QWidget *w)
{
    // A box placed again shows again, even when it was hidden meanwhile.
    if (m_leftBox == w) {
        if (w)
            w->show();
        return;
    }
    if (m_leftBox)
        m_leftBox->hide();
    m_leftBox = w;
    if (w) {
        w->setParent(this);
        w->show();
    }
    rebuildRow();
}

void TkavroBaseCell::setRightBox(QWidget *w)
{
    // A box placed again shows again, even when it was hidden meanwhile.
    if (m_rightBox == w) {
        if (w)
            w->show();
        return;
    }
    if (m_rightBox)
        m_rightBox->hide();
    m_rightBox = w;
    if (w) {
        w->setParent(this);
        w->show();
    }
    rebuildRow();
}

void TkavroBaseCell::setRowHeight(int h)
{
    m_innerHeight = h;
    setFixedHeight(h);
}

void TkavroBaseCell::SetfgColor(quint32 c)
{
    FfgColor = c;
    quint32 shown = c;
    if (!isEnabled)
        shown = (c & 0x00FFFFFF) | (((c >> 24) >> 1) << 24);
    m_leftLabel->setStyleSheet(colorCss(shown));
    m_rightLabel->setStyleSheet(colorCss(c));
    // Subclasses re-apply their colour-dependent settings.
    Setextra(Fextra);
}

void TkavroBaseCell::SetbgColor(quint32 c)
{
    FbgColor = c;
    update();
}

void TkavroBaseCell::SetspColor(quint32 c)
{
    FspColor = c;
    update();
}

void TkavroBaseCell::Setextra(const QString &e)
{
    Fextra = e;
    if (isHeader)
        headerinvers = !(m_pc && m_pc->extraraw().contains(QLatin1String("colorinvert=0")));
}

QString TkavroBaseCell::decodeEIS(const QString &code)
{
    if (code.isEmpty())
        return code;
    const QChar c = code.at(0);
    if (c >= QLatin1Char('A') && c <= QLatin1Char('K'))
        return QString::number(10 + (c.unicode() - 'A')) + code.mid(2);
    return code;
}

void TkavroBaseCell::SetEIS(const QString &code)
{
    FEIS = decodeEIS(code);
}

void TkavroBaseCell::doLayout(QObject *)
{
    if (auto *row = layout())
        row->activate();
}

IkavroPage *TkavroBaseCell::page() const
{
    return kavro::findPage(this);
}

bool TkavroBaseCell::baseSelectSteps()
{
    if (doNotSelectCell)
        return false;
    if (IkavroPage *p = page()) {
        const qint64 scrolled = p->lastScrollMs();
        if (scrolled > 0 && kavro::cellClockMs() - scrolled < kScrollHoldMs)
            return false;
    }
    userActive();
    if (onClickCheck && !onClickCheck())
        return false;
    if (selectanimation)
        DoAnimation(1);
    kavro::cellActions().userAction();
    return true;
}

void TkavroBaseCell::SelectCell(QObject *)
{
    baseSelectSteps();
}

void TkavroBaseCell::processGroupString(const QString &, const QString &, const QString &) {}

void TkavroBaseCell::processStatusString(const QString &group, const QString &value,
                                         const QString &)
{
    if (!m_pc)
        return;
    if ((m_pc->en == 2 || m_pc->en == 3) && m_pc->encid != 0 &&
        group == QString::number(m_pc->encid))
        RefreshValues();
    if (showsPlainValue && !m_pc->statusgroup().isEmpty() && group == m_pc->statusgroup())
        m_rightLabel->setText(value);
}

void TkavroBaseCell::RefreshValues()
{
    if (!m_pc)
        return;
    setEnabled(m_pc->isEnabled());
    // A row of a type without a class of its own still shows its value.
    if (showsPlainValue && !m_pc->statusgroup().isEmpty())
        kavro::cellActions().getValueForGroup(m_pc->statusgroup(), this, 0);
}

void TkavroBaseCell::RefreshImages() {}

void TkavroBaseCell::setValue(const QString &id, const QString &, const QString &value, int)
{
    if (showsPlainValue && m_pc && !id.isEmpty() && id == m_pc->statusgroup())
        m_rightLabel->setText(value);
}

void TkavroBaseCell::willShow() {}
void TkavroBaseCell::willHide() {}
void TkavroBaseCell::didShow() {}
void TkavroBaseCell::HideWebsites() {}
void TkavroBaseCell::ShowWebsites() {}

bool TkavroBaseCell::doLongTap(double, double)
{
    return false;
}

void TkavroBaseCell::updategrouping()
{
    setRowHeight(m_innerHeight);
}

void TkavroBaseCell::setEnabled(bool e)
{
    if (e != isEnabled)
        setEnabledChanged(e);
}

void TkavroBaseCell::setEnabledChanged(bool e)
{
    isEnabled = e;
    doNotSelectCell = !e;
    if (FfgColor != 0) {
        quint32 shown = FfgColor;
        if (!e)
            shown = (FfgColor & 0x00FFFFFF) | (((FfgColor >> 24) >> 1) << 24);
        m_leftLabel->setStyleSheet(colorCss(shown));
    }
}

bool TkavroBaseCell::Confirm(QObject *Sender, const QString &msg)
{
    kavro::cellActions().userAction();
    IkavroPage *p = page();
    return p && p->Confirm(Sender, msg);
}

bool TkavroBaseCell::isVis() const
{
    if (isHidden())
        return false;
    const IkavroPage *p = page();
    return p && p->isVis();
}

void TkavroBaseCell::userActive()
{
    kavro::cellActions().userAction();
    if (IkavroPage *p = page())
        p->userActive();
}

void TkavroBaseCell::RemoveFromSenders()
{
    kavro::cellActions().removeAllSenders(this);
}

QStringList TkavroBaseCell::statusIds() const
{
    QStringList ids;
    if (!m_pc)
        return ids;
    if (!m_pc->statusgroup().isEmpty())
        ids << m_pc->statusgroup();
    if ((m_pc->en == 2 || m_pc->en == 3) && m_pc->encid != 0)
        ids << QString::number(m_pc->encid);
    return ids;
}

void TkavroBaseCell::flashTo(const QColor &from, const QColor &to, bool fadeBack)
{
    m_BGani->stop();
    m_BGani->disconnect(this, nullptr);
    connect(m_BGani, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_shownBg = v.value<QColor>();
        update();
    });
    m_BGani->setStartValue(from);
    m_BGani->setEndValue(to);
    if (fadeBack) {
        connect(m_BGani, &QVariantAnimation::finished, this,
                [this, to] { flashTo(to, QColor(Qt::transparent), false); });
    }
    m_BGani->start();
}

void TkavroBaseCell::DoAnimation(int aniType)
{
    // Cells without a component never flash.
    if (!m_pc)
        return;
    animationType = aniType;
    if (!g_animations)
        return;
    // The row lights up steel blue after the tap and fades out.
    const QColor flash = QColor::fromRgba(kFlashColor);
    if (aniType == 4)
        flashTo(flash, QColor(Qt::transparent), false);
    else
        flashTo(QColor(Qt::transparent), flash, aniType != 3);
}

QString TkavroBaseCell::decodeUnitText(const QString &text)
{
    static const std::pair<const char *, const char *> kCodes[] = {
        {"*e;", "\u20ac"}, {"*s;", " "}, {"*p;", "%"}, {"*k;", ","}, {"*i;", "="},
        {"*n;", "&"},      {"*g;", "°"}, {"*2;", "²"}, {"*3;", "³"}};
    QString s = text;
    for (const auto &[code, repl] : kCodes)
        s.replace(QString::fromUtf8(code), QString::fromUtf8(repl), Qt::CaseInsensitive);
    return s;
}

void TkavroBaseCell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (FbgColor != 0)
        p.fillRect(rect(), QColor::fromRgba(FbgColor));
    if (m_shownBg.alpha() > 0)
        p.fillRect(rect(), m_shownBg);
    p.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(FspColor));
}

void TkavroBaseCell::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void TkavroBaseCell::mouseReleaseEvent(QMouseEvent *event)
{
    const bool tap = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (tap)
        SelectCell(this);
}
