// Replies carrying the scene, schedule, simulation and alert-log documents:
// read whole, then handed to whoever asked through the controller's events.
#include "quib.h"

#include "exchange_docs.h"
#include "languages.h"
#include "log.h"
#include "request.h"

// Maps a request kind to the message shown when its reply can't be read; kinds 7, 17 and 24 share
// one text, 9 and 10 share another, and every other kind gets the generic one.
QString TQuib::exchangeErrorText(int kind)
{
    switch (kind) {
    case 6:
        return QStringLiteral("Error retrieving scenarios");
    case 7:
    case 17:
    case 24:
        return QStringLiteral("Error retrieving scenario");
    case 9:
    case 10:
        return QStringLiteral("Error retrieving schedules");
    case 15:
        return QStringLiteral("Error updating alert log");
    case 30:
        return QStringLiteral("Error retrieving simulation data");
    default:
        return QStringLiteral("An error occured.");
    }
}

// Parses the reply text with the parser for the request's kind and passes the result to that
// kind's callback only when the parse is complete; an unset callback drops the result silently. A
// failed parse is logged and reported through onExchangeError, while an unknown kind returns with
// nothing logged.
void TQuib::dispatchExchange(TkavroRequest *req)
{
    const int kind = req->toDo;
    const QString &text = req->requestResultString;
    // The translated label goes to the scene and parts parsers; it is looked up for every kind,
    // whether that kind uses it or not.
    const QString scripts = kavro::translate(QStringLiteral("Scripts"));
    QString error;

    switch (kind) {
    case 6: {
        kavro::SceneListResult r = kavro::parseScenesXML(text);
        if (!r.complete)
            error = r.error;
        else if (onScenesListLoaded)
            onScenesListLoaded(r.scenes, r.canAdd);
        break;
    }
    case 7:
    case 24: {
        kavro::SceneDetailResult r = kavro::parseSceneXML(text, scripts);
        // A reply that created a scene reports its new id and name; otherwise items are passed
        // only for a nonzero scene id, so a complete reply with scene id 0 reaches no callback and
        // raises no error.
        if (!r.complete)
            error = r.error;
        else if (r.isNewScene) {
            if (onSceneAdded)
                onSceneAdded(r.newId, r.newName);
        } else if (r.sceneId != 0 && onSceneItemsLoaded) {
            onSceneItemsLoaded(r.sceneId, r.inScene, r.notInScene);
        }
        break;
    }
    case 9: {
        // The known sunrise and sunset go into the parser and are replaced only after a complete
        // parse, so a failed reply keeps the old times.
        kavro::SchedulesResult r = kavro::parseschedulersXML(text, m_sunrisetime, m_sunsettime);
        if (!r.complete) {
            error = r.error;
            break;
        }
        m_sunrisetime = r.sunrisetime;
        m_sunsettime = r.sunsettime;
        if (onSchedulersLoaded)
            onSchedulersLoaded(r.schedules);
        break;
    }
    case 10: {
        kavro::PartsResult r = kavro::parsePartsXML(text, scripts);
        if (!r.complete)
            error = r.error;
        else if (onPartsItemsLoaded)
            onPartsItemsLoaded(r.parts);
        break;
    }
    case 15: {
        kavro::AlertLogResult r = kavro::parseAlertLogXML(text);
        if (!r.complete)
            error = r.error;
        else if (onAlertsLoaded)
            onAlertsLoaded(r.alerts);
        break;
    }
    case 17: {
        kavro::CommandTreeResult r = kavro::parseCommandsXML(text);
        if (!r.complete)
            error = r.error;
        else if (onCommandsLoaded)
            onCommandsLoaded(r.commands);
        break;
    }
    case 30: {
        kavro::SimulationResult r = kavro::parseSimulationXML(text);
        if (!r.complete)
            error = r.error;
        else if (onSimuItemsLoaded)
            onSimuItemsLoaded(r.ok, r.entries, r.readOnly, r.status);
        break;
    }
    default:
        return;
    }
    // An incomplete parse whose error text is empty is neither logged nor reported.
    if (!error.isEmpty()) {
        kavro::Log(QStringLiteral("Reply of kind %1 not read: %2").arg(kind).arg(error));
        if (onExchangeError)
            onExchangeError(kind, error);
    }
}
