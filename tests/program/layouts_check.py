#!/usr/bin/python3
"""The screens a player meets, read from the sample's own files: every layout the start-up flow, the
main menu and the bot match name (and the ad view the offer wall opens). Two checks, each a list of
every place that fails:
- no raw key on screen: a text a layout translates ([translate KEY], or a key the states' settings
  give [translate [GlobalSettings NAME]]) has a text in Spanish and one in English (a key without
  a text shows as it stands, and in the spelling its id was first made with: "play" for "Play"); a
  label or button whose "text" is written in the layout is shown untranslated;
- contrast: every text colour against what lies under it in its layout (the last rectangle drawn
  before it that holds the text's box, a translucent one blended over the one below; an information
  display's template texts against its templates' boxes under them, a translucent box of a
  higher layer dimming the text and its ground alike, an opaque one hiding it) keeps 4.5:1, the contrast
  ratio of relative luminances (L1 + 0.05) / (L2 + 0.05); a text field's prompt ("querytext",
  shown while it is empty) against the field's see-through white over what lies under it, in the
  grey and opacity the text field draws them with (read from its header); in a list whose keyboard
  selection is drawn ("selectionmode" highlight), the texts of the selected row too, under the
  selection's fill as the engine draws it (read from its header), and none starting under its rim.
  The game's name and
  one-character signs are written in the layouts on purpose.
Usage: layouts_check.py <data folder>"""
import os
import re
import sys

# Written in the layouts and the same in every language: the game's name. (A one-character text,
# such as the close button's "X", is a sign, not a word.)
NAMES = {"The Quillbrawler"}
# The colour a button's text takes when its layout names none.
BUTTON_TEXT = [255, 255, 255, 255]
TOKEN = re.compile(r'//[^\n]*|"(?:[^"\\]|\\.)*"|@"[^"]*"|\[!\d|[{}\[\]]|[^\s{}\[\]]+')


def parse(text):
    tokens = [t for t in TOKEN.findall(text) if not t.startswith("//")]
    pos = 0

    def value():
        nonlocal pos
        t = tokens[pos]
        pos += 1
        if t == "{":
            d = {}
            while tokens[pos] != "}":
                key = tokens[pos][1:]
                pos += 1
                d[key] = value() if tokens[pos] != "}" and not tokens[pos].startswith(".") else True
            pos += 1
            return d
        if t == "[" or t.startswith("[!"):
            items = []
            while tokens[pos] != "]":
                items.append(value())
            pos += 1
            return items
        if t.startswith('"'):
            return t[1:-1]
        try:
            return float(t)
        except ValueError:
            return t

    return value() if tokens else {}


def lang_keys(path):
    text = open(path, encoding="utf-8").read()
    keys = re.search(r"\.keys \[ (.*?) \]\n", text, re.S).group(1)
    return {(k[1:-1] if k.startswith('"') else k).lower() for k in re.findall(r'"[^"]*"|\S+', keys)}


def luminance(rgb):
    def channel(c):
        c /= 255.0
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(c) for c in rgb[:3])
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def blend(top, under):
    alpha = (top[3] if len(top) > 3 else 255) / 255.0
    return [top[i] * alpha + under[i] * (1 - alpha) for i in range(3)]


def inside(box, x, y, w=0, h=0):
    bx, by, bw, bh = box
    return bx <= x and by <= y and x + w <= bx + bw and y + h <= by + bh


def under(rects, x, y, w=0, h=0):
    """The colour under the box: the rectangles holding it, the last drawn on top."""
    colour = None
    for box, rgba in rects:
        if inside(box, x, y, w, h):
            colour = blend(rgba, colour) if colour is not None else list(rgba[:3])
    return colour


def entry_box_look(root):
    """The text field's look: its field's opacity and its prompt's grey, as the engine draws them."""
    header = open(os.path.join(root, "engine", "inc", "gui", "widgets", "CTextEntryBox.h"), encoding="utf-8").read()
    field = float(re.search(r"kFieldAlpha = ([\d.]+)f", header).group(1))
    grey = float(re.search(r"kPromptGrey = ([\d.]+)f", header).group(1))
    return field, grey


