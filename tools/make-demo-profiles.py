#!/usr/bin/env python3
"""Writes the profile documents of the three demo homes.

Demo mode loads the profile resource "Demo" + demo number + language code
(Demo1EN ... Demo3SV) and runs it against the built-in simulator, so every
control of these profiles uses a group address of the simulator and the
status index that the group sets; then a tap changes the value and the value
comes back as a status push, exactly as with a real device.

  Demo 1  a family house (design one, colour scheme 4): rooms, two floor
          plans of the ground floor, three room pictures, garden, climate
          and energy.
  Demo 2  an office floor (design one, colour scheme 1): reception, meeting
          room, director's office, open-plan office, kitchenette, server
          room, a floor plan, security, energy and weather.
  Demo 3  a house in the classic look: rooms with textured backgrounds and
          the scene numbers of the classic demo.

Each demo is one template (pages, rows, frames); all captions come from the
caption table at the end of this file, in eight languages. Only captions and
a few texts inside extra settings (free-text descriptions, chart axis names,
units) differ between the languages of a demo.

The row that leaves the demo is added by the client; it is not part of these
documents.

Usage: make-demo-profiles.py [--out DIR]
       (default DIR: resources/demo/profiles next to this script's folder)
The output is deterministic; rerun the script after editing it and commit
the 24 files it writes.
"""

import argparse
import sys
from pathlib import Path
from xml.sax.saxutils import escape

LANGUAGES = ["DE", "EN", "ES", "FR", "IT", "NL", "RU", "SV"]

# Floor plans of the demo pictures, in picture pixels (1200 x 800). Icons on
# a photo page are placed by their top-left corner in 1/1000 of the plan's
# width and height; a picture icon is a square of 1/15 of the plan width
# (80 x 80 picture pixels at the default icon size).
PLAN_WIDTH = 1200
PLAN_HEIGHT = 800


# ---------------------------------------------------------------------------
# Template model


class Row:
    """One component: a row of a list page or an icon of a photo page."""

    def __init__(self, ctype, cap=None, send="", status="", value="", extra="", at=None):
        self.ctype = ctype
        self.cap = cap  # caption key, None for rows without a caption
        self.send = send
        self.status = status
        self.value = value
        self.extra = extra  # may hold {T:caption}, {U:unit} and {HU:unit} placeholders
        self.at = at  # (x, y) in plan pixels, or ("pm", x, y) in 1/1000


class Page:
    def __init__(self, num, cap, extra="", iex=0, rows=()):
        self.num = num
        self.cap = cap
        self.extra = extra
        self.iex = iex
        self.rows = list(rows)


class Frame:
    def __init__(self, ftype, pt="r", pv=None, pm=None, fid=None, target=None, page=None,
                 align=None, baseframeid=None, children=()):
        self.fields = [("type", ftype)]
        if baseframeid is not None:
            self.fields.append(("baseframeid", baseframeid))
        self.fields.append(("pt", pt))
        for name, v in (("pv", pv), ("pm", pm), ("id", fid), ("target", target),
                        ("page", page), ("align", align)):
            if v is not None:
                self.fields.append((name, v))
        self.children = list(children)


class Demo:
    def __init__(self, number, design_pref, frame, pages, startpage=1):
        self.number = number
        self.design_pref = design_pref
        self.frame = frame
        self.pages = pages
        self.startpage = startpage


# ---------------------------------------------------------------------------
# Row helpers. Group addresses and status indexes are those of the simulator.


def header(cap):
    return Row("groupheader", cap)


def spacer():
    # A clock row without date and time: an empty gap between two cards.
    return Row("time", None, extra="spacer=1,halfheight=1,date=0,time=0")


def link(page):
    # The parser gives a sub-page row the caption and settings of its page.
    return Row("subpage", ("@page", page), value=str(page))


def switch(cap, send, status, extra="", at=None):
    return Row("switch", cap, send, str(status), extra=extra, at=at)


def dimmer(cap, send, status, extra="", at=None):
    return Row("dimmer", cap, send, str(status), extra=extra, at=at)


def scene(cap, value, icon="129", demo3=False):
    # Scene call: the number goes to the scene group. With "sceneID" the
    # button starts the scene itself (and holds its highlight a little longer).
    if demo3:
        return Row("sendvalue", cap, "3/1/0", "", str(value), "5.010IM%s left" % icon)
    return Row("sendvalue", cap, "3/1/0", "", str(value),
               "5.010IM%s left,sceneID=%d" % (icon, value))


def command(cap, group, value="1", icon="241", confirm=False):
    extra = "1.001IM%s left" % icon
    if confirm:
        extra += ",confirm=1"
    return Row("sendvalue", cap, group, "", value, extra)


def hvac(cap, value, icon):
    return Row("sendvalue", cap, "4/0/3", "", str(value), "5.010IM%s left" % icon)


def tempc(cap, status, extra="decimals=1", at=None):
    return Row("tempc", cap, "", str(status), extra=extra, at=at)


def humid(cap, status, extra="decimals=1", at=None):
    return Row("humid", cap, "", str(status), extra=extra, at=at)


def wind(cap, status):
    return Row("wind", cap, "", str(status), extra="decimals=1,units={U:m/s}")


def inten(cap, status):
    return Row("inten", cap, "", str(status), extra="decimals=0,units={U:lux}")


def press(cap, status):
    # The simulator holds pascals; shown in hectopascals.
    return Row("press", cap, "", str(status), extra="factor=0.01,decimals=0,units={U:hPa}")


def freevalue(cap, status, unit, decimals=0, at=None):
    return Row("freevalue", cap, "", str(status),
               extra="decimals=%d,units={U:%s}" % (decimals, unit), at=at)


def flextext(cap, status, desc_key):
    return Row("flextext", cap, "", str(status), extra="kind=knx,desc={T:%s}" % desc_key)


def thermostat(cap, at=None):
    # Set-point 67 through group 4/0/2; the room temperature 65 beside it.
    return Row("tempcontrol", cap, "4/0/2", "67",
               extra="ct=65,st=0.5,minval=12,maxval=28,decimals=1", at=at)


def colour_temperature(cap, send, status):
    # Colour temperature in kelvin, stepped by 100 K; read by the dimmer
    # whose "colorTempID" names the same status.
    return Row("freecontrol", cap, send, str(status),
               extra="st=100,minval=2700,maxval=6500,decimals=0,units={U:K},sendEIS=7.600")


def slat_angle(cap, send, status):
    return Row("freecontrol", cap, send, str(status),
               extra="st=15,minval=-90,maxval=90,decimals=0,units={U:deg},sendEIS=6.010")


def rgb(cap, icon="002", at=None, mode=None):
    # Red, green and blue in statuses 85, 86, 87 through groups 5/0/1-3.
    # The popup opens with the wheel, or with mode "3" (sliders) or "4"
    # (saturation and brightness).
    extra = "RSt=85,GSt=86,BSt=87,RSg=5/0/1,GSg=5/0/2,BSg=5/0/3"
    if icon:
        extra += ",Image=IM" + icon
    if mode:
        extra += ",rgbtype=" + mode
    return Row("rgb", cap, "", "0", extra=extra, at=at)


def clock(cap):
    # The simulator's wall clock (status 89, seconds), ticking on between
    # its pushes.
    return Row("time", cap, "", "89", extra="secs=0,date=1,24h=1,tick=1")


def camera(cap, number):
    return Row("camera", cap, extra="demonr=%d,size=640x360" % number)


def sonos(cap, udn):
    return Row("sonos", cap, extra="udn=" + udn)


# Chart statistics of the simulator: 89 electricity consumption over a week
# (kW per hour), 93 solar production today (kW per quarter hour), 94 solar
# production over a week, 95 gas consumption over a week (m3 per hour); any
# other id gives the room temperature of one day (TEMPERATURE_STATS).
TEMPERATURE_STATS = 91


def graph(cap, statid, axis_unit, extra=""):
    e = "yname={HU:%s}" % axis_unit
    if extra:
        e = extra + "," + e
    return Row("graph", cap, value=str(statid), extra=e)


def energy_flow(cap):
    return Row("semelement", cap, "", "0", extra="hasprod=1,hasbattery=1,iconnr=1")


def weather(cap):
    return Row("weatherinfo", cap, "", "weather",
               extra="type=2,ifc=2,tunits=1,wunits=1,wind=1,tap=1,tap2=1")


def label(cap, x, y, width, fontsize=70):
    """A room name on a floor plan: a text icon "width" picture pixels wide."""
    sizex = round(width * 1000 / PLAN_WIDTH)
    return Row("text", cap, extra="fontsize=%d,sizex=%d" % (fontsize, sizex), at=(x, y))


def heating_modes(cap):
    # One button per HVAC mode; the button of the mode in status 78 lights up.
    modes = [(1, "475"), (2, "476"), (3, "226"), (4, "025")]
    items = ["nroficons=%d" % len(modes)]
    for k, (value, icon) in enumerate(modes):
        p = "icon%d" % k
        items += [
            p + "bgcu=KnL0",
            p + "bgcs=KnD1",
            p + "icim=%d-0-0" % int(icon),
            p + "isim=%d-0-1" % int(icon),
            p + "stat=78-eq-%d-i" % value,
            p + "slgr=4/0/3",
            p + "sles=5.010",
            p + "slva=%d" % value,
        ]
    return Row("iconrow", cap, extra=",".join(items))


# Pictures of the switch icons on photo pages: icon set, image id, inverted.
BULB = "pfgicon0=1-0-0,pfgicon1=2-0-0"
CEILING = "pfgicon0=27-0-0,pfgicon1=28-0-0"
TV = "pfgicon0=13-0-0,pfgicon1=14-0-0"
PLUG = "pfgicon0=11-0-0,pfgicon1=12-0-0"
FAN = "pfgicon0=3-0-0,pfgicon1=5-0-0"
WINDOW = "pfgicon0=8-0-0,pfgicon1=10-0-0"
RADIATOR = "pfgicon0=25-0-0,pfgicon1=26-0-0"
LOCK = "pfgicon0=17-0-0,pfgicon1=18-0-0"
BELL = "pfgicon0=36-0-0,pfgicon1=37-0-0"


