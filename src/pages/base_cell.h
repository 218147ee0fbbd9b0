#pragma once

#include "sinks.h"
#include "status_router.h"

#include "design.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPainter;
class QVariantAnimation;
class TkavroPageComponent;
class IkavroPage;
struct SceneListItem;

// One control on a page: a row of a list page or a control placed on a photo
// page. It holds the shared look (background, separator, left and right
// label, a box on either side), the colours, the selection flash, the
// enabled state driven by the profile, and the hooks through which the page
// feeds values. Rows are drawn in the classic look (flat rows with a
// separator) or, with design one, as cards grouped on the page background.
class TkavroBaseCell : public QWidget, public IkavroStatusReceiver, public IkavroCellSink
{
    Q_OBJECT
public:
    using OCCFunc = std::function<bool()>;

    static constexpr quint32 kFlashColor = 0xFF4682B4;
    static constexpr int kFlashMs = 300;
    static constexpr qint64 kScrollHoldMs = 400;

    // Geometry of design one, in units of the scale factor.
    static constexpr int kDesignRow = 80;
    static constexpr int kDesignShadow = 6;    // room for the card's shadow
    static constexpr int kDesignGroupGap = 34; // below a card that ends a group
    static constexpr int kDesignCardInset = 6; // the card is 12 narrower than the row
    static constexpr int kDesignLabelLeft = 25;
    static constexpr int kDesignValueRight = 31;
    static constexpr int kDesignLabelBottom = 5;
    static constexpr int kDesignHeader = 40;
    static constexpr int kDesignTopSpacer = 20;
    static constexpr int kDesignIcon = 36;
    static constexpr int kDesignBoxMargin = 25;    // outer margin of a box beside the labels
    static constexpr int kDesignBoxInner = 15;     // between the value and a right box
    static constexpr int kDesignHoldMs = 700;      // selection held before it fades back
    static constexpr int kDesignLongHoldMs = 1500; // the same for scene rows

    // pc may be null: a cell outside pages (previews, popups).
    TkavroBaseCell(QWidget *AOwner, TkavroPageComponent *pc);
    // Drops the cell's pending requests; it leaves its status router too.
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
    void DoAnimation(int aniType);
    void DelayedReverse();

    // The cell draws design one: design type 1 and not forced classic.
    bool DesignOne() const;
    // Set for cells without a component; they always draw classic.
    bool forceClassic = false;
    // Places an icon of the image cache (NR = 999: the device's image ID) on
    // the left or the right; in design one tinted with the accent colour.
    void setIcon(bool left, int NR, int ID, bool inv);

    // What a screen reader says of the row: its caption (the component's
    // name when the row shows none) and its value (the right label's text).
    QString accessibleCaption() const;
    virtual QString accessibleValue() const;
    // Space or Enter on the focused row: the row's tap.
    virtual void activateFromKeyboard();

    // The status ids this cell shows, for the status router.
    virtual QStringList statusIds() const;
    // The ids a plain cell of pc shows; the page registers a row not built
    // yet with the ids of its cell class.
    static QStringList statusIdsOf(const TkavroPageComponent *pc);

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
    // Design one: the space kept free below the row (a gap after a group's
    // last card), part of the widget's height but not of the row.
    int bottomMargin() const { return m_bottomMargin; }
    // The card drawn behind the row (design one only).
    bool hasCard() const { return m_card.has_value(); }
    const std::optional<kavro::TCardShape> &cardShape() const { return m_card; }
    QRect cardRect() const;
    // The card colour shown now (the selection flash included).
    QColor shownCardColor() const { return m_cardShown; }
    double SF() const { return m_SF; }

    // Shows the value of its status id as text on the right (cells of
    // types that have no class of their own).
    bool showsPlainValue = false;
    OCCFunc onClickCheck;
    // The scene editor's entry this cell edits (not owned). Such a cell
    // writes what the user sets into the entry and sends nothing to the
    // device; with preview set it also lets the device preview the entry.
    SceneListItem *sceneItem = nullptr;
    bool preview = false;
    // Values go to the device (not a scene entry's cell, not a preview).
    bool sendsToDevice() const { return !preview && !sceneItem; }
    // After the entry took a value: previews it when preview is set.
    void sceneItemChanged();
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

protected:
    // Text colour of a label (32-bit ARGB), through its palette.
    static void setLabelColor(QLabel *label, quint32 argb);
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // Space or Enter taps the row, Up and Down move to the row above or
    // below, Left and Right move the row's slider.
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintRow(QPainter &p);
    IkavroPage *page() const;
    // Runs the base tap steps; false when the tap is held back.
    bool baseSelectSteps();

    quint32 FfgColor = 0;
    quint32 FspColor = 0x88888888;
    quint32 FbgColor = 0;
    QString FEIS;
    QString Fextra;

private:
    bool m_keyActivation = false; // the tap running comes from a key
    // Moves the focus to the nearest row below (down) or above.
    void focusNeighbour(bool down);
    // Every pending request of this cell answers nobody.
    void RemoveFromSenders();
    void rebuildRow();
    void flashTo(const QColor &from, const QColor &to, bool fadeBack);
    // Design one.
    void applyDesignShape();
    void layoutDesign();
    void runDesignFlash(bool forward, bool fromSelected);
    void applyFlashColors(double t);
    quint32 designColor(kavro::PaletteRole role) const;
    int ds(double v) const;
    void showIconTint(const QColor &c);
    // Shows img as the left or right icon, replacing an earlier one.
    void placeIcon(bool left, const QImage &img, bool tint);
    bool isOrdinaryDesignCell() const;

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

    bool m_design = false;
    int m_bottomMargin = 0;
    std::optional<kavro::TCardShape> m_card;
    QPainterPath m_cardPathCache;
    QSize m_cardPathSize;
    QColor m_cardShown;
    QLabel *m_iconim = nullptr;
    QImage m_iconMask;
    bool m_iconTinted = true;
    QVariantAnimation *m_designAni = nullptr;
    bool m_aniForward = true;
    bool m_aniFromSelected = false;
    QColor m_rightSaved;
};

namespace kavro {
// A font of design one, sized in pixels like every other measure of a row
// (the role's size times the scale).
QFont designFont(FontRole role, double scale);
// Sets a widget's text colour (32-bit ARGB) through its palette; no style
// sheet, which would make the widget costly to build and to restyle.
void setTextColor(QWidget *w, quint32 argb);
// The picture for a label of the given logical size, drawn at the label's
// device pixel ratio (sharp at any scaling) and, when tint is not 0, in that
// colour (32-bit ARGB). Made once per picture, size, colour and ratio and
// shared by every label that shows it.
QPixmap iconPixmap(const QImage &img, QSize logical, qreal dpr, quint32 tint = 0);
} // namespace kavro
