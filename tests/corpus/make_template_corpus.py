#!/usr/bin/env python3
"""Makes watermark templates that push each field to the largest value the template reader
accepts, with the pictures they name, for the frame benchmark (bench/template_corpus.sh) and as
seeds for the template fuzzer (tests/fuzz).

    make_template_corpus.py OUT_DIR            every case (some pictures are tens of MB raw)
    make_template_corpus.py --seed OUT_DIR     only the small files (kept in tests/corpus)

Each template is OUT_DIR/<case>.json; pictures go to OUT_DIR/pictures/.
"""
import json
import os
import random
import struct
import sys
import zlib

PIXELS = 32767          # largest vertex coordinate
MOST_POINTS = 1000
SHAPE_POINT_BUDGET = 1200   # of all shape layers together, each point weighing 1 + width / 25
PEN_WIDTH_PER_POINT = 25
WIDEST_PEN = 1000
MOST_LINES = 1000
LONGEST_LAYER_TEXT = 20000
MOST_LAYERS = 32
# Text and picture layers with Tile on (in settings or keys) weigh 1 and 2 against a budget of 2.
MOST_TILED_TEXTS = 2
MOST_TILED_PICTURES = 1
FONT = 4096
LINE_GAP = 10000
CHAR_SPACING = 10000
SHADOW_OFFSET = 10000
OUTLINE_WIDTH = 10000
SCALE = 20000

OUTPUT = {
    "aspectRatio": "Auto", "audioBitrate": "Smart Fit", "audioChannels": "Keep Original",
    "audioEncoder": "Auto", "destination": "original folders", "folder": "",
    "frameRate": "Keep Original", "frameSize": "Keep Original", "norm": "Auto",
    "profile": "MP4  (*.mp4) Optimized for portable device", "sampleRate": "Keep Original",
    "subtitles": True, "vbr": False, "videoBitrate": "Smart Fit", "videoEncoder": "Auto",
    "volume": "Keep Original",
}
EFFECTS = {k: 0 for k in ["Blur", "Contrast", "Emboss", "FlipHorizontal", "FlipVertical",
                          "Lightness", "Mosaic", "Noise", "OldFilm", "Saturation", "Sharpen"]}
BOUNDS = {"Left": 0, "Top": 0, "Right": 0, "Bottom": 0}


def text_settings(**over):
    s = {
        "X": 10, "Y": 50, "Bounds": BOUNDS, "AutoSize": False, "FontRatio": 0, "GapRatio": 0,
        "BlockWidth": 0, "BlockHeight": 0, "LineHeight": 0, "Opacity": 255,
        "TextColor": 0xFFFFFF, "Angle": 0, "TurnAngle": 0, "Tile": False, "TileGap": 0,
        "Scroll": False, "ScrollDirection": 0, "BandLength": 200, "ScrollSpeed": 50,
        "ScrollLoop": False, "FadeIn": False, "FadeOut": False, "Bold": False, "Italic": False,
        "FontName": "Liberation Sans", "FontSize": 48, "LineGap": 0, "CharSpacing": 0,
        "AlignLeft": True, "AlignCenter": False, "AlignRight": False, "ScaleX": 100,
        "ScaleY": 100, "Shadow": False, "ShadowColor": 0, "ShadowOffset": 2, "Outline": False,
        "OutlineWidth": 1, "OutlineFill": False, "FillColor": 0x00FFFF, "ArcText": False,
        "ArcRadiusX": 100, "ArcRadiusY": 100, "ArcFrom": 180, "ArcTo": -179, "KeyTime": 0,
        "SelectedKey": -1,
    }
    s.update(over)
    return s


def image_settings(**over):
    s = {
        "X": 10, "Y": 10, "WidthPercent": 100, "HeightPercent": 100, "Bounds": BOUNDS,
        "Opacity": 255, "Angle": 0, "TurnAngle": 0, "BlendMode": 0, "Tile": False,
        "TileGap": 0, "AutoSize": False, "AutoWidthRatio": 0, "AutoHeightRatio": 0,
        "DrawnWidth": 0, "DrawnHeight": 0, "KeyTime": 0, "SelectedKey": -1,
    }
    s.update(over)
    return s