def page_style(bg_image, bg=None, fg=None, bar=None, bar_fg=None, sp=None, indicolor=None,
               icon=None):
    """Page settings of the classic look: texture, colours, link icon."""
    items = []
    if icon:
        items.append("Image=IM" + icon)
    for prefix, rgb_ in (("bgColor", bg), ("fgColor", fg), ("spColor", sp),
                         ("bgBarColor", bar), ("fgBarColor", bar_fg)):
        if rgb_ is not None:
            r, g, b = rgb_
            items += ["%sR=%d" % (prefix, r), "%sG=%d" % (prefix, g), "%sB=%d" % (prefix, b),
                      "%sA=255" % prefix]
    if bg_image:
        items += ["bgImageID=%d" % bg_image, "bgImageDisplayType=4"]
    if indicolor:
        items.append("indicolor=" + indicolor)
    return ",".join(items)


# ---------------------------------------------------------------------------
# Demo 1: a family house, design one with colour scheme 4.
#
# Group blocks of the simulator: living room 1/3/x, kitchen 0/0/x and 0/1/x,
# bedroom 1/1/x, bathroom 1/2/x, study 1/0/x and 0/4/7, hall 0/2/x and 0/3/0,
# garden 0/5/0, 0/4/2, 0/4/5; shading 2/0/1, 2/1/x; thermostat 4/0/2, 4/0/3.

D1_LIVING = [
    header("lighting"),
    dimmer("bookcase_spots", "1/3/2", 4, "Image=IM028"),
    dimmer("fireplace_spots", "1/3/7", 2, "Image=IM028"),
    dimmer("coffee_table", "1/3/12", 68, "Image=IM002"),
    dimmer("ceiling_light", "1/3/17", 5, "Image=IM028"),
    dimmer("floor_lamp", "1/3/22", 6, "Image=IM002"),
    dimmer("reading_lamp", "1/3/27", 7, "Image=IM002"),
    switch("wall_lights", "1/3/0", 43, "SW001"),
    switch("fireplace", "1/3/10", 41, "SW016"),
    header("media"),
    switch("television", "1/3/30", 22, "SW010"),
    sonos("music", "DEMO-PLAYER-LIVINGROOM"),
    header("curtains_blinds"),
    switch("curtains", "2/1/0", 73, "SW030"),
    switch("venetian_blinds", "2/1/31", 18,
           "SW029,twobutton=1,stop=2/1/12,isJalz=1,posID=40,tiltID=74"),
    dimmer("blinds_position", "0/4/0", 40, "Image=IM010"),
    header("scenes"),
    scene("romantic_evening", 23),
    scene("movie_night", 77),
    command("living_room_off", "4/0/4", icon="001"),
    header("climate"),
    thermostat("heating"),
    humid("humidity", 66),
    link(10),
]

D1_KITCHEN = [
    header("lighting"),
    dimmer("spotlights", "0/0/8", 1, "Image=IM028"),
    # Plus and minus buttons with a number field, a tap away.
    dimmer("dining_table", "0/0/3", 3, "Image=IM002,Extended,Step:10"),
    dimmer("worktop_lighting", "0/0/13", 8, "Image=IM027"),
    dimmer("sink_light", "0/1/2", 9, "Image=IM027"),
    switch("cabinet_lighting", "0/0/6", 34, "SW017"),
    header("appliances"),
    switch("sockets", "0/0/16", 75, "SW009"),
    switch("coffee_machine", "0/0/1", 32, "SW009"),
    switch("kitchen_radio", "0/0/11", 33, "SW015"),
    switch("cooker_hood", "0/1/0", 35, "SW002"),
    # Shown only while the hood runs.
    dimmer("cooker_hood_speed", "0/1/5", 20, "Image=IM005,vis=2,viscid=35"),
    header("scenes"),
    scene("dinner", 47),
    scene("cooking", 24),
    command("kitchen_off", "4/0/5", icon="001"),
    link(11),
]

D1_BEDROOM = [
    header("lighting"),
    dimmer("wall_lights", "1/1/2", 14, "Image=IM027"),
    dimmer("wardrobe_lights", "1/1/7", 15, "Image=IM027"),
    dimmer("bedside_lamps", "1/1/17", 16, "Image=IM002"),
    switch("night_light", "1/1/15", 36, "SW001"),
    switch("colour_wall", "1/1/0", 38, "SW017"),
    rgb("wall_colour"),
    header("more"),
    switch("ceiling_fan", "1/1/5", 37, "SW002"),
    switch("roller_shutter", "2/0/1", 72, "SW026"),
    header("scenes"),
    scene("wake_up", 54),
    scene("romantic_night", 51),
    command("bedroom_off", "4/0/6", icon="001"),
    link(12),
]

D1_BATHROOM = [
    header("lighting"),
    dimmer("ceiling_light", "1/2/2", 17, "Image=IM028"),
    dimmer("mood_lighting", "1/2/7", 70, "Image=IM002"),
    switch("mirror_light", "1/2/0", 28, "SW017"),
    header("more"),
    switch("towel_radiator", "1/2/5", 29, "SW016"),
]

D1_STUDY = [
    header("lighting"),
    dimmer("ceiling_light", "1/0/2", 12, "Image=IM028"),
    switch("desk_lamp", "1/0/0", 31, "SW001"),
    header("appliances"),
    switch("desk_sockets", "0/4/7", 21, "SW009"),
]

D1_HALL = [
    header("lighting"),
    switch("hall_light", "0/2/0", 39, "SW017"),
    dimmer("stair_lighting", "0/2/2", 13, "Image=IM027"),
    switch("porch_light", "0/3/0", 30, "SW001"),
]

# Floor plan of the ground floor (picture 1200 x 800):
#   living room x 0-560 y 0-480, kitchen x 560-1200 y 0-360,
#   hall x 560-800 y 360-800, bedroom x 800-1200 y 360-800,
#   bathroom x 0-300 y 480-800, study x 300-560 y 480-800.
# Names and icons stand on free floor or on the furniture they belong to.
D1_ROOMS = [
    label("living_room", 20, 396, 290),
    label("kitchen", 580, 10, 200),
    label("hall", 565, 455, 140, 60),
    label("bedroom", 810, 420, 185),
    label("bathroom", 125, 560, 165, 60),
    label("study", 350, 490, 200),
]

D1_PLAN_LIGHTS = D1_ROOMS + [
    dimmer("fireplace_spots", "1/3/7", 2, BULB, at=(60, 170)),
    switch("television", "1/3/30", 22, TV, at=(210, 60)),
    dimmer("coffee_table", "1/3/12", 68, BULB, at=(210, 225)),
    dimmer("ceiling_light", "1/3/17", 5, CEILING, at=(420, 110)),
    dimmer("bookcase_spots", "1/3/2", 4, BULB, at=(400, 350)),
    dimmer("spotlights", "0/0/8", 1, CEILING, at=(572, 275)),
    dimmer("dining_table", "0/0/3", 3, BULB, at=(700, 170)),
    dimmer("worktop_lighting", "0/0/13", 8, CEILING, at=(880, 90)),
    dimmer("sink_light", "0/1/2", 9, BULB, at=(975, 90)),
    switch("sockets", "0/0/16", 75, PLUG, at=(1030, 200)),
    switch("hall_light", "0/2/0", 39, CEILING, at=(600, 540)),
    dimmer("stair_lighting", "0/2/2", 13, CEILING, at=(712, 520)),
    dimmer("wardrobe_lights", "1/1/7", 15, CEILING, at=(1020, 380)),
    dimmer("wall_lights", "1/1/2", 14, CEILING, at=(900, 520)),
    rgb("wall_colour", icon=None, at=(900, 640)),
    dimmer("bedside_lamps", "1/1/17", 16, BULB, at=(1050, 690)),
    switch("mirror_light", "1/2/0", 28, BULB, at=(40, 540)),
    dimmer("ceiling_light", "1/2/2", 17, CEILING, at=(110, 700)),
    dimmer("ceiling_light", "1/0/2", 12, CEILING, at=(350, 580)),
    switch("desk_lamp", "1/0/0", 31, BULB, at=(440, 620)),
]

D1_PLAN_CLIMATE = D1_ROOMS + [
    thermostat("heating", at=(40, 60)),
    tempc("living_room", 65, "decimals=1", at=(40, 140)),
    humid("humidity", 66, "decimals=0", at=(250, 60)),
    switch("fireplace", "1/3/10", 41, RADIATOR, at=(60, 275)),
    switch("curtains", "2/1/0", 73, WINDOW, at=(440, 110)),
    switch("venetian_blinds", "2/1/31", 18,
           "SW029,twobutton=1,stop=2/1/12,isJalz=1,posID=40,tiltID=74," + WINDOW,
           at=(340, 210)),
    switch("cooker_hood", "0/1/0", 35, FAN, at=(1030, 170)),
    tempc("outside", 59, "decimals=1", at=(565, 545)),
    switch("ceiling_fan", "1/1/5", 37, FAN, at=(900, 560)),
    switch("roller_shutter", "2/0/1", 72, WINDOW, at=(1050, 690)),
    switch("towel_radiator", "1/2/5", 29, RADIATOR, at=(125, 700)),
]

# The room pictures (also 1200 x 800): icons on the lamps, windows and
# furniture they control.
D1_LIVING_VIEW = [
    dimmer("ceiling_light", "1/3/17", 5, CEILING, at=(560, 40)),
    dimmer("bookcase_spots", "1/3/2", 4, BULB, at=(1045, 80)),
    dimmer("floor_lamp", "1/3/22", 6, BULB, at=(890, 280)),
    switch("curtains", "2/1/0", 73, WINDOW, at=(170, 200)),
    dimmer("coffee_table", "1/3/12", 68, BULB, at=(640, 655)),
    tempc("living_room", 65, "decimals=1", at=(40, 700)),
    Row("sonos", "music", extra="udn=DEMO-PLAYER-LIVINGROOM,compactplayer=1,sizex=200,sizey=70",
        at=(20, 20)),
]

D1_KITCHEN_VIEW = [
    dimmer("spotlights", "0/0/8", 1, CEILING, at=(560, 15)),
    switch("cabinet_lighting", "0/0/6", 34, BULB, at=(160, 150)),
    dimmer("worktop_lighting", "0/0/13", 8, CEILING, at=(200, 290)),
    dimmer("sink_light", "0/1/2", 9, BULB, at=(660, 350)),
    switch("cooker_hood", "0/1/0", 35, FAN, at=(850, 140)),
    switch("sockets", "0/0/16", 75, PLUG, at=(980, 300)),
]

