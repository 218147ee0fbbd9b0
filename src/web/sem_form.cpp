/*
 * Shows a dialog with a scrolling list of appliances on the left and a chart page on the right.
 * Init installs two reply hooks on the shared shell, asks for the combined chart HTML and the
 * appliance JSON, and shows a waiting page and a loading row until the replies come in. The hooks
 * capture a QPointer, so a reply after the dialog is gone does nothing, and the destructor also
 * clears them. HTML replies decide whether the phase button is shown; JSON replies rebuild the
 * list cells.
 */
#include "sem_form.h"

#include "browser_frame.h"
#include "energy.h"
#include "energy_cells.h"
#include "languages.h"
#include "quib.h"
#include "web_page_text.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWebEngineView>

using namespace kavro::energy;

TSEMForm::TSEMForm(TQuib &quib, QWidget *parent) : QDialog(parent), m_quib(quib)
{
    setWindowTitle(kavro::translate(QStringLiteral("SEM")));
    resize(kWidth, kHeight);
    auto *outer = new QVBoxLayout(this);
    auto *panels = new QHBoxLayout;
    outer->addLayout(panels, 1);

    m_table = new QScrollArea(this);
    m_table->setWidgetResizable(true);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    // The stretch stays last: cells are inserted before it at count() - 1 and the loading label at
    // 0, so rows pack at the top.
    m_rowsLayout->addStretch(1);
    m_table->setWidget(m_rows);
    panels->addWidget(m_table, 1);

    webv = new TBrowserFrame(this);
    panels->addWidget(webv, 1);

    auto *buttons = new QHBoxLayout;
    SplitButton = new QPushButton(this);
    // Stays hidden until a chart that offers a choice of phases arrives.
    SplitButton->hide();
    OKButton = new QPushButton(kavro::translate(QStringLiteral("OK")), this);
    buttons->addWidget(SplitButton);
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    outer->addLayout(buttons);
    connect(OKButton, &QPushButton::clicked, this, [this] { accept(); });
    connect(SplitButton, &QPushButton::clicked, this, [this] {
        // A split page asks for the combined phases and the other way round.
        SplitButton->hide();
        // Asks for combined phases (true) when split phases are shown, and for split phases
        // (false) otherwise.
        askChart(splitphases);
    });
}

TSEMForm::~TSEMForm()
{
    // Answers still on their way find no window.
    if (m_quib.shell.semHtml || m_quib.shell.semJson) {
        m_quib.shell.semHtml = nullptr;
        m_quib.shell.semJson = nullptr;
    }
    // Deletes the list cells; the label and the other widgets are children of the dialog.
    CleanData();
}

void TSEMForm::CleanData()
{
    // Only the cells and the list are dropped here; the loading label is handled by UpdateList.
    qDeleteAll(m_cells);
    m_cells.clear();
    m_jsonlist = QJsonArray();
    m_haveList = false;
}

void TSEMForm::Init()
{
    CleanData();
    grid3 = false;
    splitphases = false;
    setWindowTitle(kavro::translate(QStringLiteral("SEM")));
    OKButton->setText(kavro::translate(QStringLiteral("OK")));
    // The window owns the hooks; a reply after it closed fills it unseen.
    QPointer<TSEMForm> self(this);
    // The hooks capture a QPointer rather than this, so a reply that comes after the dialog is
    // destroyed is dropped.
    m_quib.shell.semHtml = [self](const QString &html) {
        if (self)
            self->HTMLloaded(html);
    };
    m_quib.shell.semJson = [self](const QString &json) {
        if (self)
            self->JSONloaded(json);
    };
    m_htmlraw.clear();
    UpdateList();
    webv->loadDocument(kavro::web::semWindowPage(QString()));
    // The combined chart is asked for first; grid3 and splitphases stay false until HTML arrives.
    askChart(true);
    m_quib.getSEMjson(this, 0);
}

void TSEMForm::askChart(bool combined)
{
    m_quib.getSEMhtml(this, combined, 0, 0);
}

void TSEMForm::HTMLloaded(const QString &text)
{
    m_htmlraw = text;
    UpdateHTML();
}

void TSEMForm::UpdateHTML()
{
    // Both values come from the raw HTML on each reply, so the button text always follows the page
    // that came back.
    grid3 = kavro::web::semHasPhaseChoice(m_htmlraw);
    if (grid3) {
        splitphases = kavro::web::semShowsSplitPhases(m_htmlraw);
        SplitButton->setText(kavro::translate(splitphases ? QStringLiteral("Combined phases")
                                                          : QStringLiteral("Split phases")));
        SplitButton->show();
    } else {
        SplitButton->hide();
    }
    webv->loadDocument(kavro::web::semWindowPage(m_htmlraw));
}

void TSEMForm::JSONloaded(const QString &text)
{
    // A reply that is no list keeps the list shown.
    if (const std::optional<QJsonArray> list = readApplianceList(text)) {
        m_jsonlist = *list;
        m_haveList = true;
    }
    UpdateList();
}

void TSEMForm::UpdateList()
{
    qDeleteAll(m_cells);
    m_cells.clear();
    // The old label is always removed first, so at most one loading row exists.
    delete m_loading;
    m_loading = nullptr;
    if (!m_haveList) {
        m_loading = new QLabel(kavro::translate(QStringLiteral("Loading...")), m_rows);
        m_loading->setAlignment(Qt::AlignCenter);
        m_loading->setMinimumHeight(60);
        m_rowsLayout->insertWidget(0, m_loading);
        return;
    }
    for (const QJsonValue &v : std::as_const(m_jsonlist)) {
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        // A missing or non-numeric id reads as 0 and that entry is skipped.
        const quint64 id = quint64(o.value(QLatin1String("id")).toDouble());
        if (id == 0)
            continue;
        auto *cell = new TkavroSEMElementCell(m_rows, nullptr, id);
        cell->setFixedHeight(60);
        cell->setValue(QString::number(id), QString(), elementText(o), 0);
        // Inserted before the trailing stretch, in list order.
        m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, cell);
        m_cells.append(cell);
    }
    doLayoutTable();
}

void TSEMForm::doLayoutTable()
{
    for (TkavroSEMElementCell *c : std::as_const(m_cells))
        c->doLayout(this);
}

void TSEMForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The zoom is set again on each resize, only once the view exists.
    if (webv->view())
        webv->view()->setZoomFactor(kChartScale);
    // Cells are laid out again for the new width.
    doLayoutTable();
}
