#!/usr/bin/env python3
"""Checks the profile documents of the three demo homes.

    check_demo_profiles.py [--dir resources/demo/profiles] [--no-regenerate]

For each of the 24 files Demo1DE.xml ... Demo3SV.xml:
  - it exists, is UTF-8, is well-formed XML with the root "components";
  - it has a frame tree and a start page, and the start page is a list page;
  - every page number that a row links to exists, every page can be reached
    from the start page, rows follow their page in increasing order;
  - every group address a control sends to (send group, and the groups in
    its extra settings) is one the simulator knows, and every status a
    control shows is a status index the simulator keeps;
  - a control that sends and shows a status sends to a group that sets that
    status (so it reacts), and nothing sends a fraction to a whole-number
    status;
  - photo pages name their picture and place every icon on it (inside one
    room of the floor plans whose geometry is known);
  - icons, switch icon sets and picture ids exist.
Across the eight languages of one demo the documents have the same
structure (types, groups, statuses, values, order, frames and settings);
only captions and the language-dependent texts inside extra settings
differ, and no caption is left in English in another language unless it is
a name or unit that reads the same there.
Finally the files must equal what tools/make-demo-profiles.py writes now.

Prints one line per fault; exit status 1 when there is a fault, 0 otherwise.
"""

import argparse
import importlib.util
import re
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

LANGUAGES = ["DE", "EN", "ES", "FR", "IT", "NL", "RU", "SV"]
DEMOS = [1, 2, 3]
DESIGN_PREF = {1: {"1004"}, 2: {"1001"}, 3: {"0", None}}

# The simulator: group address -> status index.
GROUPS = {
    "0/0/8": 1, "1/3/7": 2, "0/0/3": 3, "1/3/2": 4, "1/3/17": 5, "1/3/22": 6, "1/3/27": 7,
    "0/0/13": 8, "0/1/2": 9, "0/4/2": 10, "0/3/2": 11, "1/0/2": 12, "0/2/2": 13, "1/1/2": 14,
    "1/1/7": 15, "1/1/17": 16, "1/2/2": 17, "1/3/12": 68, "1/2/7": 70, "2/1/31": 18,
    "0/4/5": 19, "0/1/5": 20, "0/4/7": 21, "1/3/30": 22, "1/2/0": 28, "1/2/5": 29, "0/3/0": 30,
    "1/0/0": 31, "0/0/1": 32, "0/0/11": 33, "0/0/6": 34, "0/1/0": 35, "1/1/15": 36,
    "1/1/5": 37, "1/1/0": 38, "0/2/0": 39, "0/4/0": 40, "1/3/10": 41, "1/3/5": 42, "1/3/0": 43,
    "1/3/15": 44, "1/3/20": 45, "1/3/25": 46, "2/1/12": 58, "0/5/0": 71, "2/0/1": 72,
    "2/1/0": 73, "2/1/1": 74, "0/0/16": 75, "0/2/5": 76, "5/0/1": 85, "5/0/2": 86, "5/0/3": 87,
}
# Groups with an effect of their own; those that set a status name it.
SPECIAL_GROUPS = {"3/1/0": 23, "0/0/0": 23, "4/0/2": 67, "4/0/3": 78, "4/0/4": None,
                  "4/0/5": None, "4/0/6": None, "4/0/7": None, "4/0/8": None}
FLOAT_STATUSES = set(range(1, 18)) | {68, 70, 59, 60, 61, 62, 63, 64, 65, 66, 67, 88}
INT_STATUSES = (set(range(18, 24)) | set(range(28, 47)) | {58, 69} | set(range(71, 77))
                | {78, 85, 86, 87, 89})
# The simulator's wall clock, seconds since 1970 in local time.
CLOCK_STATUS = 89
STATUSES = FLOAT_STATUSES | INT_STATUSES
SCENES = {23, 77, 47, 24, 54, 51}
DEMO3_SCENES = {3, 2, 23, 20, 10, 12}
HVAC_MODES = {0, 1, 2, 3, 4, 5}