D1_BEDROOM_VIEW = [
    dimmer("wardrobe_lights", "1/1/7", 15, CEILING, at=(85, 180)),
    dimmer("bedside_lamps", "1/1/17", 16, BULB, at=(230, 375)),
    dimmer("wall_lights", "1/1/2", 14, CEILING, at=(560, 120)),
    rgb("wall_colour", icon=None, at=(440, 180)),
    switch("roller_shutter", "2/0/1", 72, WINDOW, at=(1030, 200)),
    switch("night_light", "1/1/15", 36, BULB, at=(560, 650)),
]

D1_GARDEN = [
    header("lighting"),
    switch("garden_lights", "0/5/0", 71, "SW001"),
    dimmer("terrace_lights", "0/4/2", 10, "Image=IM027"),
    switch("fountain", "0/4/5", 19, "SW025"),
    header("security"),
    camera("front_door", 1),
    header("weather"),
    weather("forecast"),
    tempc("outside", 59),
    inten("daylight", 62),
    press("air_pressure", 88),
]

D1_ENERGY = [
    energy_flow("energy_flow"),
    Row("ocppcharger", "car_charger", "", "1", extra="fastcharge=1,fastsetup=1,unplug=1"),
    header("meters"),
    freevalue("current_power", 64, "kW", 1),
    freevalue("electricity_meter", 60, "kWh"),
    freevalue("solar_yield", 61, "kWh"),
    freevalue("gas_meter", 63, "m3"),
    header("history"),
    graph("chart_solar", 93, "kW", "EID=93,EIW=94"),
    graph("chart_electricity", 89, "kW"),
    graph("chart_gas", 95, "m3"),
]

D1_CLIMATE = [
    thermostat("heating"),
    heating_modes("heating_mode"),
    header("at_a_glance"),
    tempc("living_room", 65),
    humid("humidity", 66),
    tempc("outside", 59),
    header("history"),
    graph("chart_temperature", TEMPERATURE_STATS, "degC", "showMinMax=yes"),
]

D1_HOME = [
    header("favourites"),
    clock("clock"),
    switch("television", "1/3/30", 22, "SW010"),
    switch("curtains", "2/1/0", 73, "SW030"),
    switch("garden_lights", "0/5/0", 71, "SW001"),
    switch("coffee_machine", "0/0/1", 32, "SW009"),
    header("scenes"),
    command("welcome_home", "4/0/8", icon="241"),
    scene("movie_night", 77),
    scene("dinner", 47),
    command("all_off", "4/0/7", icon="001", confirm=True),
    header("rooms"),
    link(2), link(3), link(4), link(5), link(6), link(7),
    header("floor_plans"),
    link(8), link(9),
    header("house_garden"),
    link(15), link(13), link(14),
    header("at_a_glance"),
    tempc("inside", 65),
    tempc("outside", 59),
    humid("humidity", 66),
]

FP_ICON = "Image=IM999,IconID=300011"

DEMO1 = Demo(
    1, 1004,
    # A menu column and a wide content frame; on a narrow window only the
    # menu stays and pages open in it.
    Frame("h", "r", fid=1, baseframeid=3, children=[
        Frame("p", "r", pm=0, fid=2, target=3, page=1, align="ml"),
        Frame("p", "p", pv=62, pm=720, fid=3, page=2),
    ]),
    [
        Page(1, "home", "Image=IM241", rows=D1_HOME),
        Page(2, "living_room", "Image=IM475", rows=D1_LIVING),
        Page(3, "kitchen", "Image=IM016", rows=D1_KITCHEN),
        Page(4, "bedroom", "Image=IM226", rows=D1_BEDROOM),
        Page(5, "bathroom", "Image=IM026", rows=D1_BATHROOM),
        Page(6, "study", "Image=IM001", rows=D1_STUDY),
        Page(7, "hall_stairs", "Image=IM006", rows=D1_HALL),
        Page(8, "ground_floor_lights", FP_ICON + ",fgImageID=400001,pageborder=2", 1,
             D1_PLAN_LIGHTS),
        Page(9, "ground_floor_climate", FP_ICON + ",fgImageID=400019,pageborder=2", 1,
             D1_PLAN_CLIMATE),
        Page(10, "living_room_view", "Image=IM221,fgImageID=400011,pageborder=2", 1,
             D1_LIVING_VIEW),
        Page(11, "kitchen_view", "Image=IM221,fgImageID=400009,pageborder=2", 1,
             D1_KITCHEN_VIEW),
        Page(12, "bedroom_view", "Image=IM221,fgImageID=400007,pageborder=2", 1,
             D1_BEDROOM_VIEW),
        Page(13, "garden", "Image=IM022", rows=D1_GARDEN),
        Page(14, "energy", "Image=IM012", rows=D1_ENERGY),
        Page(15, "climate", "Image=IM474", rows=D1_CLIMATE),
    ])


# ---------------------------------------------------------------------------
# Demo 2: an office floor, design one with colour scheme 1.
#
# Reception 1/2/x and 0/2/x, meeting room 1/3/x and 2/1/x, director 1/1/x,
# open-plan office 0/3/x, 0/4/x, 1/0/x and 2/0/1, kitchenette 0/0/x and
# 0/1/x, server room 0/5/0, security 0/4/0 and 1/2/5.

D2_RECEPTION = [
    header("lighting"),
    switch("reception_lights", "1/2/0", 28, "SW017"),
    dimmer("ceiling_light", "1/2/2", 17, "Image=IM028"),
    dimmer("counter_light", "1/2/7", 70, "Image=IM027"),
    rgb("welcome_wall", mode="4"),
    switch("corridor_lights", "0/2/0", 39, "SW017"),
    dimmer("corridor_dimmer", "0/2/2", 13, "Image=IM027"),
    header("access"),
    switch("entrance_door", "1/2/5", 29, "SW012"),
]

D2_MEETING = [
    header("lighting"),
    dimmer("spotlights", "1/3/2", 4, "Image=IM028"),
    dimmer("wall_lights", "1/3/7", 2, "Image=IM027"),
    dimmer("table_light", "1/3/12", 68, "Image=IM002"),
    # Tunable white: brightness on 1/3/17, colour temperature in status 76.
    dimmer("ceiling_light", "1/3/17", 5,
           "Image=IM028,hasColorTemp=1,colorTempID=76,colortemp=1,"
           "colortempmin=2700,colortempmax=6500"),
    colour_temperature("colour_temperature", "0/2/5", 76),
    header("media"),
    switch("projector", "1/3/30", 22, "SW010"),
    header("shading"),
    switch("venetian_blinds", "2/1/31", 18,
           "SW029,twobutton=1,stop=2/1/12,isJalz=1,posID=73,tiltID=74"),
    dimmer("blinds_position", "2/1/0", 73, "Image=IM010"),
    slat_angle("slat_angle", "2/1/1", 74),
    header("scenes"),
    scene("presentation", 77),
    scene("meeting", 23),
    command("meeting_room_off", "4/0/4", icon="001"),
    header("climate"),
    thermostat("heating"),
    tempc("room_temperature", 65),
    humid("humidity", 66),
    graph("chart_temperature", TEMPERATURE_STATS, "degC", "showMinMax=yes"),
]

D2_DIRECTOR = [
    header("lighting"),
    dimmer("ceiling_light", "1/1/2", 14, "Image=IM028"),
    dimmer("desk_lamp", "1/1/7", 15, "Image=IM002"),
    dimmer("reading_lamp", "1/1/17", 16, "Image=IM002"),
    switch("accent_lighting", "1/1/0", 38, "SW017"),
    header("more"),
    switch("fan", "1/1/5", 37, "SW002"),
    switch("do_not_disturb", "1/1/15", 36, "SW024"),
    header("scenes"),
    scene("start_of_day", 54),
    scene("relax", 51),
    command("director_off", "4/0/6", icon="001"),
]

D2_OPEN_OFFICE = [
    header("lighting"),
    dimmer("lights_zone_a", "0/3/2", 11, "Image=IM028"),
    dimmer("lights_zone_b", "0/4/2", 10, "Image=IM028"),
    dimmer("lights_zone_c", "1/0/2", 12, "Image=IM028"),
    switch("whiteboard_light", "1/0/0", 31, "SW017"),
    header("appliances"),
    switch("desk_sockets", "0/3/0", 30, "SW009"),
    switch("copier", "0/4/5", 19, "SW009"),
    switch("ventilation", "0/4/7", 21, "SW002"),
    header("shading"),
    switch("sun_blinds", "2/0/1", 72, "SW028"),
]

D2_KITCHENETTE = [
    header("lighting"),
    dimmer("spotlights", "0/0/8", 1, "Image=IM028"),
    dimmer("bar_table", "0/0/3", 3, "Image=IM002"),
    dimmer("sink_light", "0/1/2", 9, "Image=IM027"),
    header("appliances"),
    switch("coffee_machine", "0/0/1", 32, "SW009"),
    switch("water_boiler", "0/0/6", 34, "SW009"),
    switch("dishwasher", "0/1/0", 35, "SW009"),
    switch("sockets", "0/0/16", 75, "SW009"),
    header("scenes"),
    scene("lunch", 47),
    scene("cooking", 24),
    command("kitchenette_off", "4/0/5", icon="001"),
]

D2_SERVER = [
    switch("light", "0/5/0", 71, "SW017"),
    spacer(),
    flextext("ups", 64, "ups_load"),
    header("building_web"),
    Row("url", "building_web", extra="url=687474703A2F2F6275696C64696E672E6C6F63616C2F,maxh=300"),
]

