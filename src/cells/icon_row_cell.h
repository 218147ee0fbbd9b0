#pragma once

#include "base_cell.h"

#include <QImage>
#include <QList>

class QTimer;
class TkavroIconRowCell;

// One square button of an icon row: a background and a picture for each of
// its two states, an action, and optionally a status rule that selects it.
class TRowIcon : public QWidget
{
    Q_OBJECT
public:
    static constexpr qint64 kLongPressMs = 1000;
    static constexpr int kMomentaryMs = 1000;

    TRowIcon(TkavroIconRowCell *row);

    void setBGSel(const QString &bgcs);
    void setBGUnsel(const QString &bgcu);
    void setFGSel(const QString &s);
    void setFGUnsel(const QString &s, bool fgcolorinv);
    void setStat(const QString &s);
    void PulsEnd();
    void doSelectup();
    void setStatus(bool selected);
    void setStatusInt(int val);
    void setStatusFloat(double val);
    void setStatusStr(const QString &val);
    void LearnScene();
    void IconClick();
    void setButtonEnabled(bool e);
    // Redraws both pictures for the look and the enabled state.
    void refreshImages();

    bool selected() const { return FSelected; }
    bool buttonEnabled() const { return m_buttonEnabled; }
    bool unsl() const { return !unslgr.isEmpty() && !unsles.isEmpty() && !unslva.isEmpty(); }
    bool slsl() const { return !slgr.isEmpty() && !sles.isEmpty() && !slva.isEmpty(); }
    // The pictures shown now (for tests): background and foreground.
    QImage shownBackground() const;
    QImage shownForeground() const;
    // The tint of the foreground shown now (0: none).
    quint32 shownForegroundTint() const;

    QString statusvaluetype = QStringLiteral("i");
    QString statuscondition;
    bool scenelearn = false;
    bool readonly = false;
    int puls = -1;
    int pulst = -1;
    double statusvaluefloat = 0;
    int statusvalueint = 0;
    QString statusid;
    QString unslgr, unsles, unslva;
    QString slgr, sles, slva;
    QString btype;
    QString actionv, actionev;
    bool hasBackground = false;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void sendTelegram(const QString &group, const QString &eis, const QString &value);
    void selectForAMoment();
    // The state from the value cached for the status id.
    void evaluateCached();
    QString cacheName() const;
    QImage foregroundFor(const QString &spec, bool inverted, bool *fullColour) const;

    TkavroIconRowCell *m_row;
    bool FSelected = false;
    QImage bgBmpUnsel, bgBmpSel, fgBmpUnsel, fgBmpSel;
    QString m_bgUnselName, m_bgSelName, m_fgSelSpec, m_fgUnselSpec;
    bool m_fgUnselInv = false;
    qint64 onmousedown = 0;
    bool ismousedown = false;
    bool longpress = false;
    bool m_buttonEnabled = true;
    bool fgFullColorSel = false, fgFullColorUnsel = false;
    QTimer *pulstimer = nullptr;
    QTimer *m_unselectTimer = nullptr;
};

// A row of up to ten square buttons ("iconrow").
class TkavroIconRowCell : public TkavroBaseCell
{
    Q_OBJECT
public:
    static constexpr int kMaxIcons = 10;

    TkavroIconRowCell(QWidget *AOwner, TkavroPageComponent *pc);
    ~TkavroIconRowCell() override;

    void Setextra(const QString &e) override;
    void RefreshImages() override;
    void RefreshValues() override;
    void doLayout(QObject *Sender) override;
    void processStatusString(const QString &group, const QString &value,
                             const QString &ttype) override;
    void setValue(const QString &id, const QString &eis, const QString &value, int tag) override;
    void setEnabledChanged(bool e) override;
    QStringList statusIds() const override;
    // The ids an icon row of pc shows: the base ids and the icons' status ids.
    static QStringList statusIdsOf(const TkavroPageComponent *pc);

    // Unselects every icon that jumps (to a page, an account or a menu).
    void unsetAllGotoPages();
    const QList<TRowIcon *> &icons() const { return m_icons; }
    bool lightForeground() const { return m_lightFg; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutIcons();

    QList<TRowIcon *> m_icons;
    double iconmarge = 6;
    double iconmarge2 = 6;
    double iconsize = 0;
    bool m_lightFg = false;
};