def shape_settings(**over):
    s = {
        "X": 50, "Y": 50, "Opacity": 255, "Angle": 0, "AppliedAngle": 0, "TurnAngle": 0,
        "LineWidth": 2, "Points": [[100, 100], [400, 300]], "LineColor": 0x0000FF,
        "FillColor": 0x00FF00, "Arrow": False, "ArrowSize": 8, "Closed": False,
        "Filled": False, "KeyTime": 0, "SelectedKey": -1,
    }
    s.update(over)
    return s


def text_layer(lines, keys=(), **over):
    return {"kind": "text", "enabled": True, "lines": list(lines),
            "settings": text_settings(**over), "keys": list(keys)}


def image_layer(picture, keys=(), **over):
    return {"kind": "image", "enabled": True, "picture": picture, "keepLooping": True,
            "settings": image_settings(**over), "keys": list(keys)}


def shape_layer(kind, keys=(), **over):
    return {"kind": "shape", "enabled": True, "shapeKind": kind,
            "settings": shape_settings(**over), "keys": list(keys)}


def template(*layers):
    return {"format": "quorvel-template", "version": 1, "layers": list(layers),
            "effects": EFFECTS, "output": OUTPUT}


def png(path, width, height, row_of, alpha=True, cut=None):
    """Writes a PNG row by row; row_of(y) gives one row's pixel bytes. cut: keep only that
    share of the file's bytes (a truncated picture)."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    colour_type = 6 if alpha else 2
    packer = zlib.compressobj(9)
    compressed = []
    for y in range(height):
        compressed.append(packer.compress(b"\0" + row_of(y)))
    compressed.append(packer.flush())
    data = (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
            + chunk(b"IDAT", b"".join(compressed)) + chunk(b"IEND", b""))
    if cut is not None:
        data = data[:int(len(data) * cut)]
    with open(path, "wb") as f:
        f.write(data)


def header_only_png(path, width, height):
    """A PNG whose header claims width × height but whose pixel data is a few bytes."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    data = (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"\0" * 64)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(data)