# Office floor plan (picture 1200 x 800):
#   reception x 0-400 y 0-400, meeting room x 400-800 y 0-400,
#   director x 800-1200 y 0-400, open-plan office x 0-800 y 400-800,
#   kitchenette x 800-1000 y 400-800, server room x 1000-1200 y 400-800.
D2_PLAN = [
    label("reception", 20, 10, 320),
    label("meeting_room", 420, 10, 360),
    label("director_office", 820, 10, 360),
    label("open_plan_office", 20, 405, 400, 60),
    label("kitchenette", 810, 490, 180, 60),
    label("server_room", 1010, 620, 180, 60),
    switch("entrance_door", "1/2/5", 29, LOCK, at=(90, 165)),
    switch("reception_lights", "1/2/0", 28, CEILING, at=(190, 160)),
    rgb("welcome_wall", icon=None, at=(300, 200)),
    dimmer("spotlights", "1/3/2", 4, BULB, at=(480, 160)),
    switch("venetian_blinds", "2/1/31", 18,
           "SW029,twobutton=1,stop=2/1/12,isJalz=1,posID=73,tiltID=74," + WINDOW,
           at=(590, 170)),
    switch("projector", "1/3/30", 22, TV, at=(690, 160)),
    tempc("meeting_room", 65, "decimals=1", at=(510, 320)),
    dimmer("desk_lamp", "1/1/7", 15, BULB, at=(1060, 100)),
    dimmer("ceiling_light", "1/1/2", 14, CEILING, at=(900, 240)),
    switch("do_not_disturb", "1/1/15", 36, BELL, at=(1000, 260)),
    dimmer("lights_zone_a", "0/3/2", 11, CEILING, at=(160, 500)),
    dimmer("lights_zone_b", "0/4/2", 10, CEILING, at=(500, 500)),
    dimmer("lights_zone_c", "1/0/2", 12, CEILING, at=(160, 670)),
    switch("sun_blinds", "2/0/1", 72, WINDOW, at=(500, 670)),
    switch("ventilation", "0/4/7", 21, FAN, at=(340, 620)),
    switch("copier", "0/4/5", 19, PLUG, at=(700, 510)),
    switch("coffee_machine", "0/0/1", 32, PLUG, at=(905, 405)),
    dimmer("spotlights", "0/0/8", 1, BULB, at=(900, 650)),
    switch("light", "0/5/0", 71, CEILING, at=(1060, 490)),
]

D2_SECURITY = [
    header("cameras"),
    camera("entrance", 2),
    camera("car_park", 3),
    header("access"),
    switch("alarm_system", "0/4/0", 40, "SW023,confirm=1"),
    switch("entrance_door", "1/2/5", 29, "SW012"),
]

D2_ENERGY = [
    energy_flow("energy_flow"),
    header("meters"),
    freevalue("electricity_import", 60, "kWh"),
    freevalue("total_consumption", 61, "kWh"),
    freevalue("solar_yield", 62, "kWh"),
    freevalue("gas_meter", 63, "m3"),
    freevalue("water_meter", 88, "l"),
    header("history"),
    graph("chart_solar", 93, "kW", "EID=93,EIW=94"),
    graph("chart_electricity", 89, "kW"),
]

D2_OUTDOORS = [
    weather("forecast"),
    tempc("outside", 59),
    press("air_pressure", 88),
]

D2_HOME = [
    header("favourites"),
    switch("reception_lights", "1/2/0", 28, "SW017"),
    switch("coffee_machine", "0/0/1", 32, "SW009"),
    switch("ventilation", "0/4/7", 21, "SW002"),
    switch("alarm_system", "0/4/0", 40, "SW023,confirm=1"),
    header("scenes"),
    command("good_morning", "4/0/8", icon="241"),
    scene("presentation", 77),
    scene("lunch", 47),
    command("end_of_day", "4/0/7", icon="226", confirm=True),
    header("rooms"),
    link(2), link(3), link(4), link(5), link(6), link(7), link(8),
    header("building"),
    link(9), link(10), link(11),
    header("at_a_glance"),
    clock("clock"),
    tempc("meeting_room", 65),
    tempc("outside", 59),
]

DEMO2 = Demo(
    2, 1001,
    Frame("h", "r", fid=1, baseframeid=3, children=[
        Frame("p", "r", pm=0, fid=2, target=3, page=1, align="ml"),
        Frame("p", "p", pv=62, pm=720, fid=3, page=2),
    ]),
    [
        Page(1, "office", "Image=IM241", rows=D2_HOME),
        Page(2, "reception", "Image=IM006", rows=D2_RECEPTION),
        Page(3, "meeting_room", "Image=IM014", rows=D2_MEETING),
        Page(4, "director_office", "Image=IM028", rows=D2_DIRECTOR),
        Page(5, "open_plan_office", "Image=IM027", rows=D2_OPEN_OFFICE),
        Page(6, "kitchenette", "Image=IM016", rows=D2_KITCHENETTE),
        Page(7, "server_room", "Image=IM005", rows=D2_SERVER),
        Page(8, "floor_plan", FP_ICON + ",fgImageID=400016,pageborder=2", 1, D2_PLAN),
        Page(9, "security", "Image=IM035", rows=D2_SECURITY),
        Page(10, "energy", "Image=IM012", rows=D2_ENERGY),
        Page(11, "weather", "Image=IM009", rows=D2_OUTDOORS),
    ])


# ---------------------------------------------------------------------------
# Demo 3: a house in the classic look. Scene numbers 3, 2, 23, 20, 10, 12 on
# group 3/1/0 are this demo's own numbering of the six built-in scenes.

D3_LIVING = [
    header("lighting"),
    dimmer("bookcase_spots", "1/3/2", 4),
    dimmer("fireplace_spots", "1/3/7", 2),
    dimmer("coffee_table", "1/3/12", 68),
    # Tunable white with its second slider in the row.
    dimmer("ceiling_light", "1/3/17", 5,
           "hasColorTemp=1,colorTempID=76,colortemp=2,colortempmin=2700,colortempmax=6500"),
    switch("floor_lamp", "1/3/0", 43, "SW001"),
    header("media"),
    switch("television", "1/3/30", 22, "SW010"),
    header("curtains_blinds"),
    switch("curtains", "2/1/0", 73, "SW030"),
    switch("roller_shutter", "2/1/31", 18, "SW026,twobutton=1,stop=2/1/12"),
    header("scenes"),
    scene("romantic_evening", 20, demo3=True),
    scene("watching_tv", 23, demo3=True),
    command("living_room_off", "4/0/4", icon="001"),
]

D3_KITCHEN = [
    header("lighting"),
    dimmer("spotlights", "0/0/8", 1, "Extended,Step:10"),
    dimmer("dining_table", "0/0/3", 3),
    dimmer("worktop_lighting", "0/0/13", 8),
    dimmer("sink_light", "0/1/2", 9),
    header("appliances"),
    switch("sockets", "0/0/16", 75, "SW009"),
    switch("cooker_hood", "0/1/0", 35, "SW002"),
    # Shown only while the hood runs.
    dimmer("cooker_hood_speed", "0/1/5", 20, "vis=2,viscid=35"),
    header("scenes"),
    scene("dinner", 3, demo3=True),
    scene("cooking", 2, demo3=True),
    command("kitchen_off", "4/0/5", icon="001"),
]

D3_BEDROOM = [
    header("lighting"),
    dimmer("wall_lights", "1/1/2", 14),
    dimmer("wardrobe_lights", "1/1/7", 15),
    switch("colour_wall", "1/1/0", 38, "SW017"),
    rgb("wall_colour", icon=None, mode="3"),
    header("curtains_blinds"),
    switch("roller_shutter", "2/0/1", 72, "SW026"),
    header("scenes"),
    scene("wake_up", 10, demo3=True),
    scene("romantic_night", 12, demo3=True),
    command("bedroom_off", "4/0/6", icon="001"),
]

D3_BATHROOM = [
    dimmer("ceiling_light", "1/2/2", 17),
    switch("mirror_light", "1/2/0", 28, "SW017"),
    switch("towel_radiator", "1/2/5", 29, "SW016"),
]

D3_GARDEN = [
    header("lighting"),
    switch("garden_lights", "0/5/0", 71, "SW001"),
    dimmer("path_lights", "0/4/2", 10),
    switch("fountain", "0/4/5", 19, "SW025"),
    header("weather"),
    weather("forecast"),
    tempc("outside", 59),
    wind("wind_speed", 64),
    press("air_pressure", 88),
]

D3_CLIMATE = [
    thermostat("heating"),
    heating_modes("heating_mode"),
    hvac("comfort", 1, "475"),
    hvac("night", 3, "226"),
    hvac("frost_protection", 4, "025"),
    header("at_a_glance"),
    tempc("living_room", 65),
    humid("humidity", 66),
    graph("chart_temperature", TEMPERATURE_STATS, "degC", "showMinMax=yes"),
]

D3_MEDIA = [
    switch("television", "1/3/30", 22, "SW010"),
    sonos("music", "DEMO-PLAYER-HOUSE"),
]

D3_ENERGY = [
    energy_flow("energy_flow"),
    freevalue("electricity_meter", 60, "kWh"),
    freevalue("solar_yield", 62, "kWh"),
    freevalue("gas_meter", 63, "m3"),
    graph("chart_electricity", 89, "kW"),
    graph("chart_gas", 95, "m3"),
]

D3_SECURITY = [
    header("cameras"),
    camera("front_door", 1),
    camera("driveway", 3),
    header("access"),
    switch("alarm_system", "0/4/0", 40, "SW023,confirm=1"),
    switch("garage_door", "0/2/0", 39, "SW013"),
    switch("garden_gate", "0/3/0", 30, "SW014"),
]

D3_HOME = [
    header("rooms"),
    link(2), link(3), link(4), link(5),
    header("house_garden"),
    link(6), link(7), link(8), link(9), link(10),
    header("scenes"),
    command("welcome_home", "4/0/8", icon="241"),
    scene("dinner", 3, demo3=True),
    scene("watching_tv", 23, demo3=True),
    command("all_off", "4/0/7", icon="001", confirm=True),
    header("at_a_glance"),
    clock("clock"),
    tempc("inside", 65),
    tempc("outside", 59),
]

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)