# Picture ids that demo mode maps to its own pictures.
PICTURES = {100001, 19, 22, 100002, 100003, 100004, 100005, 100006, 100007, 100008, 16, 20,
            100009, 100010, 18, 21, 400001, 400019, 300011, 400007, 400009, 400015, 400011,
            400016}
PLAN_PICTURES = {1: {400001, 400019, 400007, 400009, 400015, 400011}, 2: {400016}, 3: set()}
# Rooms of the floor-plan pictures, in picture pixels of a 1200 x 800 plan.
PLAN_ROOMS = {
    400001: {"living room": (0, 0, 560, 480), "kitchen": (560, 0, 1200, 360),
             "hall": (560, 360, 800, 800), "bedroom": (800, 360, 1200, 800),
             "bathroom": (0, 480, 300, 800), "study": (300, 480, 560, 800)},
    400016: {"reception": (0, 0, 400, 400), "meeting room": (400, 0, 800, 400),
             "director": (800, 0, 1200, 400), "open office": (0, 400, 800, 800),
             "kitchenette": (800, 400, 1000, 800), "server room": (1000, 400, 1200, 800)},
}
PLAN_ROOMS[400019] = PLAN_ROOMS[400001]
PLAN_W, PLAN_H = 1200, 800

ROW_TYPES = {"switch", "dimmer", "page", "subpage", "sendvalue", "tempc", "inten", "wind",
             "press", "humid", "tempcontrol", "rgb", "camera", "time", "freevalue",
             "freecontrol", "flextext", "iconrow", "text", "sonos", "rtc", "url", "graph",
             "groupheader", "albumcover", "staticimage", "weatherinfo", "ocppcharger",
             "semelement"}
# Types whose status group is a value of the simulator.
VALUE_TYPES = {"switch", "dimmer", "tempc", "inten", "wind", "press", "humid", "freevalue",
               "tempcontrol", "freecontrol", "flextext"}
# Texts inside extra settings that belong to the language.
LANGUAGE_KEYS = {"desc", "yname", "Y2yname", "units", "preunits"}
# Names and units that read the same in English and in other languages.
SAME_AS_ENGLISH = {"TV", "UPS", "Wi-Fi", "°C", "kW", "kWh"}
SWITCH_CODES = {"SW%03d" % n for n in range(1, 31)} | {"SW999"}
CYRILLIC = re.compile("[\u0400-\u04FF]")


class Checker:
    def __init__(self):
        self.faults = []

    def fault(self, where, msg):
        self.faults.append("%s: %s" % (where, msg))


def split_extra(extra):
    """Key=value items of an extra text; items without "=" are skipped."""
    items = []
    for item in extra.split(","):
        parts = item.split("=")
        if len(parts) >= 2:
            items.append((parts[0], parts[1]))
    return items


def extra_value(extra, key):
    """Last match, key compared without letter case (as the cells look up)."""
    found = None
    for k, v in split_extra(extra):
        if k.lower() == key.lower():
            found = v
    return found


def normalised_extra(extra):
    out = []
    for item in extra.split(","):
        parts = item.split("=")
        if len(parts) >= 2 and parts[0] in LANGUAGE_KEYS:
            out.append(parts[0] + "=*")
        else:
            out.append(item)
    return ",".join(out)


def language_texts(extra):
    return [(k, v) for k, v in split_extra(extra) if k in ("desc",)]


def to_int(text):
    try:
        return int(text)
    except (TypeError, ValueError):
        return None


def to_float(text):
    try:
        return float(text)
    except (TypeError, ValueError):
        return None


def known_icons(root):
    """Names of the built-in pictures, from the icon table of the model."""
    path = root / "src" / "model" / "icon_table.cpp"
    if not path.is_file():
        return None
    names = set(re.findall(r'\(\s*"([^"]+)"', path.read_text(encoding="utf-8")))
    # Shutter sets are written through a macro.
    for s in range(1, 6):
        for b in range(1, 6):
            names.add("blinds0%d-%d" % (s, b))
    names = {n.lower() for n in names}
    # A table written in another form is not checked against.
    return names if {"im001", "im241", "design01icon5"} <= names else None


