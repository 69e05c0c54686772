# Writes the tile, slot bar, heart and tool button SVG sprites, the merge pop and the in-game
# page's pieces (background, top bar, photo placeholder, count badge) and the reward fly-in icons
# (coin, diamond) into resources/Sprites.
import math
import os

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "Sprites")


def shade(hexcol, k):
    """k < 0 darkens towards black, k > 0 lightens towards white."""
    h = hexcol.lstrip("#")
    rgb = [int(h[i:i + 2], 16) for i in (0, 2, 4)]
    if k < 0:
        rgb = [round(c * (1 + k)) for c in rgb]
    else:
        rgb = [round(c + (255 - c) * k) for c in rgb]
    return "#" + "".join("%02X" % max(0, min(255, c)) for c in rgb)


def lin(gid, top, bottom, y1, y2, x1=0, x2=0):
    return ('<linearGradient id="%s" gradientUnits="userSpaceOnUse" x1="%g" y1="%g" x2="%g" y2="%g">'
            '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/></linearGradient>'
            % (gid, x1, y1, x2, y2, top, bottom))


def rad(gid, inner, outer, cx, cy, r):
    return ('<radialGradient id="%s" gradientUnits="userSpaceOnUse" cx="%g" cy="%g" r="%g">'
            '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/></radialGradient>'
            % (gid, cx, cy, r, inner, outer))


def svg(w, h, defs, body):
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">' % (w, h, w, h)]
    if defs:
        out.append("  <defs>")
        out += ["    " + d for d in defs]
        out.append("  </defs>")
    out += ["  " + b for b in body]
    out.append("</svg>")
    return "\n".join(out) + "\n"


def write(name, text):
    with open(os.path.join(OUT, name), "w") as f:
        f.write(text)


def body_fill(gid, base, y1, y2):
    return lin(gid, shade(base, 0.35), base, y1, y2)


def outlined(shape, fill, base, width=4):
    return shape.replace("/>", ' fill="%s" stroke="%s" stroke-width="%g" stroke-linejoin="round"/>'
                         % (fill, shade(base, -0.35), width))


def ground(cy=108, rx=34):
    return '<ellipse cx="60" cy="%g" rx="%g" ry="5" fill="#5A3E2B" fill-opacity="0.14"/>' % (cy, rx)


def gloss(cx, cy, rx, ry, rot=-30, op=0.55):
    return ('<ellipse cx="%g" cy="%g" rx="%g" ry="%g" transform="rotate(%g %g %g)" fill="#FFFFFF" fill-opacity="%g"/>'
            % (cx, cy, rx, ry, rot, cx, cy, op))


def star_points(cx, cy, ro, ri, n=5, rot=-90):
    pts = []
    for i in range(n * 2):
        r = ro if i % 2 == 0 else ri
        a = math.radians(rot + i * 180.0 / n)
        pts.append("%.1f,%.1f" % (cx + r * math.cos(a), cy + r * math.sin(a)))
    return " ".join(pts)


GREEN = "#3DB85A"

# ---------------------------------------------------------------- faces


def face_strawberry():
    c = "#EF3B4C"
    d = [body_fill("g", c, 30, 106)]
    b = [ground(),
         outlined('<path d="M60 36 C86 30 102 48 96 70 C90 90 72 104 60 106 C48 104 30 90 24 70 C18 48 34 30 60 36 Z"/>', "url(#g)", c)]
    for x, y in [(44, 56), (60, 52), (76, 56), (38, 72), (54, 70), (70, 70), (84, 72), (48, 86), (64, 86), (58, 98)]:
        b.append('<ellipse cx="%d" cy="%d" rx="2.6" ry="3.6" fill="#FFE58A"/>' % (x, y))
    b.append(outlined('<polygon points="%s"/>' % star_points(60, 36, 22, 8, 5, -90), GREEN, GREEN, 3))
    b.append('<path d="M60 30 Q60 20 66 14" fill="none" stroke="%s" stroke-width="5" stroke-linecap="round"/>' % shade(GREEN, -0.3))
    b.append(gloss(38, 58, 6, 11, 25))
    return d, b


def face_lemon():
    c = "#FFD52E"
    d = [body_fill("g", c, 26, 98)]
    b = [ground(),
         '<g transform="rotate(-22 60 62)">',
         outlined('<path d="M12 62 Q18 57 24 52 C36 28 84 28 96 52 Q102 57 108 62 Q102 67 96 72 C84 96 36 96 24 72 Q18 67 12 62 Z"/>', "url(#g)", "#E0A800"),
         '<ellipse cx="50" cy="46" rx="20" ry="6" fill="#FFFFFF" fill-opacity="0.55"/>',
         '</g>',
         outlined('<path d="M76 30 C86 20 100 20 106 24 C100 34 88 38 76 30 Z"/>', GREEN, GREEN, 3)]
    return d, b