DEMO3 = Demo(
    3, 0,
    Frame("p", "r", fid=1, page=1),
    [
        Page(1, "home", page_style(100002, bg=(46, 46, 48), fg=WHITE, bar=(60, 52, 44),
                                   bar_fg=WHITE, sp=(90, 90, 92), indicolor="white",
                                   icon="241"), rows=D3_HOME),
        Page(2, "living_room", page_style(100001, bg=(244, 239, 230), fg=BLACK,
                                          bar=(122, 92, 62), bar_fg=WHITE, sp=(214, 204, 188),
                                          indicolor="black", icon="475"), rows=D3_LIVING),
        Page(3, "kitchen", page_style(100003, bg=(220, 224, 227), fg=BLACK, bar=(70, 110, 130),
                                      bar_fg=WHITE, sp=(190, 196, 200), icon="016"),
             rows=D3_KITCHEN),
        Page(4, "bedroom", page_style(100004, bg=(110, 43, 43), fg=WHITE, bar=(80, 30, 30),
                                      bar_fg=WHITE, sp=(140, 80, 80), indicolor="white",
                                      icon="226"), rows=D3_BEDROOM),
        Page(5, "bathroom", page_style(100005, bg=(243, 240, 234), fg=BLACK, bar=(90, 130, 150),
                                       bar_fg=WHITE, sp=(220, 214, 204), icon="026"),
             rows=D3_BATHROOM),
        Page(6, "garden", page_style(100008, bg=(207, 200, 186), fg=BLACK, bar=(70, 110, 60),
                                     bar_fg=WHITE, sp=(180, 172, 158), indicolor="black",
                                     icon="022"), rows=D3_GARDEN),
        Page(7, "climate", page_style(100006, bg=(233, 228, 218), fg=BLACK, bar=(160, 80, 50),
                                      bar_fg=WHITE, sp=(205, 198, 186), icon="474"),
             rows=D3_CLIMATE),
        Page(8, "media", page_style(100010, bg=(58, 57, 54), fg=WHITE, bar=(30, 30, 30),
                                    bar_fg=WHITE, sp=(90, 88, 84), indicolor="white",
                                    icon="024"), rows=D3_MEDIA),
        Page(9, "energy", page_style(100007, bg=(220, 214, 203), fg=BLACK, bar=(60, 120, 80),
                                     bar_fg=WHITE, sp=(196, 189, 176), icon="012"),
             rows=D3_ENERGY),
        Page(10, "security", page_style(100009, bg=(143, 138, 128), fg=WHITE, bar=(40, 40, 46),
                                        bar_fg=WHITE, sp=(120, 116, 108), indicolor="white",
                                        icon="035"), rows=D3_SECURITY),
    ])

DEMOS = [DEMO1, DEMO2, DEMO3]


# ---------------------------------------------------------------------------
# Writing


def caption(key, lang):
    try:
        entry = CAPTIONS[key]
    except KeyError:
        raise SystemExit("caption key without entry: %s" % key)
    try:
        return entry[lang]
    except KeyError:
        raise SystemExit("caption %s has no %s text" % (key, lang))


def unit(key, lang):
    entry = UNITS[key]
    return entry.get(lang, entry["*"])


def extra_text(s):
    """A free text inside an extra setting: "," and "=" are reserved there."""
    return s.replace(",", "*comma*").replace("=", "*eqsign*")


def unit_text(s):
    """A unit text inside an extra setting, in the cells' unit escapes."""
    out = []
    for ch in s:
        out.append({" ": "*s;", "%": "*p;", ",": "*k;", "=": "*i;", "&": "*n;",
                    "°": "*g;", "²": "*2;", "³": "*3;"}.get(ch, ch))
    return "".join(out)


def expand(extra, lang):
    out = []
    i = 0
    while True:
        j = extra.find("{", i)
        if j < 0:
            out.append(extra[i:])
            break
        k = extra.index("}", j)
        out.append(extra[i:j])
        kind, key = extra[j + 1:k].split(":", 1)
        if kind == "T":
            # A caption as free text.
            out.append(extra_text(caption(key, lang)))
        elif kind == "U":
            # A unit after a value.
            out.append(unit_text(" " + unit(key, lang)))
        elif kind == "HU":
            # A unit as hexadecimal UTF-8 (chart axis names).
            out.append(unit(key, lang).encode("utf-8").hex().upper())
        else:
            raise SystemExit("unknown placeholder {%s}" % extra[j + 1:k])
        i = k + 1
    return "".join(out)


def position(at):
    if at[0] == "pm":
        return at[1], at[2]
    x, y = at
    return round(x * 1000 / PLAN_WIDTH), round(y * 1000 / PLAN_HEIGHT)


def row_extra(row, lang):
    extra = expand(row.extra, lang)
    if row.at is not None:
        x, y = position(row.at)
        pos = "posx=%d,posy=%d" % (x, y)
        if row.ctype in ("tempc", "humid", "tempcontrol"):
            pos += ",sizex=160"
        # Appended: switches and buttons read a code at the very start.
        extra = (extra + "," if extra else "") + pos
    return extra


def element(name, value):
    if value == "" or value is None:
        return "<%s></%s>" % (name, name)
    return "<%s>%s</%s>" % (name, escape(str(value)), name)


def component(page, order, ctype, desc, send, status, value, extra, iex):
    parts = [
        element("page", page),
        element("order", order),
        element("type", ctype),
        element("sendgroup", send),
        element("desc", desc),
        element("statusgroup", status),
        element("value", value),
        element("extra", extra),
        element("rawextra", extra),
        element("iex", iex),
    ]
    return "<component>" + "".join(parts) + "</component>"


def frame_xml(frame, indent):
    pad = "  " * indent
    fields = "".join(element(n, v) for n, v in frame.fields)
    if not frame.children:
        return [pad + "<frame>" + fields + "</frame>"]
    lines = [pad + "<frame>" + fields, pad + "  <frames>"]
    for child in frame.children:
        lines += frame_xml(child, indent + 2)
    lines += [pad + "  </frames>", pad + "</frame>"]
    return lines


def render(demo, lang):
    pages = {p.num: p for p in demo.pages}
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        "<!-- Demo %d, language %s. Written by tools/make-demo-profiles.py; edit the script,"
        " not this file. -->" % (demo.number, lang),
        "<components>",
        "<layout>",
    ]
    lines += frame_xml(demo.frame, 1)
    lines += [
        "</layout>",
        element("md5", "demo%d" % demo.number),
        element("startpage", demo.startpage),
        element("design_pref", demo.design_pref),
        element("allow_fullcolor_icons", 0),
    ]
    for p in sorted(demo.pages, key=lambda p: p.num):
        lines.append(component(p.num, 1, "page", caption(p.cap, lang), "", "", "",
                               expand(p.extra, lang), p.iex))
        for order, row in enumerate(p.rows, start=2):
            if isinstance(row.cap, tuple):
                target = pages[int(row.value)]
                desc = caption(target.cap, lang)
                extra = expand(target.extra, lang)
            else:
                desc = caption(row.cap, lang) if row.cap else ""
                extra = row_extra(row, lang)
            lines.append(component(p.num, order, row.ctype, desc, row.send, row.status,
                                   row.value, extra, 0))
    lines.append("</components>")
    return "\n".join(lines) + "\n"


def file_name(demo, lang):
    return "Demo%d%s.xml" % (demo.number, lang)


def render_all():
    """All documents as {file name: text}."""
    return {file_name(d, lang): render(d, lang) for d in DEMOS for lang in LANGUAGES}


def main():
    default_out = Path(__file__).resolve().parent.parent / "resources" / "demo" / "profiles"
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", type=Path, default=default_out)
    args = ap.parse_args()
    args.out.mkdir(parents=True, exist_ok=True)
    for name, text in sorted(render_all().items()):
        (args.out / name).write_bytes(text.encode("utf-8"))
    print("wrote %d profiles to %s" % (len(DEMOS) * len(LANGUAGES), args.out))
    return 0


# ---------------------------------------------------------------------------
# Units shown by value rows: the same in every language but Russian.

UNITS = {
    "kWh": {"*": "kWh", "RU": "кВт·ч"},
    "kW": {"*": "kW", "RU": "кВт"},
    "m3": {"*": "m³", "RU": "м³"},
    "l": {"*": "l", "RU": "л"},
    "m/s": {"*": "m/s", "RU": "м/с"},
    "lux": {"*": "lx", "RU": "лк"},
    "hPa": {"*": "hPa", "RU": "гПа"},
    "K": {"*": "K", "RU": "К"},
    "deg": {"*": "°"},
    "degC": {"*": "°C"},
}


# ---------------------------------------------------------------------------
# Captions: key -> text per language. Columns in the order of the client's
# language list: English, German, French, Dutch, Italian, Spanish, Swedish,
# Russian.

CAPTIONS = {}


def c(key, en, de, fr, nl, it, es, sv, ru):
    if key in CAPTIONS:
        raise SystemExit("caption key twice: " + key)
    CAPTIONS[key] = {"EN": en, "DE": de, "FR": fr, "NL": nl, "IT": it, "ES": es, "SV": sv,
                     "RU": ru}


# Pages
c("home", "Home", "Zuhause", "Maison", "Thuis", "Casa", "Casa", "Hemma", "Дом")
c("office", "Office", "Büro", "Bureaux", "Kantoor", "Ufficio", "Oficina", "Kontor", "Офис")
c("living_room", "Living room", "Wohnzimmer", "Séjour", "Woonkamer", "Soggiorno", "Salón",
  "Vardagsrum", "Гостиная")
c("kitchen", "Kitchen", "Küche", "Cuisine", "Keuken", "Cucina", "Cocina", "Kök", "Кухня")
c("bedroom", "Bedroom", "Schlafzimmer", "Chambre", "Slaapkamer", "Camera da letto",
  "Dormitorio", "Sovrum", "Спальня")
c("bathroom", "Bathroom", "Badezimmer", "Salle de bain", "Badkamer", "Bagno", "Baño", "Badrum",
  "Ванная")
c("study", "Study", "Arbeitszimmer", "Bureau", "Werkkamer", "Studio", "Despacho", "Arbetsrum",
  "Кабинет")
c("hall", "Hall", "Flur", "Entrée", "Hal", "Ingresso", "Recibidor", "Hallen", "Прихожая")
c("hall_stairs", "Hall and stairs", "Flur und Treppe", "Entrée et escalier", "Hal en trap",
  "Ingresso e scale", "Recibidor y escalera", "Hall och trappa", "Прихожая и лестница")
c("ground_floor_lights", "Ground floor: lights", "Erdgeschoss: Licht",
  "Rez-de-chaussée : éclairage", "Begane grond: verlichting", "Piano terra: luci",
  "Planta baja: luces", "Bottenvåning: belysning", "Первый этаж: свет")
