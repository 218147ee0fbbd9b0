/*
 * Turns the program's arguments into a TCommandLine, starting from the given window rectangle and
 * changing fields as arguments match; commandLineHelp gives the usage text. Positions are worked
 * out from the window's size as passed in and the screen size, never from a --size given on the
 * same line. When several arguments set the same field, the later one wins. Arguments that match
 * nothing, or whose numbers do not parse, leave the fields as they were.
 */
#include "command_line.h"

#include <cmath>
#include <utility>

namespace kavro {

namespace {

// Rounds halves away from zero through lround: half(1119) is 560, half(−101) is −51.
int half(int v)
{
    return int(std::lround(double(v) / 2.0));
}

} // namespace

TCommandLine parseCommandLine(const QStringList &args, const QRect &window, const QSize &screen)
{
    TCommandLine c;
    c.wwl = window.left();
    c.WWt = window.top();
    c.WWw = window.width();
    c.WWh = window.height();
    const int w = window.width();
    const int h = window.height();
    const int sw = screen.width();
    const int sh = screen.height();
    static const QString pinFile = QStringLiteral("--kiosk-pin-file=");

    // Every argument is tested against every option, in this order.
    for (const QString &a : args) {
        if (a.startsWith(QLatin1String("--size"))) {
            // mid(7) skips "--size="; "--size=800x600" gives 800 and 600, and each part is taken
            // only if it parses, so "--size=800xabc" changes only the width. With fewer than two
            // parts the size stays, but the state still becomes Normal.
            const QStringList parts = a.mid(7).split(QLatin1Char('x'));
            if (parts.size() >= 2) {
                bool ok = false;
                const int nw = parts.at(0).toInt(&ok);
                if (ok)
                    c.WWw = nw;
                const int nh = parts.at(1).toInt(&ok);
                if (ok)
                    c.WWh = nh;
            }
            c.ws = StartWindowState::Normal;
        }
        if (a == QLatin1String("--position=center")) {
            // Example: screen 1920 wide and window 801 wide give half(1119) = 560.
            c.wwl = half(sw - w);
            c.WWt = half(sh - h);
            c.ws = StartWindowState::Normal;
        }
        if (a == QLatin1String("--position=left")) {
            c.wwl = 0;
            c.WWt = half(sh - h);
            c.ws = StartWindowState::Normal;
        }
        if (a == QLatin1String("--position=right")) {
            // A window wider than the screen gets a negative left edge here.
            c.wwl = sw - w;
            c.WWt = half(sh - h);
            c.ws = StartWindowState::Normal;
        }
        if (a == QLatin1String("--position=top")) {
            c.wwl = half(sw - w);
            c.WWt = 0;
            c.ws = StartWindowState::Normal;
        }
        if (a == QLatin1String("--position=bottom")) {
            c.wwl = half(sw - w);
            c.WWt = sh - h;
            c.ws = StartWindowState::Normal;
        }
        // The window state is left by whichever of size, position, maximized or minimized comes
        // last.
        if (a == QLatin1String("--maximized"))
            c.ws = StartWindowState::Maximized;
        if (a == QLatin1String("--minimized"))
            c.ws = StartWindowState::Minimized;
        // "--kiosk-pin-file=" is an option of its own, not a kiosk PIN.
        if (a.startsWith(pinFile)) {
            c.kioskPinFile = a.mid(pinFile.size());
            c.kioskMode = true;
            c.openFullscreen = true;
        } else if (a.startsWith(QLatin1String("--kiosk"))) {
            // mid(8) skips "--kiosk=", so a bare "--kiosk" leaves the PIN empty.
            c.kioskPIN = a.mid(8);
            c.kioskMode = true;
            c.openFullscreen = true;
        }
        if (a.startsWith(QLatin1String("--screenshot=")))
            c.screenshot = a.mid(13);
        if (a.startsWith(QLatin1String("--quit-after="))) {
            bool ok = false;
            // 13 is the length of "--quit-after="; a negative or non-numeric value is ignored.
            const int ms = a.mid(13).toInt(&ok);
            if (ok && ms >= 0)
                c.quitAfterMs = ms;
        }
        if (a == QLatin1String("--quit-when-shown"))
            c.quitWhenShown = true;
        // Each match is appended, so repeated options pile up in the order given.
        for (const QLatin1String prefix :
             {QLatin1String("--tap="), QLatin1String("--menu="), QLatin1String("--shot=")}) {
            if (!a.startsWith(prefix))
                continue;
            // TEXT@MS: the text may hold "@" itself; the last one starts the time.
            const QString item = a.mid(prefix.size());
            // Example: "--tap=A@B@500" gives the item "A@B@500", at 3, the text "A@B" and 500 ms.
            // Requiring at > 0 rejects both an empty text and a missing "@".
            const qsizetype at = item.lastIndexOf(QLatin1Char('@'));
            bool ok = at > 0;
            const int ms = ok ? item.mid(at + 1).toInt(&ok) : 0;
            if (!ok || ms < 0)
                continue;
            if (prefix == QLatin1String("--tap="))
                c.taps.append(TTap{item.left(at), ms});
            else if (prefix == QLatin1String("--menu="))
                c.menus.append(TTap{item.left(at), ms});
            else
                c.shots.append(TShot{item.left(at), ms});
        }
        // Pairs each prefix with the field it sets; only 1 to 3 is taken, and anything else keeps
        // the earlier value.
        for (auto [prefix, target] :
             {std::pair{QLatin1String("--demo="), &c.demo},
              std::pair{QLatin1String("--demo-if-unset="), &c.demoIfUnset}}) {
            if (!a.startsWith(prefix))
                continue;
            bool ok = false;
            const int n = a.mid(prefix.size()).toInt(&ok);
            if (ok && n >= 1 && n <= 3)
                *target = n;
        }
        if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            c.help = true;
    }
    return c;
}

QString commandLineHelp()
{
    return QStringLiteral(
        "Usage: kavro [options]\n"
        "  --size=WxH              window width and height\n"
        "  --position=center|left|right|top|bottom\n"
        "                          place the window (with its size before --size)\n"
        "  --maximized             start maximised (full screen)\n"
        "  --minimized             start minimised\n"
        "  --kiosk[=PIN]           kiosk mode: full screen, no menu, no closing;\n"
        "                          the PIN unlocks leaving full screen\n"
        "  --kiosk-pin-file=PATH   kiosk mode with the PIN read from the file's first line\n"
        "  --screenshot=FILE       save a PNG of the window once the first layout shows\n"
        "  --quit-after=MS         close normally after MS milliseconds\n"
        "  --quit-when-shown       close normally once the first pages have been painted\n"
        "  --tap=CAPTION@MS        tap the first control showing CAPTION, MS milliseconds\n"
        "                          after the window shows (may be given more than once)\n"
        "  --menu=ENTRY@MS         open the menu entry ENTRY (\"Scenarios\", \"Open settings\",\n"
        "                          ...), MS milliseconds after the window shows\n"
        "  --shot=FILE@MS          save a PNG of the window with any open popup or dialog,\n"
        "                          MS milliseconds after the window shows (may be repeated)\n"
        "  --demo=N                start demo home N (1, 2 or 3)\n"
        "  --demo-if-unset=N       start demo home N when no account is set up\n"
        "  --help                  this text\n");
}

} // namespace kavro