def striped_rows(width, period=64):
    """Rows of diagonal stripes, half transparent where the stripe is dark."""
    cache = {}

    def row_of(y):
        key = y % period
        if key not in cache:
            row = bytearray()
            for x in range(width):
                on = ((x + y) // (period // 2)) % 2
                row += bytes((255, 200, 40, 255) if on else (20, 60, 200, 128))
            cache[key] = bytes(row)
        return cache[key]
    return row_of


def weighed(points, width):
    """What a shape layer's points weigh against the budget (rounded up, as the reader does)."""
    return -(-points * (PEN_WIDTH_PER_POINT + width) // PEN_WIDTH_PER_POINT)


def budget_points(width, layers=1):
    """The most points each of that many shape layers may hold at that line width, all of them
    together within the template's budget."""
    points = MOST_POINTS
    while points > 0 and layers * weighed(points, width) > SHAPE_POINT_BUDGET:
        points -= 1
    return points


def budget_width(points, layers=1):
    """The widest line each of that many shape layers of that many points may have."""
    width = WIDEST_PEN
    while width > 0 and layers * weighed(points, width) > SHAPE_POINT_BUDGET:
        width -= 1
    return width


def far_points(count, seed):
    rnd = random.Random(seed)
    return [[rnd.randint(-PIXELS, PIXELS), rnd.randint(-PIXELS, PIXELS)] for _ in range(count)]


def in_frame_points(count, seed):
    rnd = random.Random(seed)
    return [[rnd.randint(0, 1919), rnd.randint(0, 1079)] for _ in range(count)]


def crossing_points(count, seed):
    """Points far left and far right by turns, each segment crossing the frame."""
    rnd = random.Random(seed)
    return [[-PIXELS if i % 2 else PIXELS, rnd.randint(-200, 1280)] for i in range(count)]


def longest_lines(count, total):
    each = max(1, total // count)
    word = "Quorvel gyp "
    line = (word * (each // len(word) + 1))[:each]
    return [line] * count


def turned_tiles(count, keyed=False):
    def keys(i):
        return [text_settings(KeyTime=0, Tile=True, Angle=i + 1, FontSize=24),
                text_settings(KeyTime=10_000_000, Tile=True, Angle=i + 1 + 3600, FontSize=24)] if keyed else []
    return template(*[text_layer(["Quorvel %d" % i], keys=keys(i), Tile=True, Angle=i + 1, FontSize=24)
                      for i in range(count)])


def turned_tiled_pictures(count, keyed=False):
    def keys(i):
        return [image_settings(KeyTime=0, Tile=True, Angle=i + 1),
                image_settings(KeyTime=10_000_000, Tile=True, Angle=i + 1 + 3600)] if keyed else []
    return template(*[image_layer("pictures/small.png", keys=keys(i), Tile=True, Angle=i + 1)
                      for i in range(count)])


def seed_cases():
    """Small templates: one per mode, for the fuzzer to start from."""
    return {
        "text_plain": template(text_layer(["Quorvel", "gyp"], Shadow=True)),
        "text_outline_turned": template(text_layer(["Outline"], Outline=True, OutlineFill=True,
                                                   OutlineWidth=2, Angle=30)),
        "text_arc": template(text_layer(["Round and round"], ArcText=True)),
        "text_scroll": template(text_layer(["Ticker"], Scroll=True, ScrollLoop=True, FadeIn=True,
                                           FadeOut=True)),
        "text_tile": template(text_layer(["Tiled", "gyp"], Tile=True, TileGap=10, Angle=20)),
        "image_builtin": template(image_layer("", Angle=15, BlendMode=4)),
        "image_small_png": template(image_layer("pictures/small.png", Tile=True, TileGap=4)),
        "shape_line": template(shape_layer(0, Points=[[10, 10], [200, 50], [120, 180]],
                                           Arrow=True, LineWidth=4)),
        "shape_curve": template(shape_layer(1, Points=[[10, 10], [200, 50], [120, 180], [300, 40]])),
        "shape_closed_filled": template(shape_layer(0, Points=[[10, 10], [200, 50], [120, 180]],
                                                    Closed=True, Filled=True)),
        "shape_rectangle_keys": template(shape_layer(
            2, Points=[[50, 50], [300, 200]], Filled=True,
            keys=[shape_settings(KeyTime=0, Points=[[50, 50], [300, 200]]),
                  shape_settings(KeyTime=2000000, Points=[[80, 20], [200, 260]], Angle=90)])),
        "shape_circle": template(shape_layer(3, Points=[[50, 50], [300, 200]], Angle=45)),
        "image_truncated_png": template(image_layer("pictures/truncated.png")),
        "image_claims_30000": template(image_layer("pictures/claims_30000.png")),
        # More tiled layers than a template holds: every layer covers the frame.
        "layers_too_many_turned_tiles": turned_tiles(MOST_LAYERS),
        "layers_too_many_turned_tiles_keyed": turned_tiles(MOST_LAYERS, keyed=True),
    }


def worst_cases():
    """The largest values of each field the reader accepts, one case each."""
    far = far_points(MOST_POINTS, 1)
    big = dict(FontSize=FONT, ScaleX=SCALE, ScaleY=SCALE)
    lines = longest_lines(MOST_LINES, LONGEST_LAYER_TEXT)
    return {
        # Shapes: every vertex far off the frame, the widest pen; as many points as the budget
        # of shape points leaves at that pen.
        "shape_line_far_width100": template(shape_layer(0, Points=far_points(budget_points(100), 1),
                                                        LineWidth=100)),
        "shape_line_far_widest": template(shape_layer(0, Points=far_points(budget_points(WIDEST_PEN), 1),
                                                      LineWidth=WIDEST_PEN, Arrow=True, ArrowSize=1000)),
        "shape_line_far_closed_filled": template(shape_layer(0, Points=far_points(budget_points(WIDEST_PEN), 1),
                                                             LineWidth=WIDEST_PEN, Closed=True, Filled=True,
                                                             Angle=33)),
        "shape_line_crossing_widest": template(shape_layer(0, Points=crossing_points(budget_points(WIDEST_PEN), 3),
                                                           LineWidth=WIDEST_PEN, Opacity=200)),
        "shape_line_crossing_width100": template(shape_layer(0, Points=crossing_points(budget_points(100), 3),
                                                             LineWidth=100, Opacity=200)),
        "shape_curve_far_widest": template(shape_layer(1, Points=far_points(budget_points(WIDEST_PEN), 1),
                                                       LineWidth=WIDEST_PEN, Arrow=True)),
        "shape_circle_largest": template(shape_layer(3, Points=[[-PIXELS, -PIXELS], [PIXELS, PIXELS]],
                                                     LineWidth=1000, Filled=True, Angle=45)),
        "shape_rectangle_largest": template(shape_layer(2, Points=[[-PIXELS, -PIXELS], [PIXELS, PIXELS]],
                                                        LineWidth=1000, Filled=True, Angle=30)),
        "shape_curve_keys": template(shape_layer(
            1, Points=far_points(budget_points(WIDEST_PEN), 1), LineWidth=WIDEST_PEN,
            keys=[shape_settings(KeyTime=0, Points=far_points(budget_points(WIDEST_PEN), 1), LineWidth=WIDEST_PEN),
                  shape_settings(KeyTime=10_000_000, Points=far_points(budget_points(WIDEST_PEN), 2),
                                 LineWidth=WIDEST_PEN, Angle=3600000)])),
        # Text: the largest font, scale, spacing, outline, shadow, arc and band.
        "text_tile_scale20000": template(text_layer(["Quorvel gyp"], Tile=True, TileGap=100, **big)),
        "text_tile_scale20000_turned": template(text_layer(["Quorvel gyp"], Tile=True, Angle=45, **big)),
        "text_tile_most_lines": template(text_layer(lines, Tile=True, LineGap=LINE_GAP, **big)),
        "text_tile_small_most_lines": template(text_layer(lines, Tile=True, FontSize=8, Angle=10)),
        "text_tile_arc_largest": template(text_layer(["Round"], Tile=True, ArcText=True,
                                                     ArcRadiusX=PIXELS, ArcRadiusY=PIXELS, Shadow=True,
                                                     ShadowOffset=SHADOW_OFFSET, **big)),
        "text_arc_largest_radius": template(text_layer(["Round and round"], ArcText=True,
                                                       ArcRadiusX=PIXELS, ArcRadiusY=PIXELS, X=10000,
                                                       Y=-10000, Angle=45, Shadow=True,
                                                       ShadowOffset=SHADOW_OFFSET, **big)),
        "text_arc_most_lines": template(text_layer(lines, ArcText=True, ArcRadiusX=PIXELS,
                                                   ArcRadiusY=PIXELS, FontSize=8, X=50, Y=50)),
        "text_direct_largest": template(text_layer(["Quorvel gyp", "second"], Outline=True,
                                                   OutlineFill=True, OutlineWidth=OUTLINE_WIDTH, Shadow=True,
                                                   ShadowOffset=-SHADOW_OFFSET, Angle=45, CharSpacing=CHAR_SPACING,
                                                   **big)),
        "text_direct_widest_outline_in_view": template(text_layer(["Quorvel gyp"], Outline=True,
                                                                  OutlineFill=True,
                                                                  OutlineWidth=OUTLINE_WIDTH, FontSize=200,
                                                                  ScaleX=100, ScaleY=100, X=20, Y=50,
                                                                  Shadow=True, ShadowOffset=40)),
        "text_tile_widest_outline": template(text_layer(["Quorvel gyp", "two"], Tile=True, Outline=True,
                                                        OutlineFill=True, OutlineWidth=OUTLINE_WIDTH,
                                                        FontSize=200, ScaleX=100, ScaleY=100,
                                                        LineGap=LINE_GAP, CharSpacing=CHAR_SPACING,
                                                        Shadow=True, ShadowOffset=SHADOW_OFFSET)),
        "text_direct_most_lines_small": template(text_layer(lines, FontSize=8, Angle=30, Shadow=True,
                                                            AlignCenter=True, AlignLeft=False)),
        "text_direct_most_lines_large": template(text_layer(lines, FontSize=FONT, LineGap=-LINE_GAP,
                                                            Shadow=True, Outline=True,
                                                            OutlineWidth=OUTLINE_WIDTH, X=0, Y=0)),
        "text_scroll_vertical_largest": template(text_layer(["Ticker gyp", "two"], Scroll=True,
                                                            ScrollDirection=1, BandLength=PIXELS,
                                                            ScrollLoop=True, FadeIn=True, FadeOut=True,
                                                            ScrollSpeed=0.001, Shadow=True,
                                                            ShadowOffset=SHADOW_OFFSET, **big)),
        "text_scroll_typed_direction": template(text_layer(["Ticker gyp"], Scroll=True,
                                                           ScrollDirection=-1, BandLength=PIXELS,
                                                           ScrollSpeed=0.001, Outline=True,
                                                           OutlineWidth=OUTLINE_WIDTH, LineGap=LINE_GAP,
                                                           **big)),
        "text_scroll_horizontal_most_lines": template(text_layer(lines, Scroll=True, BandLength=PIXELS,
                                                                 ScrollLoop=True, FadeIn=True,
                                                                 FadeOut=True, FontSize=8,
                                                                 ScrollSpeed=0.001, X=0, Y=0)),
        "text_autosize_largest": template(text_layer(["Auto gyp"], AutoSize=True, FontRatio=4.0,
                                                     GapRatio=4.0, Angle=10, Shadow=True)),
        # Pictures: the largest picture the reader takes, drawn at the largest scale.
        "image_wide_largest_scale": template(image_layer("pictures/wide_16000x2000.png", X=-10,
                                                         WidthPercent=200, HeightPercent=200)),
        "image_wide_turned": template(image_layer("pictures/wide_16000x2000.png", X=-50, Y=-20,
                                                  WidthPercent=200, HeightPercent=200, Angle=30,
                                                  BlendMode=7)),
        "image_wide_tiled_turned": template(image_layer("pictures/wide_16000x2000.png", Tile=True,
                                                        TileGap=100, Angle=10)),
        "image_wide_autosize": template(image_layer("pictures/wide_16000x2000.png", AutoSize=True,
                                                    AutoWidthRatio=4.0, Angle=5)),
        "image_square_7000": template(image_layer("pictures/square_7000.png", X=-100, Y=-100,
                                                  WidthPercent=200, HeightPercent=200, Angle=45)),
        # Many layers: the most layers the reader takes, each of a costly kind.
        # The most tiled layers the reader takes, each turned: every one covers the frame.
        "layers_most_turned_tiles": turned_tiles(MOST_TILED_TEXTS),
        # The same whose keys turn every layer on every frame (a full turn a second), so that no
        # turned grid can be kept from one frame to the next. Tiles stand still: their place and
        # scrolling do not move them.
        "layers_most_turned_tiles_keyed": turned_tiles(MOST_TILED_TEXTS, keyed=True),
        "layers_most_turned_tiled_pictures": turned_tiled_pictures(MOST_TILED_PICTURES),
        "layers_most_turned_tiled_pictures_keyed": turned_tiled_pictures(MOST_TILED_PICTURES, keyed=True),
        # A tiled grid of the largest picture turned on every frame: its cost grows with its picture.
        "image_square_tiled_keyed": template(image_layer(
            "pictures/square_7000.png", Tile=True, Angle=10,
            keys=[image_settings(KeyTime=0, Tile=True, Angle=10),
                  image_settings(KeyTime=10_000_000, Tile=True, Angle=10 + 3600)])),
        "layers_most_turned_pictures": template(*[image_layer("pictures/small.png", X=i, Y=i,
                                                              WidthPercent=200, HeightPercent=200,
                                                              Angle=i + 1) for i in range(MOST_LAYERS)]),
        "layers_most_shapes": template(*[shape_layer(0, Points=far_points(budget_points(WIDEST_PEN, MOST_LAYERS), i),
                                                     LineWidth=WIDEST_PEN) for i in range(MOST_LAYERS)]),
        # The same with pens too narrow for any one line to cover the frame, and filled polygons.
        "layers_most_shapes_width100": template(*[shape_layer(0, Points=far_points(budget_points(100, MOST_LAYERS), i),
                                                              LineWidth=100, Opacity=200)
                                                  for i in range(MOST_LAYERS)]),
        "layers_most_filled_polygons": template(*[shape_layer(0, Points=far_points(budget_points(10, MOST_LAYERS), i),
                                                              LineWidth=10, Closed=True, Filled=True, Opacity=200)
                                                  for i in range(MOST_LAYERS)]),
        # Shapes of the most points inside the frame: every segment crosses many others, and a
        # curve's point is flattened into dozens of segments.
        "shape_line_in_frame_most_points": template(shape_layer(0, Points=in_frame_points(budget_points(10), 5),
                                                                LineWidth=10)),
        "shape_polygon_in_frame_filled": template(shape_layer(0, Points=in_frame_points(budget_points(10), 5),
                                                              LineWidth=10, Closed=True, Filled=True,
                                                              Opacity=200)),
        "shape_curve_in_frame_thin": template(shape_layer(1, Points=in_frame_points(budget_points(3), 5),
                                                          LineWidth=3)),
        "shape_curve_in_frame_width100": template(shape_layer(1, Points=in_frame_points(budget_points(100), 5),
                                                              LineWidth=100, Opacity=200)),
        "shape_curve_in_frame_wide": template(shape_layer(1, Points=in_frame_points(budget_points(300), 5),
                                                          LineWidth=300)),
        "shape_curve_in_frame_widest": template(shape_layer(1, Points=in_frame_points(budget_points(WIDEST_PEN), 5),
                                                            LineWidth=WIDEST_PEN, Opacity=200)),
        "layers_most_curves_in_frame": template(*[shape_layer(1, Points=in_frame_points(budget_points(40, MOST_LAYERS), i),
                                                              LineWidth=40, Arrow=True)
                                                  for i in range(MOST_LAYERS)]),
        # The widest curves (three points each) the budget leaves to each of the most layers.
        "layers_most_wide_curves_in_frame": template(*[shape_layer(1, Points=in_frame_points(3, i),
                                                                   LineWidth=budget_width(3, MOST_LAYERS), Opacity=200)
                                                       for i in range(MOST_LAYERS)]),
        # The whole budget in two thin curves and two filled polygons in the frame.
        "layers_budget_curves_thin": template(*[shape_layer(1, Points=in_frame_points(budget_points(1, 2), i),
                                                            LineWidth=1, Opacity=200) for i in range(2)]),
        "layers_budget_polygons_in_frame": template(*[shape_layer(0, Points=in_frame_points(budget_points(10, 2), i),
                                                                  LineWidth=10, Closed=True, Filled=True,
                                                                  Opacity=200) for i in range(2)]),
        # The most layers of small filled polygons in the frame: each fills much of it, and those
        # of more points cross themselves.
        **{"layers_most_small_filled_polygons_%d" % n:
           template(*[shape_layer(0, Points=in_frame_points(n, i), LineWidth=2, Closed=True, Filled=True,
                                  Opacity=200) for i in range(MOST_LAYERS)])
           for n in (4, 8, 16)},
        # The most layers of shapes that cover the frame and let what is under them show.
        "layers_most_filled_circles": template(*[shape_layer(3, Points=[[-PIXELS, -PIXELS], [PIXELS, PIXELS]],
                                                             LineWidth=budget_width(2, MOST_LAYERS),
                                                             Filled=True, Angle=i,
                                                             Opacity=200) for i in range(MOST_LAYERS)]),
    }


def write_pictures(folder, seed_only):
    os.makedirs(folder, exist_ok=True)
    png(os.path.join(folder, "small.png"), 64, 48, striped_rows(64, 16))
    # Pictures the layer must refuse, each with its reason.
    png(os.path.join(folder, "truncated.png"), 64, 48, striped_rows(64, 16), cut=0.5)
    header_only_png(os.path.join(folder, "claims_0x0.png"), 0, 0)
    header_only_png(os.path.join(folder, "claims_30000.png"), 30000, 30000)
    if seed_only:
        return
    png(os.path.join(folder, "wide_16000x2000.png"), 16000, 2000, striped_rows(16000))
    png(os.path.join(folder, "square_7000.png"), 7000, 7000, striped_rows(7000))


def main(argv):
    seed_only = "--seed" in argv
    rest = [a for a in argv if a != "--seed"]
    if len(rest) != 1:
        sys.exit(__doc__)
    out = rest[0]
    os.makedirs(out, exist_ok=True)
    write_pictures(os.path.join(out, "pictures"), seed_only)
    cases = seed_cases() if seed_only else worst_cases()
    for name, t in cases.items():
        with open(os.path.join(out, name + ".json"), "w") as f:
            json.dump(t, f, indent=1 if seed_only else None)
    print("%d templates in %s" % (len(cases), out))


if __name__ == "__main__":
    main(sys.argv[1:])