def face_cherry():
    c = "#C41E4A"
    d = [rad("g", shade(c, 0.45), c, 36, 74, 30), rad("h", shade(c, 0.45), c, 74, 70, 30)]
    st = shade("#4C9A3A", -0.1)
    b = [ground(108, 40),
         '<path d="M38 80 Q44 46 68 22" fill="none" stroke="%s" stroke-width="5" stroke-linecap="round"/>' % st,
         '<path d="M80 76 Q80 46 68 22" fill="none" stroke="%s" stroke-width="5" stroke-linecap="round"/>' % st,
         outlined('<path d="M68 22 C80 10 98 12 104 18 C96 30 80 32 68 22 Z"/>', GREEN, GREEN, 3),
         outlined('<circle cx="40" cy="84" r="21"/>', "url(#g)", c),
         outlined('<circle cx="80" cy="80" r="21"/>', "url(#h)", c),
         gloss(32, 77, 5, 8, 30), gloss(72, 73, 5, 8, 30)]
    return d, b


def face_grapes():
    c = "#8B57D6"
    d = [rad("g", shade(c, 0.5), c, 50, 40, 70)]
    b = [ground(110, 24),
         '<path d="M60 30 Q60 18 68 12" fill="none" stroke="#8A5A2E" stroke-width="5" stroke-linecap="round"/>',
         outlined('<path d="M62 26 C66 12 86 8 96 14 C90 28 74 32 62 26 Z"/>', GREEN, GREEN, 3)]
    rows = [(40, [36, 60, 84]), (60, [36, 60, 84]), (80, [48, 72]), (99, [60])]
    for y, xs in rows:
        for x in xs:
            b.append(outlined('<circle cx="%d" cy="%d" r="13"/>' % (x, y), "url(#g)", c, 3.5))
            b.append('<circle cx="%d" cy="%d" r="3.5" fill="#FFFFFF" fill-opacity="0.6"/>' % (x - 5, y - 5))
    return d, b


def face_leaf():
    c = "#3DB85A"
    d = [lin("g", shade(c, 0.4), c, 20, 100, 100, 20)]
    b = [ground(108, 30),
         '<path d="M30 90 Q20 100 14 110" fill="none" stroke="%s" stroke-width="6" stroke-linecap="round"/>' % shade(c, -0.35),
         outlined('<path d="M26 94 C16 54 46 20 102 16 C104 66 76 104 26 94 Z"/>', "url(#g)", c),
         '<path d="M28 92 Q58 62 92 26" fill="none" stroke="%s" stroke-width="4" stroke-linecap="round"/>' % shade(c, -0.25),
         '<path d="M50 68 L44 46 M64 54 L62 34 M48 70 L70 76 M62 56 L84 58" fill="none" stroke="%s" stroke-width="3" stroke-linecap="round"/>' % shade(c, -0.2),
         gloss(48, 42, 5, 13, 35, 0.45)]
    return d, b


def face_flower():
    c = "#FF86C2"
    d = [rad("g", shade(c, 0.55), c, 60, 60, 46), rad("y", "#FFF3A0", "#FFC52E", 56, 58, 16)]
    b = [ground(108, 28)]
    for i in range(5):
        a = math.radians(-90 + i * 72)
        b.append(outlined('<circle cx="%.1f" cy="%.1f" r="19"/>' % (60 + 24 * math.cos(a), 62 + 24 * math.sin(a)), "url(#g)", c, 3.5))
    b.append(outlined('<circle cx="60" cy="62" r="15"/>', "url(#y)", "#F0A000", 3.5))
    b.append('<circle cx="55" cy="57" r="4" fill="#FFFFFF" fill-opacity="0.7"/>')
    return d, b


def face_star():
    c = "#FF8F1F"
    d = [rad("g", shade(c, 0.6), c, 54, 52, 50)]
    b = [ground(110, 30),
         outlined('<polygon points="%s"/>' % star_points(60, 64, 50, 23), "url(#g)", c, 6),
         '<polygon points="%s" fill="#FFFFFF" fill-opacity="0.35"/>' % star_points(56, 56, 14, 6),
         '<circle cx="48" cy="72" r="3" fill="#FFFFFF" fill-opacity="0.5"/>']
    return d, b


def face_heart():
    c = "#E52E7D"
    d = [body_fill("g", c, 24, 100)]
    b = [ground(110, 28),
         outlined('<path d="M60 102 C22 76 12 52 24 36 C36 20 56 26 60 42 C64 26 84 20 96 36 C108 52 98 76 60 102 Z"/>', "url(#g)", c, 4.5),
         gloss(38, 46, 7, 11, 35)]
    return d, b


