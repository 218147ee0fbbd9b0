#pragma once

#include "sinks.h"
#include "status_router.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QVariantAnimation;
class TkavroPageComponent;
class IkavroPage;

// One control on a page: a row of a list page or a control placed on a photo
// page. It holds the shared look (background, separator, left and right
// label, a box on either side), the colours, the selection flash, the
// enabled state driven by the profile, and the hooks through which the page
// feeds values. Rows are drawn in the classic look.
class TkavroBaseCell : public QWidget, public IkavroStatusReceiver, public IkavroCellSink
{
    Q_OBJECT
public:
    using OCCFunc = std::function<bool()>;

    static constexpr quint32 kFlashColor = 0xFF4682B4;
    static constexpr int kFlashMs = 300;
    static constexpr qint64 kScrollHoldMs = 400;

    // pc may be null: a cell outside pages (previews, popups).
    TkavroBaseCell(QWidget *AOwner, TkavroPageComponent *pc);
    ~TkavroBaseCell() override;

    // Colours (32-bit ARGB).
    quint32 fgColor() const { return FfgColor; }
    quint32 bgColor() const { return FbgColor; }
    quint32 spColor() const { return FspColor; }
    virtual void SetfgColor(quint32 c);
    virtual void SetbgColor(quint32 c);
    virtual void SetspColor(quint32 c);

    // The component's extra settings; subclasses read their keys, base first.
    const QString &extra() const { return Fextra; }
    virtual void Setextra(const QString &e);

    // Value type code sent with values; "A…" to "K…" carry the main numbers 10 to 20.
    const QString &EIS() const { return FEIS; }
    void SetEIS(const QString &code);
    static QString decodeEIS(const QString &code);

    virtual void doLayout(QObject *Sender);
    // A tap on the row.
    virtual void SelectCell(QObject *Sender);
    void processGroupString(const QString &group, const QString &value,
                            const QString &ttype) override;
    void processStatusString(const QString &group, const QString &value,
                             const QString &ttype) override;
    virtual void RefreshValues();
    virtual void RefreshImages();
    void setValue(const QString &id, const QString &eis, const QString &value, int tag) override;
    virtual void willShow();
    virtual void willHide();
    virtual void didShow();
    virtual void HideWebsites();
    virtual void ShowWebsites();
    virtual bool doLongTap(double x, double y);
    virtual void updategrouping();
    virtual void setEnabledChanged(bool e);

    void setEnabled(bool e);
    bool Confirm(QObject *Sender, const QString &msg);
    bool isVis() const;
    void userActive();
    void RemoveFromSenders();
    void DoAnimation(int aniType);

    // The status ids this cell shows, for the status router.
    virtual QStringList statusIds() const;

    static QString decodeUnitText(const QString &text);

    TkavroPageComponent *pagecomponent() const { return m_pc; }
    QLabel *leftLabel() const { return m_leftLabel; }
    QLabel *rightLabel() const { return m_rightLabel; }
    QWidget *leftBox() const { return m_leftBox; }
    QWidget *rightBox() const { return m_rightBox; }
    // Places w (owned by the cell) left or right of the labels; nullptr clears.
    void setLeftBox(QWidget *w);
    void setRightBox(QWidget *w);
    // The rows drawn height (without a shadow margin).
    int innerHeight() const { return m_innerHeight; }
    void setRowHeight(int h);
    double SF() const { return m_SF; }

    // Shows the value of its status id as text on the right (cells of
    // types that have no class of their own).
    bool showsPlainValue = false;
    OCCFunc onClickCheck;
    QPointer<QObject> linkedObject;
    QObject *xOwner = nullptr;
    bool preview = false;
    bool prevHasShadow = false;
    bool isHeader = false;
    bool isTopSpacer = false;
    bool headerinvers = true;
    bool selectanimation = true;
    bool doNotSelectCell = false;
    bool isEnabled = true;
    bool donotsetheight = false;
    int animationType = 1;

    // The selection flash runs only when this is set (tests switch it off).
    static void setAnimationsEnabled(bool on);
    static bool animationsEnabled();

    // The background colour shown now (the flash included).
    QColor shownBackground() const { return m_shownBg; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    IkavroPage *page() const;
    // Runs the base tap steps; false when the tap is held back.
    bool baseSelectSteps();

    quint32 FfgColor = 0;
    quint32 FspColor = 0x88888888;
    quint32 FbgColor = 0;
    QString FEIS;
    QString Fextra;

private:
    void rebuildRow();
    void flashTo(const QColor &from, const QColor &to, bool fadeBack);

    TkavroPageComponent *m_pc = nullptr;
    double m_SF = 1.0;
    int m_innerHeight = 50;
    QLabel *m_leftLabel = nullptr;
    QLabel *m_rightLabel = nullptr;
    QWidget *m_leftBox = nullptr;
    QWidget *m_rightBox = nullptr;
    QVariantAnimation *m_BGani = nullptr;
    QColor m_shownBg;
    bool m_pressed = false;
};