c("ground_floor_climate", "Ground floor: climate", "Erdgeschoss: Klima",
  "Rez-de-chaussée : climat", "Begane grond: klimaat", "Piano terra: clima",
  "Planta baja: clima", "Bottenvåning: klimat", "Первый этаж: климат")
c("living_room_view", "Living room view", "Wohnzimmer-Ansicht", "Vue du séjour",
  "Woonkamer in beeld", "Vista soggiorno", "Vista del salón", "Vardagsrummet i bild",
  "Гостиная: вид")
c("kitchen_view", "Kitchen view", "Küchen-Ansicht", "Vue de la cuisine", "Keuken in beeld",
  "Vista cucina", "Vista de la cocina", "Köket i bild", "Кухня: вид")
c("bedroom_view", "Bedroom view", "Schlafzimmer-Ansicht", "Vue de la chambre",
  "Slaapkamer in beeld", "Vista camera da letto", "Vista del dormitorio", "Sovrummet i bild",
  "Спальня: вид")
c("garden", "Garden", "Garten", "Jardin", "Tuin", "Giardino", "Jardín", "Trädgård", "Сад")
c("energy", "Energy", "Energie", "Énergie", "Energie", "Energia", "Energía", "Energi", "Энергия")
c("climate", "Climate", "Klima", "Climat", "Klimaat", "Clima", "Clima", "Klimat", "Климат")
c("media", "Media", "Medien", "Multimédia", "Beeld en geluid", "Multimedia", "Multimedia",
  "Underhållning", "Медиа")
c("security", "Security", "Sicherheit", "Sécurité", "Beveiliging", "Sicurezza", "Seguridad",
  "Säkerhet", "Безопасность")
c("weather", "Weather", "Wetter", "Météo", "Weer", "Meteo", "Tiempo", "Väder", "Погода")
c("reception", "Reception", "Empfang", "Accueil", "Receptie", "Accoglienza", "Recepción",
  "Receptionen", "Приёмная")
c("meeting_room", "Meeting room", "Besprechungsraum", "Salle de réunion", "Vergaderruimte",
  "Sala riunioni", "Sala de reuniones", "Mötesrum", "Переговорная")
c("director_office", "Director's office", "Chefbüro", "Bureau du directeur", "Directiekamer",
  "Ufficio del direttore", "Despacho del director", "Chefens rum", "Кабинет директора")
c("open_plan_office", "Open-plan office", "Großraumbüro", "Open space", "Kantoortuin",
  "Open space", "Oficina diáfana", "Kontorslandskap", "Опенспейс")
c("kitchenette", "Kitchenette", "Teeküche", "Coin cuisine", "Pantry", "Angolo cottura",
  "Zona de café", "Pentry", "Мини-кухня")
c("server_room", "Server room", "Serverraum", "Salle des serveurs", "Serverruimte",
  "Sala server", "Sala de servidores", "Serverrum", "Серверная")
c("floor_plan", "Floor plan", "Grundriss", "Plan de l'étage", "Plattegrond", "Planimetria",
  "Plano de la planta", "Planritning", "План этажа")

# Group headers
c("clock", "Clock", "Uhr", "Horloge", "Klok", "Orologio", "Reloj", "Klocka", "Часы")
c("favourites", "Favourites", "Favoriten", "Favoris", "Favorieten", "Preferiti", "Favoritos",
  "Favoriter", "Избранное")
c("scenes", "Scenes", "Szenen", "Scènes", "Scènes", "Scenari", "Escenas", "Scener", "Сцены")
c("rooms", "Rooms", "Räume", "Pièces", "Kamers", "Stanze", "Estancias", "Rum", "Комнаты")
c("floor_plans", "Floor plans", "Grundrisse", "Plans", "Plattegronden", "Planimetrie", "Planos",
  "Planritningar", "Планы этажа")
c("house_garden", "House and garden", "Haus und Garten", "Maison et jardin", "Huis en tuin",
  "Casa e giardino", "Casa y jardín", "Hus och trädgård", "Дом и сад")
c("building", "Building", "Gebäude", "Bâtiment", "Gebouw", "Edificio", "Edificio", "Byggnad",
  "Здание")
c("at_a_glance", "At a glance", "Auf einen Blick", "En un coup d'œil", "In één oogopslag",
  "A colpo d'occhio", "De un vistazo", "Översikt", "Сводка")
c("lighting", "Lighting", "Beleuchtung", "Éclairage", "Verlichting", "Illuminazione",
  "Iluminación", "Belysning", "Освещение")
c("appliances", "Appliances", "Geräte", "Appareils", "Apparaten", "Apparecchi",
  "Electrodomésticos", "Apparater", "Техника")
c("curtains_blinds", "Curtains and blinds", "Vorhänge und Jalousien", "Rideaux et stores",
  "Gordijnen en jaloezieën", "Tende e veneziane", "Cortinas y persianas",
  "Gardiner och persienner", "Шторы и жалюзи")
c("shading", "Shading", "Beschattung", "Protection solaire", "Zonwering", "Schermatura solare",
  "Protección solar", "Solskydd", "Затенение")
c("more", "More", "Weitere", "Autres", "Overig", "Altro", "Otros", "Övrigt", "Прочее")
c("meters", "Meters", "Zähler", "Compteurs", "Meterstanden", "Contatori", "Contadores",
  "Mätare", "Счётчики")
c("history", "History", "Verlauf", "Historique", "Verloop", "Storico", "Historial", "Historik",
  "История")
c("cameras", "Cameras", "Kameras", "Caméras", "Camera's", "Telecamere", "Cámaras", "Kameror",
  "Камеры")
c("access", "Access", "Zutritt", "Accès", "Toegang", "Accesso", "Acceso", "Tillträde",
  "Доступ")

# Lights
c("bookcase_spots", "Bookcase spots", "Spots Bücherregal", "Spots bibliothèque",
  "Spots boekenkast", "Faretti libreria", "Focos de la estantería", "Spotlampor vid bokhyllan",
  "Споты у книжного шкафа")
c("fireplace_spots", "Fireplace spots", "Spots Kamin", "Spots cheminée", "Spots open haard",
  "Faretti camino", "Focos de la chimenea", "Spotlampor vid öppna spisen", "Споты у камина")
c("coffee_table", "Coffee table", "Couchtisch", "Table basse", "Salontafel", "Tavolino",
  "Mesa de centro", "Soffbord", "Журнальный столик")
c("ceiling_light", "Ceiling light", "Deckenleuchte", "Plafonnier", "Plafondlamp",
  "Plafoniera", "Luz de techo", "Taklampa", "Потолочный светильник")
c("floor_lamp", "Floor lamp", "Stehlampe", "Lampadaire", "Staande lamp", "Lampada da terra",
  "Lámpara de pie", "Golvlampa", "Торшер")
c("reading_lamp", "Reading lamp", "Leselampe", "Liseuse", "Leeslamp", "Lampada da lettura",
  "Lámpara de lectura", "Läslampa", "Лампа для чтения")
c("wall_lights", "Wall lights", "Wandleuchten", "Appliques", "Wandlampen", "Luci a parete",
  "Apliques", "Vägglampor", "Настенные светильники")
c("spotlights", "Spotlights", "Strahler", "Spots", "Spotjes", "Faretti", "Focos",
  "Spotlampor", "Точечные светильники")
c("dining_table", "Dining table", "Esstisch", "Table à manger", "Eettafel", "Tavolo da pranzo",
  "Mesa de comedor", "Matbord", "Обеденный стол")
c("worktop_lighting", "Worktop lighting", "Arbeitsplattenbeleuchtung",
  "Éclairage du plan de travail", "Aanrechtverlichting", "Luce piano di lavoro",
  "Luz de la encimera", "Bänkbelysning", "Подсветка столешницы")
c("sink_light", "Sink light", "Licht Spüle", "Lumière de l'évier", "Lamp boven gootsteen",
  "Luce lavello", "Luz del fregadero", "Diskbänksbelysning", "Свет над мойкой")
c("cabinet_lighting", "Cabinet lighting", "Unterschrankbeleuchtung", "Éclairage sous meubles",
  "Kastverlichting", "Luci sottopensile", "Luz bajo muebles", "Skåpbelysning",
  "Подсветка шкафов")
c("wardrobe_lights", "Wardrobe lights", "Kleiderschranklicht", "Éclairage du dressing",
  "Kledingkastverlichting", "Luci armadio", "Luz del armario", "Garderobsbelysning",
  "Подсветка гардероба")
c("bedside_lamps", "Bedside lamps", "Nachttischlampen", "Lampes de chevet", "Bedlampjes",
  "Lampade da comodino", "Lámparas de mesita", "Sänglampor", "Прикроватные лампы")
c("night_light", "Night light", "Nachtlicht", "Veilleuse", "Nachtlampje", "Luce notturna",
  "Luz nocturna", "Nattlampa", "Ночник")
c("colour_wall", "Colour wall", "Farbwand", "Mur coloré", "Kleurenwand", "Parete colorata",
  "Pared de color", "Färgvägg", "Цветная стена")
c("wall_colour", "Wall colour", "Wandfarbe", "Couleur du mur", "Wandkleur", "Colore parete",
  "Color de la pared", "Väggfärg", "Цвет стены")
c("mood_lighting", "Mood lighting", "Stimmungslicht", "Éclairage d'ambiance",
  "Sfeerverlichting", "Luce d'atmosfera", "Luz ambiental", "Stämningsbelysning",
  "Декоративная подсветка")
c("mirror_light", "Mirror light", "Spiegelleuchte", "Éclairage du miroir",
  "Spiegelverlichting", "Luce specchio", "Luz del espejo", "Spegelbelysning",
  "Подсветка зеркала")
c("desk_lamp", "Desk lamp", "Schreibtischlampe", "Lampe de bureau", "Bureaulamp",
  "Lampada da scrivania", "Lámpara de escritorio", "Skrivbordslampa", "Настольная лампа")
c("hall_light", "Hall light", "Flurlicht", "Lumière de l'entrée", "Hallamp", "Luce ingresso",
  "Luz del recibidor", "Hallbelysning", "Свет в прихожей")