def crescent_path(c1, r1, c2, r2):
    (x1, y1), (x2, y2) = c1, c2
    dx, dy = x2 - x1, y2 - y1
    dd = math.hypot(dx, dy)
    a = (r1 * r1 - r2 * r2 + dd * dd) / (2 * dd)
    h = math.sqrt(r1 * r1 - a * a)
    mx, my = x1 + a * dx / dd, y1 + a * dy / dd
    p = (mx + h * dy / dd, my - h * dx / dd)
    q = (mx - h * dy / dd, my + h * dx / dd)
    return ("M%.1f %.1f A%g %g 0 1 0 %.1f %.1f A%g %g 0 0 1 %.1f %.1f Z"
            % (p[0], p[1], r1, r1, q[0], q[1], r2, r2, p[0], p[1]))


def face_moon():
    c = "#5A5FE0"
    d = [lin("g", shade(c, 0.45), c, 18, 104, 20, 80)]
    b = [ground(110, 26),
         outlined('<path d="%s"/>' % crescent_path((56, 62), 42, (78, 46), 34), "url(#g)", c, 4.5),
         gloss(32, 56, 5, 14, 10, 0.45),
         outlined('<polygon points="%s"/>' % star_points(90, 82, 13, 5.5), "#FFD52E", "#E0A800", 2.5)]
    return d, b


def face_cookie():
    c = "#D08E4E"
    d = [rad("g", shade(c, 0.35), c, 52, 52, 46)]
    chip = shade(c, -0.55)
    b = [ground(108, 34),
         outlined('<path d="M96 46 A42 42 0 1 1 76 24 A10 10 0 0 0 86 34 A10 10 0 0 0 96 46 Z"/>', "url(#g)", c, 4.5)]
    for x, y, r in [(46, 44, 6), (70, 52, 5), (40, 70, 5.5), (62, 78, 6.5), (84, 72, 5), (54, 60, 3.5), (78, 92, 4), (42, 92, 4)]:
        b.append('<ellipse cx="%g" cy="%g" rx="%g" ry="%g" fill="%s"/>' % (x, y, r, r * 0.85, chip))
    b.append(gloss(36, 50, 5, 10, 30, 0.4))
    return d, b


def face_cupcake():
    case, cream = "#4FB3F2", "#FF7FB0"
    d = [lin("c", shade(case, 0.35), case, 64, 106), rad("f", shade(cream, 0.6), cream, 50, 40, 44)]
    b = [ground(110, 30),
         outlined('<path d="M26 64 L94 64 L84 104 L36 104 Z"/>', "url(#c)", case),
         '<path d="M44 68 L48 102 M60 68 L60 102 M76 68 L72 102" fill="none" stroke="%s" stroke-width="3.5" stroke-linecap="round"/>' % shade(case, -0.25),
         outlined('<path d="M20 66 C12 66 12 50 24 48 C22 34 38 28 46 34 C50 22 70 22 74 34 C82 28 98 34 96 48 C108 50 108 66 100 66 Z"/>', "url(#f)", cream),
         outlined('<circle cx="62" cy="24" r="9"/>', "#E8283C", "#E8283C", 3),
         '<path d="M64 16 Q68 8 76 6" fill="none" stroke="#7A4A2A" stroke-width="3" stroke-linecap="round"/>',
         '<circle cx="59" cy="21" r="2.5" fill="#FFFFFF" fill-opacity="0.8"/>']
    for x, y, col in [(34, 54, "#FFE14D"), (50, 44, "#7FE0B5"), (72, 48, "#FFFFFF"), (86, 56, "#FFE14D"), (58, 58, "#7FE0B5")]:
        b.append('<rect x="%d" y="%d" width="8" height="3.5" rx="1.75" fill="%s" transform="rotate(-30 %d %d)"/>' % (x - 4, y - 2, col, x, y))
    return d, b


def face_icecream():
    cone, scoop = "#E9A95B", "#7FE0B5"
    d = [lin("c", shade(cone, 0.35), cone, 60, 110), rad("s", shade(scoop, 0.6), scoop, 50, 30, 36)]
    b = [ground(112, 16),
         outlined('<path d="M34 60 L86 60 L62 110 Q60 114 58 110 Z"/>', "url(#c)", cone),
         '<path d="M44 64 L70 96 M58 64 L80 78 M76 62 L52 94 M62 62 L40 74" fill="none" stroke="%s" stroke-width="3" stroke-linecap="round"/>' % shade(cone, -0.25),
         outlined('<path d="M28 60 C20 34 40 16 60 16 C80 16 100 34 92 60 Q86 68 80 62 Q74 72 66 64 Q58 72 52 64 Q44 72 38 62 Q32 68 28 60 Z"/>', "url(#s)", scoop),
         gloss(44, 34, 6, 10, 35, 0.6),
         '<circle cx="74" cy="38" r="3" fill="#FF7FB0"/><circle cx="58" cy="48" r="3" fill="#FFD52E"/>']
    return d, b


