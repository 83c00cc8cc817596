#!/usr/bin/env python3
"""Draws the settings dialog's pictures with ImageMagick, at twice their size
(their skins say scale="200"). Run it in this folder to make them again."""
import shutil
import subprocess

IM = shutil.which("convert-im6.q16") or "convert"
COLS = ["#7A808C", "#2F7CF6", "#246BDB", "#C9CDD4"]
BGS = [None, "#EAF1FE", "#DCE8FD", None]

def render(name, w, h, mvg):
    subprocess.check_call([IM, "-size", f"{w}x{h}", "xc:none", "-draw", mvg, "-strip",
                           "-define", "png:exclude-chunk=date,time", f"PNG32:{name}.png"])

def states4(name, size, body):
    out = []
    for i in range(4):
        x = i * size
        out.append(f"push graphic-context\ntranslate {x},0\n")
        if BGS[i]:
            out.append(f"fill '{BGS[i]}' stroke none roundrectangle 2,2 {size-3},{size-3} 8,8\n")
        out.append(body(COLS[i]))
        out.append("pop graphic-context\n")
    render(name, size * 4, size, "".join(out))

def line_style(c, w=3):
    return f"fill none stroke '{c}' stroke-width {w} stroke-linecap round stroke-linejoin round\n"

def folder(c):
    return line_style(c) + "path 'M 11,15 L 22,15 L 26,19 L 45,19 L 45,41 L 11,41 Z'\n"

def select_icon(c):
    return folder(c) + f"fill '{c}' stroke none circle 21,30 23.2,30 circle 28,30 30.2,30 circle 35,30 37.2,30\n"

def open_icon(c):
    return (line_style(c) + "path 'M 31,41 L 11,41 L 11,15 L 22,15 L 26,19 L 34,19'\n"
            + "line 30,37 44,23\npolyline 35,23 44,23 44,32\n")

def sliders_icon(c):
    s = line_style(c)
    for x, y in ((17, 34), (28, 20), (39, 28)):
        s += line_style(c) + f"line {x},13 {x},43\n"
        s += f"fill '{c}' stroke none roundrectangle {x-5},{y-3} {x+5},{y+3} 2,2\n"
    return s

def chevron(c):
    return line_style(c, 3) + "polyline 9,13 16,20 23,13\n"

states4("btn_select", 56, select_icon)
states4("btn_open", 56, open_icon)
states4("btn_sound_sys", 56, sliders_icon)
# combo drop button: 16 x 32 dp per state (drawn at twice the size), no hover plate
COLS_CBX = ["#8A909C", "#2F7CF6", "#246BDB", "#C9CDD4"]
out = []
for i in range(4):
    out.append(f"push graphic-context\ntranslate {i*32},16\n{chevron(COLS_CBX[i])}pop graphic-context\n")
render("cbx_btn", 128, 64, "".join(out))
# tabs: normal, hover, selected; a nine-grid whose left edge is the marker
out = []
fills = ["#F5F6F8", "#ECEFF4", "#FFFFFF"]
for i in range(3):
    x = i * 24
    out.append(f"fill '{fills[i]}' stroke none rectangle {x},0 {x+23},79\n")
    if i == 2:
        out.append(f"fill '#2F7CF6' stroke none rectangle {x},16 {x+5},63\n")
render("tab", 72, 80, "".join(out))
# the test buttons: a frame per state
out = []
plates = [("#FFFFFF", "#2F7CF6"), ("#EEF3FE", "#2F7CF6"), ("#DCE8FD", "#246BDB"), ("#F5F6F8", "#D5D8DE")]
for i, (fill, border) in enumerate(plates):
    x = i * 24
    out.append(f"fill '{fill}' stroke '{border}' stroke-width 2 roundrectangle {x+1},1 {x+22},22 6,6\n")
render("btn_test", 96, 24, "".join(out))
# the check box: unchecked normal, hover, pushed, disabled, then the same checked
out = []
fills = ["#FFFFFF", "#FFFFFF", "#E8F0FE", "#F2F3F5", "#2F7CF6", "#5593F8", "#246BDB", "#A9C7FA"]
strokes = ["#B8BDC7", "#2F7CF6", "#2F7CF6", "#D5D8DE", "#2F7CF6", "#5593F8", "#246BDB", "#A9C7FA"]
for i in range(8):
    x = i * 28
    out.append(f"fill '{fills[i]}' stroke '{strokes[i]}' stroke-width 2 roundrectangle {x+2},2 {x+25},25 4,4\n")
    if i >= 4:
        out.append(line_style("#FFFFFF") + f"polyline {x+7},14 {x+12},19 {x+21},9\n")
render("check", 224, 28, "".join(out))