class Doc:
    """One profile document, read the way the client reads it."""

    def __init__(self, path, chk):
        self.path = path
        self.name = path.name
        self.ok = False
        self.components = []
        self.frames = []
        self.singles = {}
        try:
            data = path.read_bytes()
        except OSError as e:
            chk.fault(self.name, "cannot read: %s" % e)
            return
        try:
            data.decode("utf-8")
        except UnicodeDecodeError as e:
            chk.fault(self.name, "not UTF-8: %s" % e)
            return
        try:
            root = ET.fromstring(data)
        except ET.ParseError as e:
            chk.fault(self.name, "not well-formed XML: %s" % e)
            return
        if root.tag != "components":
            chk.fault(self.name, "root element is %r, not 'components'" % root.tag)
            return
        for el in root.iter():
            if el.tag == "component":
                comp = {}
                for f in ("page", "order", "type", "sendgroup", "desc", "statusgroup", "value",
                          "extra", "rawextra", "iex"):
                    child = el.find(f)
                    comp[f] = (child.text or "") if child is not None else ""
                comp["page"] = to_int(comp["page"]) or 0
                comp["order"] = to_int(comp["order"]) or 0
                comp["iex"] = to_int(comp["iex"]) or 0
                self.components.append(comp)
            elif el.tag == "frame":
                self.frames.append(tuple((c.tag, c.text or "") for c in el if c.tag != "frames"))
            elif el.tag in ("startpage", "design_pref", "md5", "returnpage", "returnpagetime",
                            "allow_fullcolor_icons", "force_design"):
                self.singles[el.tag] = (el.text or "").strip()
        self.ok = True

    def pages(self):
        return {c["page"]: c for c in self.components if c["type"] == "page"}

    def rows(self):
        return [c for c in self.components if c["type"] != "page"]

    def structure(self):
        comps = [(c["page"], c["order"], c["type"], c["sendgroup"], c["statusgroup"], c["value"],
                  normalised_extra(c["extra"]), normalised_extra(c["rawextra"]), c["iex"])
                 for c in self.components]
        singles = {k: v for k, v in self.singles.items()}
        return comps, self.frames, singles


def check_document(demo, doc, chk, icons):
    n = doc.name
    pages = doc.pages()

    # Frames and start page.
    if not doc.frames:
        chk.fault(n, "no frame")
    start = to_int(doc.singles.get("startpage"))
    if not start or start < 1:
        chk.fault(n, "no start page")
    elif start not in pages:
        chk.fault(n, "start page %d is not a page" % start)
    elif pages[start]["iex"] == 1:
        chk.fault(n, "start page %d is a photo page" % start)
    for f in doc.frames:
        d = dict(f)
        p = to_int(d.get("page"))
        if d.get("type", "p") == "p" and p is not None and p >= 0 and p not in pages:
            chk.fault(n, "frame %s shows page %s, which does not exist" % (d.get("id"), p))
    pref = doc.singles.get("design_pref")
    if pref not in DESIGN_PREF[demo]:
        chk.fault(n, "design_pref %r, expected %s" % (pref, sorted(x for x in DESIGN_PREF[demo] if x)))

    # Document order: a page, then its rows in increasing order.
    last_page, last_order = 0, 0
    for c in doc.components:
        where = "%s page %d order %d" % (n, c["page"], c["order"])
        if c["page"] < 1 or c["order"] < 1 or not c["type"]:
            chk.fault(where, "page, order and type must be set")
            continue
        if c["type"] == "page":
            if c["order"] != 1:
                chk.fault(where, "a page is announced with order 1")
            if c["page"] != last_page + 1:
                chk.fault(where, "pages are not numbered in sequence")
            last_page, last_order = c["page"], 1
        else:
            if c["page"] != last_page:
                chk.fault(where, "row does not follow its page")
            if c["order"] <= last_order:
                chk.fault(where, "order does not increase")
            last_order = c["order"]
            if c["type"] not in ROW_TYPES:
                chk.fault(where, "unknown type %r" % c["type"])
        if c["extra"] != c["rawextra"]:
            chk.fault(where, "extra and rawextra differ (settings read from the raw text"
                             " would be lost)")
        if "stopdemo" in c["extra"]:
            chk.fault(where, "the row that leaves the demo is added by the client")

    # Links and reachability.
    links = {}
    for c in doc.rows():
        if c["type"] == "subpage":
            target = to_int(c["value"])
            where = "%s page %d order %d" % (n, c["page"], c["order"])
            if target not in pages:
                chk.fault(where, "link to page %r, which does not exist" % c["value"])
            else:
                links.setdefault(c["page"], set()).add(target)
                if c["desc"] != pages[target]["desc"]:
                    chk.fault(where, "link caption differs from its page's caption")
    seen, todo = set(), [start] if start in pages else []
    for f in doc.frames:
        p = to_int(dict(f).get("page"))
        if p in pages:
            todo.append(p)
    while todo:
        p = todo.pop()
        if p in seen:
            continue
        seen.add(p)
        todo += sorted(links.get(p, ()))
    for p in sorted(set(pages) - seen):
        chk.fault(n, "page %d (%s) cannot be reached from the start page" % (p, pages[p]["desc"]))

    for p in pages.values():
        check_page(demo, doc, p, chk, icons)
    for c in doc.rows():
        check_row(demo, doc, c, pages[c["page"]] if c["page"] in pages else None, chk, icons)