def face_candy():
    c = "#1FBFC4"
    d = [rad("g", shade(c, 0.55), c, 52, 52, 30), lin("w", shade(c, 0.3), c, 0, 0, 10, 40)]
    dark = shade(c, -0.35)
    b = [ground(104, 36),
         outlined('<path d="M36 62 L12 40 Q8 62 12 84 Z"/>', "url(#w)", c, 3.5),
         outlined('<path d="M84 62 L108 40 Q112 62 108 84 Z"/>', "url(#w)", c, 3.5),
         outlined('<circle cx="60" cy="62" r="28"/>', "url(#g)", c, 4.5),
         '<path d="M44 40 Q56 62 44 84 M60 34 Q72 62 60 90 M76 40 Q88 62 76 84" fill="none" stroke="#FFFFFF" stroke-width="5" stroke-linecap="round" stroke-opacity="0.85"/>',
         '<path d="M14 52 L28 60 M14 72 L28 64 M106 52 L92 60 M106 72 L92 64" fill="none" stroke="%s" stroke-width="2.5" stroke-linecap="round"/>' % dark,
         gloss(48, 46, 4, 7, 30, 0.7)]
    return d, b


def face_gem():
    c = "#3AA0FF"
    d = [lin("g", shade(c, 0.5), c, 20, 104)]
    dk = shade(c, -0.3)
    b = [ground(110, 30),
         '<g transform="translate(60 62) scale(1.3) translate(-60 -64)">',
         outlined('<polygon points="30,44 44,24 76,24 90,44 60,104"/>', "url(#g)", c, 4.5),
         '<polygon points="44,24 76,24 68,44 52,44" fill="#FFFFFF" fill-opacity="0.5"/>',
         '<polygon points="30,44 52,44 60,104" fill="#FFFFFF" fill-opacity="0.25"/>',
         '<polygon points="68,44 90,44 60,104" fill="%s" fill-opacity="0.3"/>' % dk,
         '<path d="M30 44 L90 44 M44 24 L52 44 L60 104 L68 44 L76 24" fill="none" stroke="%s" stroke-width="2.5" stroke-linejoin="round"/>' % dk,
         '<polygon points="%s" fill="#FFFFFF"/>' % star_points(40, 36, 7, 2.2, 4, -90),
         '</g>']
    return d, b


def face_shell():
    c = "#FF8A6B"
    d = [lin("g", shade(c, 0.5), c, 18, 104)]
    dk = shade(c, -0.3)
    top = "M60 100 L26 76 C12 66 10 50 18 38 Q22 26 32 28 Q36 16 48 20 Q54 12 60 12 Q66 12 72 20 Q84 16 88 28 Q98 26 102 38 C110 50 108 66 94 76 Z"
    ridges = " ".join("M60 96 L%.1f %.1f" % (60 + 40 * math.cos(math.radians(a)), 58 + 42 * math.sin(math.radians(a)))
                      for a in (-160, -130, -105, -75, -50, -20))
    b = [ground(110, 30),
         outlined('<path d="M44 92 L60 102 L76 92 L72 108 L48 108 Z"/>', shade(c, 0.2), c, 3.5),
         outlined('<path d="%s"/>' % top, "url(#g)", c, 4.5),
         '<path d="%s" fill="none" stroke="%s" stroke-width="3.5" stroke-linecap="round"/>' % (ridges, dk),
         gloss(40, 40, 5, 10, -30, 0.55)]
    return d, b


def face_coffee():
    gold, cup, coffee = "#F5B928", "#B8683A", "#5A2E1A"
    d = [rad("badge", "#FFF8E2", "#FFE7A8", 60, 56, 54),
         lin("ring", "#FFE27A", "#E39A10", 4, 116),
         lin("cup", shade(cup, 0.3), cup, 50, 100),
         lin("sauc", "#FFE27A", "#E3A21A", 94, 108)]
    steam = shade(cup, 0.35)
    b = ['<g transform="translate(60 60) scale(0.94) translate(-60 -60)">',
         '<circle cx="60" cy="60" r="53" fill="url(#badge)" stroke="url(#ring)" stroke-width="7"/>',
         '<circle cx="60" cy="60" r="46" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-opacity="0.8"/>',
         '<path d="M48 44 Q42 36 48 28 Q54 20 48 12 M64 44 Q58 36 64 28 Q70 20 64 12" fill="none" stroke="%s" stroke-width="4.5" stroke-linecap="round"/>' % steam,
         outlined('<ellipse cx="60" cy="98" rx="38" ry="8"/>', "url(#sauc)", gold, 3.5),
         '<circle cx="85" cy="70" r="11" fill="none" stroke="%s" stroke-width="10"/>' % shade(cup, -0.35),
         '<circle cx="85" cy="70" r="11" fill="none" stroke="%s" stroke-width="5"/>' % shade(cup, 0.1),
         outlined('<path d="M28 52 L92 52 L86 86 Q84 96 72 96 L48 96 Q36 96 34 86 Z"/>', "url(#cup)", cup, 4),
         outlined('<ellipse cx="60" cy="52" rx="32" ry="6"/>', coffee, gold, 3.5),
         '<path d="M40 62 L44 84" fill="none" stroke="#FFFFFF" stroke-width="4" stroke-linecap="round" stroke-opacity="0.45"/>',
         '<polygon points="%s" fill="%s"/>' % (star_points(60, 74, 9, 4), gold),
         '<polygon points="%s" fill="#FFFFFF"/>' % star_points(96, 30, 8, 2.5, 4),
         '</g>']
    return d, b