def selection_look(root):
    """The keyboard selection of a "highlight" list, as the engine draws it over the selected cell:
    its rim's width in layout units and the opacity of its white fill."""
    header = open(os.path.join(root, "engine", "inc", "gui", "widgets", "CInformationDisplay.h"), encoding="utf-8").read()
    rim = float(re.search(r"kHighlightRim = ([\d.]+)f", header).group(1))
    fill = float(re.search(r"kHighlightFillAlpha = ([\d.]+)f", header).group(1))
    return rim, fill


def number(d, key, default=0.0):
    v = d.get(key, default)
    return v if isinstance(v, float) else default


def main():
    data = sys.argv[1]
    qzb = os.path.join(data, "qzb")
    flows = [os.path.join(qzb, f) for f in ("bootstrap.states", "main_menu.states", "bot_match.states",
                                                      "lan_match.states")]
    flow_text = "\n".join(open(f, encoding="utf-8").read() for f in flows)
    layouts = sorted(set(re.findall(r'@"data/((?:gui/)?ui/[\w/]+\.ui)\.bin"', flow_text)) | {"gui/ui/ad_fullscreen.ui"})
    settings = {}
    for m in re.finditer(r"\.Settings \{([^}]*)\}", flow_text):
        for key, val in re.findall(r'\.(\w+) ("[^"]*"|\S+)', m.group(1)):
            settings.setdefault(key.lower(), set()).add(val.strip('"'))
    english = set().union(*(lang_keys(os.path.join(data, "lang", f)) for f in os.listdir(os.path.join(data, "lang"))
                            if f.startswith("en") and f.endswith(".txt")))
    spanish = set().union(*(lang_keys(os.path.join(data, "lang", f)) for f in os.listdir(os.path.join(data, "lang"))
                            if f.startswith("es") and f.endswith(".txt")))
    raw, dim = [], []
    field_alpha, prompt_grey = entry_box_look(os.path.dirname(os.path.abspath(data)))
    rim, veil = selection_look(os.path.dirname(os.path.abspath(data)))

    def check_key(where, key):
        if not isinstance(key, str) or not key:
            return
        if key.lower() not in spanish:
            raw.append("%s: \"%s\" has no Spanish text" % (where, key))
        if key.lower() not in english:
            raw.append("%s: \"%s\" has no English text and would show as the key" % (where, key))

    for name in layouts:
        path = os.path.join(data, name)
        root = parse(open(path, encoding="utf-8").read())
        rects = []
        for entry in root.get("layout", []) if isinstance(root, dict) else []:
            if not isinstance(entry, dict):
                continue
            kind, where = entry.get("type"), "%s %s" % (name, entry.get("name", "?"))
            x, y, w, h = (number(entry, k) for k in ("x", "y", "width", "height"))
            if kind == "staticrect" and isinstance(entry.get("bgcolor"), list):
                rects.append(((x, y, w, h), entry["bgcolor"]))
                continue
            text = entry.get("datasources", {}).get("text") if isinstance(entry.get("datasources"), dict) else None
            if isinstance(text, list) and len(text) >= 2 and text[0] == "translate":
                if isinstance(text[1], list) and len(text[1]) >= 2 and text[1][0] == "GlobalSettings":
                    for key in settings.get(str(text[1][1]).lower(), ()):
                        check_key(where, key)
                else:
                    check_key(where, text[1])
            elif kind in ("label", "button") and isinstance(entry.get("text"), str) and not text \
                    and len(entry["text"].strip()) > 1 and entry["text"] not in NAMES:
                raw.append("%s: the text \"%s\" is written in the layout, untranslated" % (where, entry["text"]))
            if kind == "entrybox":
                sources = entry.get("datasources") if isinstance(entry.get("datasources"), dict) else {}
                prompt = sources.get("querytext")
                written = entry.get("querytext")
                if isinstance(prompt, list) and len(prompt) >= 2 and prompt[0] == "translate":
                    check_key(where + " prompt", prompt[1])
                elif isinstance(written, str) and len(written.strip()) > 1 and written not in NAMES:
                    raw.append("%s: the prompt \"%s\" is written in the layout, untranslated" % (where, written))
                if prompt or written:
                    # The field's white over what lies under it (black where nothing is drawn).
                    back = blend([255, 255, 255, 255 * field_alpha], under(rects, x, y, w, h) or [0, 0, 0])
                    ink = [255 * prompt_grey] * 3
                    if contrast(ink, back) < 4.5:
                        dim.append("%s: prompt %s on %s, %.2f:1" % (where, [round(c) for c in ink],
                                                                    [round(c) for c in back], contrast(ink, back)))
            colour = entry.get("textcolor")
            if kind == "button" and colour is None:
                colour = BUTTON_TEXT  # a button that names no colour writes in the widget's own
            if kind in ("label", "button") and isinstance(colour, list):
                back = under(rects, x, y, w, h)
                if back is not None and contrast(colour, back) < 4.5:
                    dim.append("%s: text %s on %s, %.2f:1" % (where, colour[:3], [round(c) for c in back],
                                                              contrast(colour, back)))
            if kind == "informationdisplay":
                templates = entry.get("templates") or ([entry["template"]] if isinstance(entry.get("template"), dict) else [])
                base = under(rects, x, y, w, 1)
                boxes = []
                for t in templates:
                    if not isinstance(t, dict):
                        continue
                    for b in t.get("boxes", []):
                        if isinstance(b, dict) and isinstance(b.get("color"), list) and b["color"][3:4] != [0.0]:
                            boxes.append(((number(b, "x"), number(b, "y"), number(b, "width"), number(b, "height")),
                                          b["color"], number(b, "layer"), t.get("if")))
                for t in templates:
                    if not isinstance(t, dict):
                        continue
                    for s in t.get("stats", []):
                        if not isinstance(s, dict) or not isinstance(s.get("color"), list) or base is None:
                            continue
                        sx, sy = number(s, "x"), number(s, "y") - 6
                        # Under a template's text: the boxes of the plain template and of its own
                        # condition at or below its layer.
                        layer = number(s, "layer")
                        stack = [(box, rgba) for box, rgba, blayer, cond in boxes
                                 if blayer <= layer and (cond is None or cond == t.get("if"))]
                        back = under([((0, 0, 1e9, 1e9), base + [255])] + stack, sx, sy)
                        # A box of a higher layer lies over the text: an opaque one hides it, a
                        # translucent one dims the text and what is under it alike. A box of another
                        # template lies there only while that template's condition holds: the text is
                        # read with it and, as every item that does not meet it shows it, without.
                        above = [(rgba, cond) for box, rgba, blayer, cond in boxes if blayer > layer and inside(box, sx, sy)]
                        others = [cond for rgba, cond in above if cond is not None and cond != t.get("if")]
                        looks = []
                        for case in [None] + [c for i, c in enumerate(others) if c not in others[:i]]:
                            over = [rgba for rgba, cond in above if cond is None or cond == t.get("if") or cond == case]
                            if any((rgba[3] if len(rgba) > 3 else 255) >= 255 for rgba in over):
                                continue
                            shown, ground = list(s["color"][:3]), back
                            for rgba in over:
                                shown, ground = blend(rgba, shown), blend(rgba, ground)
                            looks.append(("" if case is None else " under %s" % case, shown, ground))
                        # The row the keyboard selected: the selection's white fill over all of it.
                        if entry.get("selectionmode") == "highlight" and veil > 0:
                            white = [255, 255, 255, 255 * veil]
                            looks += [(state + " selected", blend(white, ink), blend(white, ground))
                                      for state, ink, ground in list(looks)]
                        for state, ink, ground in looks:
                            if contrast(ink, ground) < 4.5:
                                dim.append("%s template %s \"%s\"%s: text %s on %s, %.2f:1"
                                           % (where, t.get("if", "plain"), s.get("stat"), state, [round(c) for c in ink],
                                              [round(c) for c in ground], contrast(ink, ground)))
                        # The selection's rim lies along the cell's edge: a text starting under it is crossed.
                        if entry.get("selectionmode") == "highlight" and number(s, "x") < rim:
                            dim.append("%s template %s \"%s\": starts under the selection's rim (x %g)"
                                       % (where, t.get("if", "plain"), s.get("stat"), number(s, "x")))
    for line in raw + dim:
        print("FAIL: " + line)
    print("%d layouts: %d raw texts, %d texts under 4.5:1" % (len(layouts), len(raw), len(dim)))
    sys.exit(1 if raw or dim else 0)


if __name__ == "__main__":
    main()