def check_page(demo, doc, p, chk, icons):
    where = "%s page %d" % (doc.name, p["page"])
    extra = p["extra"]
    if not p["desc"]:
        chk.fault(where, "page without caption")
    check_icon_keys(where, extra, chk, icons)
    for key in ("bgImageID", "fgImageID"):
        v = extra_value(extra, key)
        if v is not None and to_int(v) not in PICTURES:
            chk.fault(where, "%s %s is no picture of demo mode" % (key, v))
    fg = to_int(extra_value(extra, "fgImageID"))
    if p["iex"] == 1:
        if fg is None:
            chk.fault(where, "photo page without fgImageID")
        elif fg not in PLAN_PICTURES[demo]:
            chk.fault(where, "photo page picture %d is not one of demo %d" % (fg, demo))
    elif fg is not None:
        chk.fault(where, "list page with fgImageID")
    for k, v in split_extra(extra):
        if re.fullmatch(r"(bg|fg|sp|bgBar|fgBar)Color[RGBA]", k) and to_int(v) is None:
            chk.fault(where, "colour channel %s=%s is not a number" % (k, v))


def check_icon_keys(where, extra, chk, icons):
    image = extra_value(extra, "Image")
    if image is not None:
        num = to_int(image[2:5])
        if not image.startswith("IM") or num is None:
            chk.fault(where, "Image %r is not of the form IMnnn" % image)
        elif num == 999:
            if to_int(extra_value(extra, "IconID")) not in PICTURES:
                chk.fault(where, "custom icon without a picture id of demo mode")
        elif icons is not None and ("im%03d" % num) not in icons:
            chk.fault(where, "icon IM%03d does not exist" % num)


def status_index(where, text, chk, what="status"):
    v = to_int(text)
    if v is None or v not in STATUSES:
        chk.fault(where, "%s %r is no status index of the simulator" % (what, text))
        return None
    return v


# The number of the simulator's car charger (TDemoEnergy::kChargerNumber).
DEMO_CHARGER = "1"


def group_ok(where, group, chk, what="group"):
    if group not in GROUPS and group not in SPECIAL_GROUPS:
        chk.fault(where, "%s %r is not known to the simulator" % (what, group))
        return False
    return True


def sets_status(group):
    if group in GROUPS:
        return GROUPS[group]
    return SPECIAL_GROUPS.get(group)