FACES = [face_strawberry, face_lemon, face_cherry, face_grapes, face_leaf, face_flower, face_star,
         face_heart, face_moon, face_cookie, face_cupcake, face_icecream, face_candy, face_gem, face_shell]

# ---------------------------------------------------------------- board and UI pieces

TILE_RIM = "#C9A886"


def tile_bg():
    d = [lin("face", "#FFFFFF", "#FFF3DE", 4, 184), lin("base", "#F1DCBD", "#DDBE97", 150, 198)]
    b = ['<rect x="1.5" y="1.5" width="157" height="197" rx="26" fill="url(#base)" stroke="%s" stroke-width="3"/>' % TILE_RIM,
         '<rect x="6" y="5" width="148" height="178" rx="22" fill="url(#face)"/>',
         '<rect x="18" y="10" width="124" height="12" rx="6" fill="#FFFFFF" fill-opacity="0.8"/>']
    return svg(160, 200, d, b)


def tile_bg_coffee():
    """The coffee kind's tile: the same body in warm honey tones with a thin gold ring."""
    gold = "#F5B928"
    d = [lin("face", "#FFFCF0", "#FFE9B8", 4, 184), lin("base", "#F7D38E", "#E2A64E", 150, 198)]
    b = ['<rect x="1.5" y="1.5" width="157" height="197" rx="26" fill="url(#base)" stroke="#C4873A" stroke-width="3"/>',
         '<rect x="6" y="5" width="148" height="178" rx="22" fill="url(#face)"/>',
         '<rect x="11" y="10" width="138" height="168" rx="18" fill="none" stroke="%s" stroke-width="2.5" stroke-opacity="0.6"/>' % gold,
         '<rect x="18" y="13" width="124" height="11" rx="5.5" fill="#FFFFFF" fill-opacity="0.8"/>',
         '<polygon points="%s" fill="%s"/>' % (star_points(24, 164, 8, 2.5, 4), gold),
         '<polygon points="%s" fill="%s"/>' % (star_points(136, 164, 8, 2.5, 4), gold)]
    return svg(160, 200, d, b)


def tile_bg_covered():
    b = ['<rect x="0" y="0" width="160" height="200" rx="27" fill="#2E2440" fill-opacity="0.5"/>',
         '<rect x="6" y="5" width="148" height="178" rx="22" fill="#4A3C63" fill-opacity="0.12"/>']
    return svg(160, 200, [], b)


def slot_frame():
    d = [lin("well", "#E6D8F8", "#F4ECFD", 8, 192)]
    b = ['<rect x="2" y="2" width="156" height="196" rx="26" fill="#D3BEF0" stroke="#BFA4E6" stroke-width="3"/>',
         '<rect x="10" y="10" width="140" height="180" rx="20" fill="#B79CDD"/>',
         '<rect x="10" y="16" width="140" height="174" rx="20" fill="url(#well)"/>',
         '<rect x="22" y="176" width="116" height="6" rx="3" fill="#FFFFFF" fill-opacity="0.6"/>']
    return svg(160, 200, d, b)


def slot_bar_bg():
    d = [lin("rim", "#FAD3E6", "#E9AFD2", 0, 228), lin("well", "#E4D3F7", "#F7EEFD", 22, 216)]
    b = ['<rect x="0" y="10" width="1040" height="230" rx="64" fill="#C9A8E8" fill-opacity="0.55"/>',
         '<rect x="0" y="0" width="1040" height="228" rx="64" fill="url(#rim)"/>',
         '<rect x="30" y="8" width="980" height="14" rx="7" fill="#FFFFFF" fill-opacity="0.45"/>',
         '<rect x="18" y="22" width="1004" height="194" rx="50" fill="#C8AEE6"/>',
         '<rect x="18" y="29" width="1004" height="187" rx="50" fill="url(#well)"/>']
    return svg(1040, 240, d, b)


HEART = "M50 88 C18 66 8 46 18 30 C28 16 46 20 50 34 C54 20 72 16 82 30 C92 46 82 66 50 88 Z"


def heart_full():
    c = "#FF4F7E"
    d = [lin("g", shade(c, 0.4), c, 18, 88)]
    b = ['<path d="%s" fill="#B02A55" fill-opacity="0.3" transform="translate(0 4)"/>' % HEART,
         '<path d="%s" fill="url(#g)" stroke="%s" stroke-width="4" stroke-linejoin="round"/>' % (HEART, shade(c, -0.3)),
         gloss(32, 38, 6, 9, 35, 0.65)]
    return svg(100, 100, d, b)