c("stair_lighting", "Stair lighting", "Treppenbeleuchtung", "Éclairage de l'escalier",
  "Trapverlichting", "Luci scale", "Luz de la escalera", "Trappbelysning",
  "Подсветка лестницы")
c("porch_light", "Porch light", "Außenleuchte Eingang", "Éclairage du porche",
  "Buitenlamp voordeur", "Luce esterna ingresso", "Luz del porche", "Lampa vid entrén",
  "Свет у входа")
c("garden_lights", "Garden lights", "Gartenbeleuchtung", "Éclairage du jardin",
  "Tuinverlichting", "Luci giardino", "Luces del jardín", "Trädgårdsbelysning",
  "Освещение сада")
c("terrace_lights", "Terrace lights", "Terrassenlicht", "Éclairage de la terrasse",
  "Terrasverlichting", "Luci terrazza", "Luces de la terraza", "Altanbelysning",
  "Освещение террасы")
c("path_lights", "Path lights", "Wegbeleuchtung", "Éclairage des allées", "Padverlichting",
  "Luci vialetto", "Luces del camino", "Gångbelysning", "Освещение дорожек")
c("reception_lights", "Reception lights", "Licht Empfang", "Éclairage de l'accueil",
  "Verlichting receptie", "Luci accoglienza", "Luces de recepción", "Belysning receptionen",
  "Свет в приёмной")
c("counter_light", "Counter lighting", "Tresenbeleuchtung", "Éclairage du comptoir",
  "Balieverlichting", "Luce bancone", "Luz del mostrador", "Diskbelysning",
  "Подсветка стойки")
c("corridor_lights", "Corridor lights", "Flurbeleuchtung", "Éclairage du couloir",
  "Gangverlichting", "Luci corridoio", "Luces del pasillo", "Korridorbelysning",
  "Свет в коридоре")
c("corridor_dimmer", "Corridor spots", "Flur-Spots", "Spots du couloir", "Spotjes gang",
  "Faretti corridoio", "Focos del pasillo", "Spotlampor korridor", "Споты в коридоре")
c("table_light", "Table light", "Tischleuchte", "Lampe de table", "Tafellamp", "Luce tavolo",
  "Luz de la mesa", "Bordsbelysning", "Свет над столом")
c("accent_lighting", "Accent lighting", "Akzentbeleuchtung", "Éclairage décoratif",
  "Accentverlichting", "Luci d'accento", "Luz de acento", "Accentbelysning",
  "Акцентная подсветка")
c("lights_zone_a", "Lights zone A", "Licht Zone A", "Éclairage zone A", "Verlichting zone A",
  "Luci zona A", "Luces zona A", "Belysning zon A", "Свет, зона A")
c("lights_zone_b", "Lights zone B", "Licht Zone B", "Éclairage zone B", "Verlichting zone B",
  "Luci zona B", "Luces zona B", "Belysning zon B", "Свет, зона B")
c("lights_zone_c", "Lights zone C", "Licht Zone C", "Éclairage zone C", "Verlichting zone C",
  "Luci zona C", "Luces zona C", "Belysning zon C", "Свет, зона C")
c("whiteboard_light", "Whiteboard light", "Whiteboard-Licht", "Éclairage du tableau blanc",
  "Whiteboardverlichting", "Luce lavagna", "Luz de la pizarra", "Whiteboardbelysning",
  "Подсветка доски")
c("light", "Light", "Licht", "Lumière", "Licht", "Luce", "Luz", "Ljus", "Свет")
c("bar_table", "Bar table", "Stehtisch", "Mange-debout", "Statafel", "Tavolo alto",
  "Mesa alta", "Barbord", "Барный стол")
c("colour_temperature", "Colour temperature", "Farbtemperatur", "Température de couleur",
  "Kleurtemperatuur", "Temperatura colore", "Temperatura de color", "Färgtemperatur",
  "Цветовая температура")
c("welcome_wall", "Welcome wall", "Willkommenswand", "Mur d'accueil", "Welkomstwand",
  "Parete di benvenuto", "Pared de bienvenida", "Välkomstvägg", "Приветственная стена")

# Switches and appliances
c("fireplace", "Fireplace", "Kamin", "Cheminée", "Haard", "Camino", "Chimenea",
  "Öppen spis", "Камин")
c("television", "Television", "Fernseher", "Télévision", "Televisie", "Televisore",
  "Televisor", "TV", "Телевизор")
c("music", "Music", "Musik", "Musique", "Muziek", "Musica", "Música", "Musik", "Музыка")
c("projector", "Projector", "Beamer", "Vidéoprojecteur", "Beamer", "Proiettore", "Proyector",
  "Projektor", "Проектор")
c("sockets", "Sockets", "Steckdosen", "Prises", "Stopcontacten", "Prese", "Enchufes", "Uttag",
  "Розетки")
c("desk_sockets", "Desk sockets", "Steckdosen Schreibtisch", "Prises du bureau",
  "Stopcontacten bureau", "Prese scrivania", "Enchufes del escritorio", "Uttag vid skrivbordet",
  "Розетки у стола")
c("coffee_machine", "Coffee machine", "Kaffeemaschine", "Machine à café",
  "Koffiezetapparaat", "Macchina del caffè", "Cafetera", "Kaffemaskin", "Кофемашина")
c("kitchen_radio", "Kitchen radio", "Küchenradio", "Radio de la cuisine", "Keukenradio",
  "Radio cucina", "Radio de la cocina", "Köksradio", "Радио на кухне")
c("cooker_hood", "Cooker hood", "Dunstabzug", "Hotte", "Afzuigkap", "Cappa", "Campana",
  "Köksfläkt", "Вытяжка")
c("cooker_hood_speed", "Cooker hood speed", "Dunstabzug Stufe", "Vitesse de la hotte",
  "Stand afzuigkap", "Velocità cappa", "Velocidad de la campana", "Köksfläktens hastighet",
  "Скорость вытяжки")
c("water_boiler", "Water boiler", "Heißwasserspender", "Fontaine à eau chaude",
  "Heetwaterkraan", "Bollitore", "Hervidor de agua", "Vattenkokare", "Кипятильник")
c("dishwasher", "Dishwasher", "Spülmaschine", "Lave-vaisselle", "Vaatwasser", "Lavastoviglie",
  "Lavavajillas", "Diskmaskin", "Посудомоечная машина")
c("copier", "Copier", "Kopierer", "Photocopieur", "Kopieerapparaat", "Fotocopiatrice",
  "Fotocopiadora", "Kopiator", "Копир")
c("ventilation", "Ventilation system", "Lüftungsanlage", "Système de ventilation",
  "Ventilatiesysteem", "Impianto di ventilazione", "Sistema de ventilación",
  "Ventilationssystem", "Вентиляция")
c("fan", "Fan", "Ventilator", "Ventilateur", "Ventilator", "Ventilatore", "Ventilador", "Fläkt",
  "Вентилятор")
c("ceiling_fan", "Ceiling fan", "Deckenventilator", "Ventilateur de plafond",
  "Plafondventilator", "Ventilatore a soffitto", "Ventilador de techo", "Takfläkt",
  "Потолочный вентилятор")
c("towel_radiator", "Towel radiator", "Handtuchheizkörper", "Sèche-serviettes",
  "Handdoekradiator", "Scaldasalviette", "Toallero eléctrico", "Handdukstork",
  "Полотенцесушитель")
c("fountain", "Fountain", "Springbrunnen", "Fontaine", "Fontein", "Fontana", "Fuente",
  "Fontän", "Фонтан")
c("do_not_disturb", "Do not disturb", "Bitte nicht stören", "Ne pas déranger", "Niet storen",
  "Non disturbare", "No molestar", "Stör ej", "Не беспокоить")
c("entrance_door", "Entrance door", "Eingangstür", "Porte d'entrée", "Entreedeur",
  "Porta d'ingresso", "Puerta de entrada", "Entrédörr", "Входная дверь")
c("alarm_system", "Alarm system", "Alarmanlage", "Alarme", "Alarmsysteem",
  "Impianto d'allarme", "Alarma", "Larm", "Сигнализация")
c("garage_door", "Garage door", "Garagentor", "Porte de garage", "Garagedeur",
  "Porta del garage", "Puerta del garaje", "Garageport", "Ворота гаража")
c("garden_gate", "Garden gate", "Gartentor", "Portail du jardin", "Tuinpoort",
  "Cancello del giardino", "Puerta del jardín", "Grind", "Садовая калитка")

# Curtains and blinds
c("curtains", "Curtains", "Vorhänge", "Rideaux", "Gordijnen", "Tende", "Cortinas", "Gardiner",
  "Шторы")
c("venetian_blinds", "Venetian blinds", "Jalousie", "Store vénitien", "Jaloezie",
  "Veneziana", "Persiana veneciana", "Persienner", "Жалюзи")
c("blinds_position", "Blinds position", "Position Jalousie", "Position du store",
  "Positie jaloezie", "Posizione veneziana", "Posición de la persiana", "Persiennernas läge",
  "Положение жалюзи")
c("slat_angle", "Slat angle", "Lamellenwinkel", "Orientation des lames", "Lamelstand",
  "Inclinazione lamelle", "Inclinación de las lamas", "Lamellvinkel", "Угол ламелей")
c("roller_shutter", "Roller shutter", "Rollladen", "Volet roulant", "Rolluik", "Tapparella",
  "Persiana enrollable", "Rulljalusi", "Рольставни")
c("sun_blinds", "Sun blinds", "Außenjalousien", "Brise-soleil", "Screens", "Frangisole",
  "Toldos", "Markiser", "Маркизы")

# Scenes and commands
c("welcome_home", "Welcome home", "Willkommen zu Hause", "Bienvenue à la maison",
  "Welkom thuis", "Bentornati a casa", "Bienvenidos a casa", "Välkommen hem",
  "С возвращением домой")
c("good_morning", "Good morning", "Guten Morgen", "Bonjour", "Goedemorgen", "Buongiorno",
  "Buenos días", "God morgon", "Доброе утро")
c("all_off", "All off", "Alles aus", "Tout éteindre", "Alles uit", "Spegni tutto",
  "Apagar todo", "Släck allt", "Выключить всё")