def check_row(demo, doc, c, page, chk, icons):
    where = "%s page %d order %d (%s)" % (doc.name, c["page"], c["order"], c["type"])
    t, send, status, extra = c["type"], c["sendgroup"], c["statusgroup"], c["extra"]

    if t not in ("time", "subpage") and not c["desc"]:
        chk.fault(where, "row without caption")
    # Web rows show a page built into the program in demo mode.
    if t in ("rtc", "albumcover"):
        chk.fault(where, "the simulator cannot serve a %s row" % t)
    # The simulator has one car charger, number DEMO_CHARGER.
    if t == "ocppcharger" and status != DEMO_CHARGER:
        chk.fault(where, "the simulator has no charger %r" % status)

    # Send groups.
    if send:
        group_ok(where, send, chk)
    for key in ("stop", "bitgroup", "RSg", "GSg", "BSg", "upGroup", "shiftsend"):
        v = extra_value(extra, key)
        if v:
            group_ok(where, v, chk, key)
    for k, v in split_extra(extra):
        if re.fullmatch(r"icon\d(slgr|usgr)", k):
            group_ok(where, v, chk, k)
        if re.fullmatch(r"icon\d(stat)", k):
            parts = v.split("-")
            if len(parts) < 4 or parts[1] not in ("eq", "gt", "lt", "ne"):
                chk.fault(where, "%s %r is not id-condition-value-type" % (k, v))
            else:
                status_index(where, parts[0], chk, k)
        if re.fullmatch(r"icon\d(icim|isim)", k):
            num = to_int(v.split("-")[0])
            if icons is not None and (num is None or ("im%03d" % num) not in icons):
                chk.fault(where, "%s names icon %r, which does not exist" % (k, v))
        if k in ("pfgicon0", "pfgicon1"):
            num = to_int(v.split("-")[0])
            if icons is not None and (num is None or ("im%03d" % num) not in icons):
                chk.fault(where, "%s names icon %r, which does not exist" % (k, v))
        if k in ("ct", "posID", "tiltID", "colorTempID", "viscid", "encid", "shiftread",
                 "RSt", "GSt", "BSt"):
            status_index(where, v, chk, k)

    # Status groups of controls that show a value.
    st = None
    if t in VALUE_TYPES:
        st = status_index(where, status, chk)
    # The simulator keeps one clock value: its wall clock in status 89.
    if t == "time" and "spacer" not in extra.lower() and to_int(status) != CLOCK_STATUS:
        chk.fault(where, "a clock row shows the simulator's clock (status %d) or is a spacer"
                  % CLOCK_STATUS)

    # A control that sends shows what it sent.
    if t in ("switch", "dimmer", "freecontrol", "tempcontrol") and st is not None:
        if sets_status(send) != st:
            chk.fault(where, "group %r does not set status %s, so the control would not react"
                      % (send, status))
    if t in ("dimmer", "freecontrol", "tempcontrol") and st in INT_STATUSES:
        if t == "tempcontrol":
            chk.fault(where, "a set-point control sends fractions to whole-number status %d" % st)
        if t == "freecontrol":
            for key, default in (("st", "1"), ("minval", "-100"), ("maxval", "100"),
                                 ("factor", "1"), ("shift", "0")):
                v = to_float(extra_value(extra, key) or default)
                if v is None or v != int(v) or (key == "factor" and v != 1) or (
                        key == "shift" and v != 0):
                    chk.fault(where, "%s=%s would send fractions to whole-number status %d"
                              % (key, extra_value(extra, key), st))
    if t == "switch":
        code = extra[:5]
        if code.startswith("SW") and code not in SWITCH_CODES:
            chk.fault(where, "unknown switch icon set %s" % code)
        if "RO" in extra:
            chk.fault(where, "'RO' in the extra text makes the switch read-only")
        if "Inv" in extra:
            chk.fault(where, "'Inv' in the extra text inverts the switch")
        if extra_value(extra, "posID") and not extra_value(extra, "isJalz"):
            chk.fault(where, "posID without isJalz")
    if t == "dimmer":
        for word in ("RO", "OE", "bitgroup"):
            if word in extra:
                chk.fault(where, "%r in the extra text of a dimmer" % word)
        check_icon_keys(where, extra, chk, icons)
    if t == "rgb":
        for key, group in (("RSt", "RSg"), ("GSt", "GSg"), ("BSt", "BSg")):
            s, g = extra_value(extra, key), extra_value(extra, group)
            if not s or not g:
                chk.fault(where, "colour channel without %s or %s" % (key, group))
            elif sets_status(g) != to_int(s):
                chk.fault(where, "%s %s does not set %s %s" % (group, g, key, s))
            elif to_int(s) not in INT_STATUSES:
                chk.fault(where, "colour channel %s %s is not a whole-number status" % (key, s))
        check_icon_keys(where, extra, chk, icons)
    if t == "sendvalue":
        if len(extra) < 5:
            chk.fault(where, "send-value extra text must start with a datapoint type")
        check_icon_keys(where, extra, chk, icons)
        m = re.match(r"^.{5}IM(\d{3})", extra)
        if m and icons is not None and ("im" + m.group(1)) not in icons:
            chk.fault(where, "icon IM%s does not exist" % m.group(1))
        scene_id = to_int(extra_value(extra, "sceneID"))
        value = to_int(c["value"])
        if send in ("3/1/0", "0/0/0"):
            allowed = DEMO3_SCENES if demo == 3 else SCENES
            if value not in allowed:
                chk.fault(where, "scene value %r is not a scene of demo %d" % (c["value"], demo))
            if scene_id is not None and scene_id != value:
                chk.fault(where, "sceneID %d differs from the value %r" % (scene_id, c["value"]))
        elif send == "4/0/3":
            if value not in HVAC_MODES:
                chk.fault(where, "HVAC mode %r is not 0 to 5" % c["value"])
        elif send in GROUPS and GROUPS[send] in INT_STATUSES and value is None:
            chk.fault(where, "value %r for whole-number status %d" % (c["value"], GROUPS[send]))
        elif not send and scene_id is None:
            chk.fault(where, "button without group")
        if scene_id is not None and scene_id not in (DEMO3_SCENES if demo == 3 else SCENES):
            chk.fault(where, "sceneID %d is not a scene of demo %d" % (scene_id, demo))
    if t == "graph":
        if to_int(c["value"]) is None or to_int(c["value"]) <= 0:
            chk.fault(where, "chart without a statistics id")
    if t == "camera" and to_int(extra_value(extra, "demonr")) is None:
        chk.fault(where, "camera without demonr")
    for k in ("url", "urlex", "rtspurl", "rtspurlex"):
        if t == "camera" and extra_value(extra, k):
            chk.fault(where, "demo cameras play built-in films; no %s" % k)
    if t == "sonos" and not extra_value(extra, "udn"):
        chk.fault(where, "audio player without udn")

    # Photo pages: every icon on the picture, inside a room when the plan is known.
    if page is not None and page["iex"] == 1:
        check_icon_position(where, c, page, chk)
    elif extra_value(extra, "posx") is not None:
        chk.fault(where, "icon position on a list page")