def heart_empty():
    b = ['<path d="%s" fill="#EDE4F5" stroke="#B9A8CC" stroke-width="4" stroke-linejoin="round"/>' % HEART,
         '<path d="M50 76 C28 60 20 46 27 36 C34 26 46 30 50 42 C54 30 66 26 73 36 C80 46 72 60 50 76 Z" fill="#D8CCE6"/>']
    return svg(100, 100, [], b)


def tool_btn_bg():
    d = [rad("face", "#C4ADF5", "#8668CC", 80, 58, 90)]
    b = ['<circle cx="90" cy="96" r="84" fill="#5B4487" fill-opacity="0.45"/>',
         '<circle cx="90" cy="90" r="84" fill="#6B52A8"/>',
         '<circle cx="90" cy="86" r="80" fill="url(#face)"/>',
         '<circle cx="90" cy="86" r="74" fill="none" stroke="#FFFFFF" stroke-width="3" stroke-opacity="0.35"/>',
         '<ellipse cx="90" cy="34" rx="46" ry="16" fill="#FFFFFF" fill-opacity="0.3"/>']
    return svg(180, 180, d, b)


def glyph(parts):
    """White glyph with a soft drop shadow so it reads on the violet button."""
    shadow = [p.replace("#FFFFFF", "#3E2A6E") for p in parts]
    return (['<g transform="translate(0 4)" opacity="0.35">'] + shadow + ['</g>'] + parts)


def tool_undo():
    parts = ['<path d="M44 42 L72 42 A26 26 0 0 1 72 94 L46 94" fill="none" stroke="#FFFFFF" stroke-width="14" stroke-linecap="round" stroke-linejoin="round"/>',
             '<polygon points="18,42 48,18 48,66" fill="#FFFFFF" stroke="#FFFFFF" stroke-width="6" stroke-linejoin="round"/>']
    return svg(120, 120, [], glyph(parts))


def tool_remove():
    parts = ['<rect x="14" y="74" width="26" height="32" rx="7" fill="#FFFFFF"/>',
             '<rect x="47" y="74" width="26" height="32" rx="7" fill="#FFFFFF"/>',
             '<rect x="80" y="74" width="26" height="32" rx="7" fill="#FFFFFF"/>',
             '<path d="M60 62 L60 34" fill="none" stroke="#FFFFFF" stroke-width="12" stroke-linecap="round"/>',
             '<polygon points="60,10 82,36 38,36" fill="#FFFFFF" stroke="#FFFFFF" stroke-width="6" stroke-linejoin="round"/>']
    return svg(120, 120, [], glyph(parts))


def tool_shuffle():
    parts = ['<path d="M16 36 L34 36 C58 36 58 84 82 84 L90 84" fill="none" stroke="#FFFFFF" stroke-width="11" stroke-linecap="round" stroke-linejoin="round"/>',
             '<path d="M16 84 L34 84 C58 84 58 36 82 36 L90 36" fill="none" stroke="#FFFFFF" stroke-width="11" stroke-linecap="round" stroke-linejoin="round"/>',
             '<polygon points="108,36 88,20 88,52" fill="#FFFFFF" stroke="#FFFFFF" stroke-width="5" stroke-linejoin="round"/>',
             '<polygon points="108,84 88,68 88,100" fill="#FFFFFF" stroke="#FFFFFF" stroke-width="5" stroke-linejoin="round"/>']
    return svg(120, 120, [], glyph(parts))


# ---------------------------------------------------------------- merge pop and the in-game page


def rad_fade(gid, colour, cx, cy, r, inner=1.0, mid=None):
    """A radial glow of one colour fading out to transparent."""
    stops = '<stop offset="0" stop-color="%s" stop-opacity="%g"/>' % (colour, inner)
    if mid is not None:
        stops += '<stop offset="%g" stop-color="%s" stop-opacity="%g"/>' % (mid[0], colour, mid[1])
    stops += '<stop offset="1" stop-color="%s" stop-opacity="0"/>' % colour
    return ('<radialGradient id="%s" gradientUnits="userSpaceOnUse" cx="%g" cy="%g" r="%g">%s</radialGradient>'
            % (gid, cx, cy, r, stops))