c("end_of_day", "End of day", "Feierabend", "Fin de journée", "Einde werkdag",
  "Fine giornata", "Fin de la jornada", "Arbetsdagen slut", "Конец рабочего дня")
c("romantic_evening", "Romantic evening", "Romantischer Abend", "Soirée romantique",
  "Romantische avond", "Serata romantica", "Velada romántica", "Romantisk kväll",
  "Романтический вечер")
c("movie_night", "Movie night", "Filmabend", "Soirée cinéma", "Filmavond", "Serata cinema",
  "Noche de cine", "Filmkväll", "Киновечер")
c("watching_tv", "Watching TV", "Fernsehabend", "Soirée télé", "Tv-avond", "Serata TV",
  "Noche de tele", "Tv-kväll", "Вечер у телевизора")
c("dinner", "Dinner", "Abendessen", "Dîner", "Diner", "Cena", "Cena", "Middag", "Ужин")
c("cooking", "Cooking", "Kochen", "Cuisiner", "Koken", "Cucinare", "Cocinar", "Matlagning",
  "Готовка")
c("wake_up", "Wake up", "Aufwachen", "Réveil", "Wakker worden", "Sveglia", "Despertar",
  "Väckning", "Пробуждение")
c("romantic_night", "Romantic night", "Romantische Nacht", "Nuit romantique",
  "Romantische nacht", "Notte romantica", "Noche romántica", "Romantisk natt",
  "Романтическая ночь")
c("presentation", "Presentation", "Präsentation", "Présentation", "Presentatie",
  "Presentazione", "Presentación", "Presentationsläge", "Презентация")
c("meeting", "Meeting", "Besprechung", "Réunion", "Vergadering", "Riunione", "Reunión", "Möte",
  "Совещание")
c("start_of_day", "Start of the day", "Arbeitsbeginn", "Début de journée", "Begin van de dag",
  "Inizio giornata", "Inicio de la jornada", "Dagens start", "Начало дня")
c("relax", "Relax", "Entspannen", "Détente", "Ontspannen", "Rilassarsi", "Relajación",
  "Avkoppling", "Отдых")
c("lunch", "Lunch", "Mittagspause", "Déjeuner", "Lunchpauze", "Pranzo", "Almuerzo",
  "Lunchrast", "Обед")
c("living_room_off", "Living room off", "Wohnzimmer aus", "Éteindre le séjour",
  "Woonkamer uit", "Spegni soggiorno", "Apagar el salón", "Släck vardagsrummet",
  "Выключить гостиную")
c("kitchen_off", "Kitchen off", "Küche aus", "Éteindre la cuisine", "Keuken uit",
  "Spegni cucina", "Apagar la cocina", "Släck köket", "Выключить кухню")
c("bedroom_off", "Bedroom off", "Schlafzimmer aus", "Éteindre la chambre", "Slaapkamer uit",
  "Spegni camera", "Apagar el dormitorio", "Släck sovrummet", "Выключить спальню")
c("meeting_room_off", "Meeting room off", "Besprechungsraum aus",
  "Éteindre la salle de réunion", "Vergaderruimte uit", "Spegni sala riunioni",
  "Apagar la sala de reuniones", "Släck mötesrummet", "Выключить переговорную")
c("director_off", "Director's office off", "Chefbüro aus", "Éteindre le bureau du directeur",
  "Directiekamer uit", "Spegni ufficio direttore", "Apagar el despacho",
  "Släck chefens rum", "Выключить кабинет")
c("kitchenette_off", "Kitchenette off", "Teeküche aus", "Éteindre le coin cuisine",
  "Pantry uit", "Spegni angolo cottura", "Apagar la zona de café", "Släck pentryt",
  "Выключить мини-кухню")

# Climate
c("heating", "Heating", "Heizung", "Chauffage", "Verwarming", "Riscaldamento", "Calefacción",
  "Värme", "Отопление")
c("heating_mode", "Heating mode", "Heizmodus", "Mode de chauffage", "Verwarmingsmodus",
  "Modalità riscaldamento", "Modo de calefacción", "Värmeläge", "Режим отопления")
c("comfort", "Comfort", "Komfort", "Confort", "Comfortstand", "Modalità comfort", "Confort",
  "Komfort", "Комфорт")
c("night", "Night", "Nacht", "Nuit", "Nacht", "Notte", "Noche", "Natt", "Ночь")
c("frost_protection", "Frost protection", "Frostschutz", "Hors-gel", "Vorstbeveiliging",
  "Antigelo", "Antiheladas", "Frostskydd", "Защита от замерзания")
c("humidity", "Humidity", "Luftfeuchtigkeit", "Humidité", "Luchtvochtigheid", "Umidità",
  "Humedad", "Luftfuktighet", "Влажность")
c("room_temperature", "Room temperature", "Raumtemperatur", "Température ambiante",
  "Kamertemperatuur", "Temperatura ambiente", "Temperatura ambiente", "Rumstemperatur",
  "Температура в помещении")
c("inside", "Inside", "Innen", "Intérieur", "Binnen", "Interno", "Interior", "Inomhus",
  "В доме")
c("outside", "Outside", "Außen", "Extérieur", "Buiten", "Esterno", "Exterior", "Utomhus",
  "На улице")

# Weather
c("forecast", "Forecast", "Vorhersage", "Prévisions", "Verwachting", "Previsioni",
  "Previsión", "Prognos", "Прогноз")
c("daylight", "Daylight", "Helligkeit", "Luminosité", "Daglicht", "Luminosità",
  "Luminosidad", "Dagsljus", "Освещённость")
c("air_pressure", "Air pressure", "Luftdruck", "Pression atmosphérique", "Luchtdruk",
  "Pressione atmosferica", "Presión atmosférica", "Lufttryck", "Атмосферное давление")
c("wind_speed", "Wind speed", "Windgeschwindigkeit", "Vitesse du vent", "Windsnelheid",
  "Velocità del vento", "Velocidad del viento", "Vindhastighet", "Скорость ветра")

# Energy
c("energy_flow", "Energy flow", "Energiefluss", "Flux d'énergie", "Energiestroom",
  "Flusso di energia", "Flujo de energía", "Energiflöde", "Поток энергии")
c("building_web", "Building management", "Gebäudeleittechnik", "Gestion du bâtiment",
  "Gebouwbeheer", "Gestione dell'edificio", "Gestión del edificio", "Fastighetsstyrning",
  "Управление зданием")
c("car_charger", "Car charger", "Ladestation", "Borne de recharge", "Laadpaal",
  "Colonnina di ricarica", "Cargador del coche", "Laddbox", "Зарядная станция")
c("current_power", "Current power", "Aktuelle Leistung", "Puissance actuelle",
  "Huidig vermogen", "Potenza attuale", "Potencia actual", "Aktuell effekt",
  "Текущая мощность")
c("electricity_meter", "Electricity meter", "Stromzähler", "Compteur électrique",
  "Elektriciteitsmeter", "Contatore elettrico", "Contador eléctrico", "Elmätare",
  "Электросчётчик")
c("electricity_import", "Electricity from the grid", "Netzbezug", "Électricité du réseau",
  "Stroom van het net", "Energia dalla rete", "Energía de la red", "El från nätet",
  "Потребление из сети")
c("total_consumption", "Total consumption", "Gesamtverbrauch", "Consommation totale",
  "Totaal verbruik", "Consumo totale", "Consumo total", "Total förbrukning",
  "Общее потребление")
c("solar_yield", "Solar yield", "Solarertrag", "Production solaire", "Zonne-opbrengst",
  "Produzione solare", "Producción solar", "Solelsproduktion", "Солнечная выработка")
c("gas_meter", "Gas meter", "Gaszähler", "Compteur de gaz", "Gasmeter", "Contatore del gas",
  "Contador de gas", "Gasmätare", "Газовый счётчик")
c("water_meter", "Water meter", "Wasserzähler", "Compteur d'eau", "Watermeter",
  "Contatore dell'acqua", "Contador de agua", "Vattenmätare", "Счётчик воды")
c("ups", "UPS", "USV", "Onduleur", "Noodstroomvoorziening", "Gruppo di continuità", "SAI",
  "Reservkraft", "ИБП")
c("ups_load", "Load: [x] kW", "Last: [x] kW", "Charge : [x] kW", "Belasting: [x] kW",
  "Carico: [x] kW", "Carga: [x] kW", "Belastning: [x] kW", "Нагрузка: [x] кВт")

# Charts
c("chart_temperature", "Room temperature today", "Raumtemperatur heute",
  "Température ambiante aujourd'hui", "Kamertemperatuur vandaag", "Temperatura ambiente oggi",
  "Temperatura ambiente hoy", "Rumstemperatur i dag", "Температура в помещении сегодня")
c("chart_electricity", "Electricity, last 7 days", "Strom, letzte 7 Tage",
  "Électricité, 7 derniers jours", "Stroom, afgelopen 7 dagen", "Elettricità, ultimi 7 giorni",
  "Electricidad, últimos 7 días", "El, senaste 7 dagarna", "Электроэнергия за 7 дней")
c("chart_solar", "Solar production", "Solarproduktion", "Production photovoltaïque",
  "Zonnestroomproductie", "Produzione fotovoltaica", "Producción fotovoltaica",
  "Solcellsproduktion", "Выработка солнечных панелей")
c("chart_gas", "Gas, last 7 days", "Gas, letzte 7 Tage", "Gaz, 7 derniers jours",
  "Gas, afgelopen 7 dagen", "Gas, ultimi 7 giorni", "Gas, últimos 7 días",
  "Gas, senaste 7 dagarna", "Газ за 7 дней")

# Cameras, audio, texts
c("front_door", "Front door", "Haustür", "Porte d'entrée", "Voordeur", "Porta di casa",
  "Puerta principal", "Ytterdörr", "Входная дверь")
c("entrance", "Entrance", "Eingang", "Entrée", "Ingang", "Ingresso", "Entrada", "Entré",
  "Вход")
c("car_park", "Car park", "Parkplatz", "Parking", "Parkeerplaats", "Parcheggio",
  "Aparcamiento", "Parkering", "Парковка")
c("driveway", "Driveway", "Einfahrt", "Allée", "Oprit", "Passo carraio", "Entrada de coches",
  "Uppfart", "Подъездная дорожка")


if __name__ == "__main__":
    sys.exit(main())