def check_icon_position(where, c, page, chk):
    extra = c["extra"]
    x, y = to_float(extra_value(extra, "posx")), to_float(extra_value(extra, "posy"))
    if x is None or y is None:
        chk.fault(where, "icon on a photo page without posx and posy")
        return
    if not (0 <= x <= 1000 and 0 <= y <= 1000):
        chk.fault(where, "icon position %g,%g is off the picture" % (x, y))
        return
    text_icon = c["type"] in ("tempc", "wind", "inten", "press", "humid", "freevalue",
                              "freecontrol", "tempcontrol", "text", "time", "flextext")
    sizex = to_float(extra_value(extra, "sizex"))
    width = sizex if (text_icon and sizex) else 1000 / 15
    height = 1000 * (PLAN_W / 15) / PLAN_H  # a square of 1/15 of the plan width
    if x + width > 1000 or y + height > 1000:
        chk.fault(where, "icon at %g,%g reaches past the picture" % (x, y))
    rooms = PLAN_ROOMS.get(to_int(extra_value(page["extra"], "fgImageID")))
    if not rooms:
        return
    px, py = x * PLAN_W / 1000, y * PLAN_H / 1000
    pw, ph = width * PLAN_W / 1000, height * PLAN_H / 1000
    for name, (x0, y0, x1, y1) in rooms.items():
        if x0 <= px and px + pw <= x1 + 0.5 and y0 <= py and py + ph <= y1 + 0.5:
            return
    chk.fault(where, "icon '%s' at %g,%g does not lie inside one room" % (c["desc"], x, y))