def tile_pop():
    """The burst of a merged triple: a glow, a gold ring, rays and sparkles (drawn growing and fading)."""
    pink, gold = "#FF7FB0", "#FFC93C"
    d = [rad_fade("glow", "#FFFFFF", 100, 100, 78, 1.0, (0.55, 0.75)),
         lin("ring", "#FFE27A", "#FF8FBE", 36, 164)]
    b = ['<circle cx="100" cy="100" r="78" fill="url(#glow)"/>']
    for i in range(8):
        a = math.radians(-90 + i * 45)
        ca, sa = math.cos(a), math.sin(a)
        r0, r1, w = 70, 97, 8.5
        pts = [(100 + r0 * ca, 100 + r0 * sa), (100 + (r0 + 9) * ca - w * sa, 100 + (r0 + 9) * sa + w * ca),
               (100 + r1 * ca, 100 + r1 * sa), (100 + (r0 + 9) * ca + w * sa, 100 + (r0 + 9) * sa - w * ca)]
        col = pink if i % 2 == 0 else gold
        b.append('<polygon points="%s" fill="%s" stroke="%s" stroke-width="2.5" stroke-linejoin="round"/>'
                 % (" ".join("%.1f,%.1f" % p for p in pts), col, shade(col, -0.3)))
    b += ['<circle cx="100" cy="100" r="60" fill="none" stroke="%s" stroke-width="7" stroke-opacity="0.55"/>' % shade(pink, -0.2),
          '<circle cx="100" cy="100" r="60" fill="none" stroke="url(#ring)" stroke-width="5"/>',
          '<circle cx="100" cy="100" r="50" fill="none" stroke="#FFFFFF" stroke-width="3" stroke-opacity="0.85"/>']
    for i, size in enumerate((15, 11, 14, 10)):
        a = math.radians(-67.5 + i * 90)
        x, y = 100 + 78 * math.cos(a), 100 + 78 * math.sin(a)
        b.append('<polygon points="%s" fill="#FFFFFF" stroke="%s" stroke-width="2" stroke-linejoin="round"/>'
                 % (star_points(x, y, size, size * 0.3, 4), pink))
    for i, col in enumerate(("#7FE0B5", "#3AA0FF", "#7FE0B5", "#B48CE0")):
        a = math.radians(-22.5 + i * 90)
        b.append('<circle cx="%.1f" cy="%.1f" r="4.5" fill="%s"/>' % (100 + 84 * math.cos(a), 100 + 84 * math.sin(a), col))
    return svg(200, 200, d, b)


def game_bg():
    """The in-game page's backdrop: a soft lavender-to-pink sky scattered with faint tiles and sparkles."""
    w, h = 1080, 1920
    d = ['<linearGradient id="sky" gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="0" y2="%d">'
         '<stop offset="0" stop-color="#DCCBFA"/><stop offset="0.45" stop-color="#F1E2FB"/>'
         '<stop offset="1" stop-color="#FFDDEA"/></linearGradient>' % h,
         rad_fade("glowTop", "#FFFFFF", 540, 1000, 620, 0.55),
         rad_fade("glowLow", "#FFFFFF", 540, 1560, 520, 0.5)]
    b = ['<rect width="%d" height="%d" fill="url(#sky)"/>' % (w, h),
         '<ellipse cx="540" cy="1000" rx="620" ry="520" fill="url(#glowTop)"/>',
         '<ellipse cx="540" cy="1560" rx="600" ry="380" fill="url(#glowLow)"/>']
    # A loose, fixed scatter (jittered grid) so the file is the same on every run.
    seed = 7
    def rnd():
        nonlocal seed
        seed = (seed * 1103515245 + 12345) % 2147483648
        return seed / 2147483648.0
    for row in range(9):
        for col in range(5):
            x = 60 + col * 240 + (row % 2) * 120 + (rnd() - 0.5) * 90
            y = 90 + row * 225 + (rnd() - 0.5) * 90
            kind = rnd()
            op = 0.22 + rnd() * 0.18
            if kind < 0.4:
                s = 34 + rnd() * 26
                b.append('<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="%.1f" fill="#FFFFFF" fill-opacity="%.2f" transform="rotate(%.1f %.1f %.1f)"/>'
                         % (x - s / 2, y - s * 0.625, s, s * 1.25, s * 0.2, op, (rnd() - 0.5) * 50, x, y))
            elif kind < 0.75:
                r = 10 + rnd() * 22
                b.append('<circle cx="%.1f" cy="%.1f" r="%.1f" fill="#FFFFFF" fill-opacity="%.2f"/>' % (x, y, r, op))
            else:
                s = 14 + rnd() * 12
                b.append('<polygon points="%s" fill="#FFFFFF" fill-opacity="%.2f"/>' % (star_points(x, y, s, s * 0.32, 4), op + 0.15))
    return svg(w, h, d, b)


def hud_bar_bg():
    """The pill behind the merge count, the progress bar and the hearts."""
    d = [lin("face", "#FFFFFF", "#FFF1F6", 6, 106)]
    b = ['<rect x="0" y="6" width="1000" height="114" rx="57" fill="#5B4487" fill-opacity="0.25"/>',
         '<rect x="0" y="0" width="1000" height="112" rx="56" fill="#F7C6DC"/>',
         '<rect x="6" y="6" width="988" height="100" rx="50" fill="url(#face)" fill-opacity="0.96"/>',
         '<rect x="40" y="12" width="920" height="20" rx="10" fill="#FFFFFF" fill-opacity="0.6"/>']
    return svg(1000, 120, d, b)


def photo_frame():
    """A soft placeholder where the stage's photo goes."""
    lav = "#B9A2E4"
    b = ['<rect x="4" y="4" width="1012" height="592" rx="44" fill="#FFFFFF" fill-opacity="0.38" stroke="#FFFFFF" stroke-width="6" stroke-opacity="0.9"/>',
         '<rect x="22" y="22" width="976" height="556" rx="32" fill="none" stroke="%s" stroke-width="3" stroke-opacity="0.45" stroke-dasharray="18 14"/>' % lav,
         '<g transform="translate(510 300)" opacity="0.55">',
         '<rect x="-92" y="-70" width="184" height="140" rx="22" fill="#FFFFFF" stroke="%s" stroke-width="7"/>' % lav,
         '<circle cx="42" cy="-26" r="16" fill="%s"/>' % lav,
         '<path d="M-74 52 L-28 0 L6 34 L32 10 L74 52 Z" fill="%s" stroke="%s" stroke-width="4" stroke-linejoin="round"/>' % (lav, lav),
         '</g>']
    return svg(1020, 600, [], b)


def num_badge():
    """The small round badge showing a tool's stock."""
    c = "#F2477A"
    d = [lin("g", shade(c, 0.35), c, 10, 56)]
    b = ['<circle cx="32" cy="35" r="29" fill="#5B4487" fill-opacity="0.3"/>',
         '<circle cx="32" cy="32" r="29" fill="#FFFFFF"/>',
         '<circle cx="32" cy="32" r="24" fill="url(#g)" stroke="%s" stroke-width="2"/>' % shade(c, -0.25),
         gloss(24, 21, 9, 5, -20, 0.55)]
    return svg(64, 64, d, b)


# ---------------------------------------------------------------- reward fly-in icons


def reward_coin():
    """A gold coin with a star, for the coin fly-ins."""
    c = "#FFC233"
    d = [lin("g", shade(c, 0.45), c, 6, 90), lin("rim", shade(c, -0.05), shade(c, -0.3), 6, 90)]
    b = ['<circle cx="48" cy="52" r="42" fill="#8A5A12" fill-opacity="0.3"/>',
         '<circle cx="48" cy="48" r="42" fill="url(#rim)" stroke="%s" stroke-width="3"/>' % shade(c, -0.45),
         '<circle cx="48" cy="48" r="32" fill="url(#g)" stroke="%s" stroke-width="2.5"/>' % shade(c, -0.3),
         '<polygon points="%s" fill="%s"/>' % (star_points(48, 50, 18, 7.5), shade(c, -0.2)),
         '<polygon points="%s" fill="#FFF6D6"/>' % star_points(48, 48, 18, 7.5),
         gloss(33, 30, 10, 5, -35, 0.6)]
    return svg(96, 96, d, b)


def reward_diamond():
    """A blue cut gem, for the diamond fly-ins."""
    c = "#3AA0FF"
    dk = shade(c, -0.3)
    d = [lin("g", shade(c, 0.5), c, 14, 88)]
    b = ['<polygon points="10,36 26,14 70,14 86,36 48,88" fill="#1D4F80" fill-opacity="0.3" transform="translate(0 4)"/>',
         outlined('<polygon points="10,36 26,14 70,14 86,36 48,88"/>', "url(#g)", c, 4),
         '<polygon points="26,14 70,14 60,36 36,36" fill="#FFFFFF" fill-opacity="0.5"/>',
         '<polygon points="10,36 36,36 48,88" fill="#FFFFFF" fill-opacity="0.25"/>',
         '<polygon points="60,36 86,36 48,88" fill="%s" fill-opacity="0.3"/>' % dk,
         '<path d="M10 36 L86 36 M26 14 L36 36 L48 88 L60 36 L70 14" fill="none" stroke="%s" stroke-width="2.5" stroke-linejoin="round"/>' % dk,
         '<polygon points="%s" fill="#FFFFFF"/>' % star_points(24, 28, 7, 2.2, 4, -90)]
    return svg(96, 96, d, b)


def main():
    for i, fn in enumerate(FACES, start=1):
        defs, body = fn()
        write("tile_face_%d.svg" % i, svg(120, 120, defs, body))
    defs, body = face_coffee()
    write("tile_face_101.svg", svg(120, 120, defs, body))
    for name, fn in [("tile_bg", tile_bg), ("tile_bg_coffee", tile_bg_coffee), ("tile_bg_covered", tile_bg_covered),
                     ("slot_frame", slot_frame), ("slot_bar_bg", slot_bar_bg), ("heart_full", heart_full),
                     ("heart_empty", heart_empty), ("tool_btn_bg", tool_btn_bg), ("tool_undo", tool_undo),
                     ("tool_remove", tool_remove), ("tool_shuffle", tool_shuffle), ("tile_pop", tile_pop),
                     ("game_bg", game_bg), ("hud_bar_bg", hud_bar_bg), ("photo_frame", photo_frame),
                     ("num_badge", num_badge), ("reward_coin", reward_coin), ("reward_diamond", reward_diamond)]:
        write(name + ".svg", fn())


if __name__ == "__main__":
    main()