def check_languages(demo, docs, chk):
    """Same structure everywhere; captions translated."""
    ref = docs.get("EN")
    if ref is None:
        return
    ref_struct = ref.structure()
    for lang, doc in docs.items():
        if lang == "EN":
            continue
        s = doc.structure()
        if s[1] != ref_struct[1]:
            chk.fault(doc.name, "frames differ from Demo%dEN.xml" % demo)
        if s[2] != ref_struct[2]:
            chk.fault(doc.name, "document settings differ from Demo%dEN.xml" % demo)
        if len(s[0]) != len(ref_struct[0]):
            chk.fault(doc.name, "%d components, Demo%dEN.xml has %d"
                      % (len(s[0]), demo, len(ref_struct[0])))
            continue
        for a, b, ca, cb in zip(s[0], ref_struct[0], doc.components, ref.components):
            where = "%s page %d order %d" % (doc.name, ca["page"], ca["order"])
            if a != b:
                chk.fault(where, "differs from Demo%dEN.xml beyond captions" % demo)
                continue
            pairs = [(ca["desc"], cb["desc"])]
            pairs += [(v, dict(language_texts(cb["extra"])).get(k))
                      for k, v in language_texts(ca["extra"])]
            for text, english in pairs:
                if english and not text:
                    chk.fault(where, "caption missing (English: %r)" % english)
                elif english and text == english and text not in SAME_AS_ENGLISH:
                    chk.fault(where, "caption %r is left in English" % text)
                if text and lang == "RU" and not CYRILLIC.search(text):
                    chk.fault(where, "Russian caption %r has no Cyrillic letter" % text)
                if text and lang != "RU" and CYRILLIC.search(text):
                    chk.fault(where, "caption %r holds Cyrillic letters" % text)


def check_generated(root, folder, chk):
    script = root / "tools" / "make-demo-profiles.py"
    if not script.is_file():
        chk.fault(str(script), "generator missing")
        return
    spec = importlib.util.spec_from_file_location("make_demo_profiles", script)
    mod = importlib.util.module_from_spec(spec)
    try:
        spec.loader.exec_module(mod)
        expected = mod.render_all()
    except BaseException as e:  # the generator reports its own faults with SystemExit
        chk.fault(str(script), "generator failed: %s" % e)
        return
    for name, text in sorted(expected.items()):
        path = folder / name
        if path.is_file() and path.read_bytes() != text.encode("utf-8"):
            chk.fault(name, "differs from what tools/make-demo-profiles.py writes; rerun it")
    extra = {p.name for p in folder.glob("*.xml")} - set(expected)
    for name in sorted(extra):
        chk.fault(name, "not written by tools/make-demo-profiles.py")


def main():
    root = Path(__file__).resolve().parent.parent
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--dir", type=Path, default=root / "resources" / "demo" / "profiles")
    ap.add_argument("--no-regenerate", action="store_true",
                    help="do not compare the files with the generator's output")
    args = ap.parse_args()

    chk = Checker()
    icons = known_icons(root)
    count = 0
    for demo in DEMOS:
        docs = {}
        for lang in LANGUAGES:
            path = args.dir / ("Demo%d%s.xml" % (demo, lang))
            if not path.is_file():
                chk.fault(path.name, "missing")
                continue
            doc = Doc(path, chk)
            if not doc.ok:
                continue
            count += 1
            check_document(demo, doc, chk, icons)
            docs[lang] = doc
        check_languages(demo, docs, chk)
    if not args.no_regenerate:
        check_generated(root, args.dir, chk)

    for f in chk.faults:
        print(f)
    if chk.faults:
        print("%d fault(s) in %s" % (len(chk.faults), args.dir))
        return 1
    print("%d demo profiles checked in %s: all well" % (count, args.dir))
    return 0


if __name__ == "__main__":
    sys.exit(main())
