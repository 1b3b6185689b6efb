#!/usr/bin/env bash
# Makes the small corpus of damaged media and hostile templates in tests/corpus/ that the
# sanitizer runs (tools/sanitize.sh) and the corpus tests feed to the engine and the tool.
# Deterministic: the same files every time (fixed seeds). Needs ffmpeg and python3.
set -euo pipefail
cd "$(dirname "$0")/.."
out=tests/corpus
media=$out/media
templates=$out/templates
rm -rf "$media" "$templates"
mkdir -p "$media" "$templates"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
ff -f lavfi -i testsrc2=size=96x64:rate=25:duration=2 -f lavfi -i sine=frequency=440:duration=2 \
   -c:v libx264 -preset ultrafast -g 10 -c:a aac -b:a 32k "$work/good.mp4"
ff -f lavfi -i testsrc2=size=96x64:rate=25:duration=2 -c:v mjpeg -q:v 10 "$work/good.avi"
ff -f lavfi -i sine=frequency=440:duration=1 -c:a aac -b:a 32k "$media/audio_only.m4a"

python3 - "$work" "$media" <<'PY'
import random, struct, sys
work, media = sys.argv[1], sys.argv[2]
rnd = random.Random(13)
good = open(f"{work}/good.mp4", "rb").read()
avi = open(f"{work}/good.avi", "rb").read()

def write(name, data):
    open(f"{media}/{name}", "wb").write(data)

write("empty.mp4", b"")
write("random_bytes.mp4", bytes(rnd.getrandbits(8) for _ in range(4096)))
write("truncated_half.mp4", good[: len(good) // 2])
write("header_only.mp4", good[:64])
# The index atom removed: the samples are there, nothing says where.
moov = good.find(b"moov") - 4
size = struct.unpack(">I", good[moov:moov + 4])[0]
write("no_index.mp4", good[:moov] + good[moov + size:])
# Noise over the middle third of the samples.
damaged = bytearray(good)
for i in range(len(good) // 3, 2 * len(good) // 3):
    damaged[i] = rnd.getrandbits(8)
write("noise_in_samples.mp4", bytes(damaged))
write("truncated.avi", avi[: len(avi) // 3])
# An AVI whose headers declare about 1,400 hours (125 million frames at 25/s) for two seconds.
long = bytearray(avi)
avih = long.find(b"avih")
struct.pack_into("<I", long, avih + 8 + 16, 125_000_000)   # dwTotalFrames
strh = long.find(b"strh")
struct.pack_into("<I", long, strh + 8 + 32, 125_000_000)   # dwLength
write("long_declared.avi", bytes(long))
PY

# The fuzzer's seed templates, one per mode, with their pictures.
python3 tests/corpus/make_template_corpus.py --seed "$templates" >/dev/null

# Pictures a picture layer cannot use: truncated, zero-sized, a header of 30000 x 30000.
python3 - "$templates" <<'PY'
import struct, sys, zlib
folder = sys.argv[1]
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
def png(w, h, rows):
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) + \
        chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
good = png(4, 4, b"".join(b"\x00" + b"\xff\x00\x00" * 4 for _ in range(4)))
open(f"{folder}/truncated.png", "wb").write(good[: len(good) - 20])
open(f"{folder}/zero_size.png", "wb").write(png(0, 0, b""))
open(f"{folder}/huge_header.png", "wb").write(png(30000, 30000, b"\x00" * 16))
PY

# Templates: the shipped demo with one field pushed to the edge (or past it) each.
python3 - data/demo-template.json "$templates" <<'PY'
import copy, json, sys
demo = json.load(open(sys.argv[1]))
folder = sys.argv[2]
def text_key(t):
    return t["layers"][0]["keys"][0]
def save(name, t):
    json.dump(t, open(f"{folder}/{name}.json", "w"), indent=1, sort_keys=True)
def variant(name, change):
    t = copy.deepcopy(demo)
    # The demo's picture is not kept here: its image layers show a seed picture instead, so
    # that each variant is judged on the field it pushes.
    for layer in t["layers"]:
        if layer.get("picture"):
            layer["picture"] = "pictures/small.png"
    change(t)
    save(name, t)
variant("scale_20000", lambda t: text_key(t).update(ScaleX=20000, ScaleY=20000, Tile=True))
variant("arc_largest_radius", lambda t: text_key(t).update(ArcText=True, ArcRadiusX=2**31 - 1, ArcRadiusY=2**31 - 1))
variant("font_size_huge", lambda t: text_key(t).update(FontSize=10**9))
variant("negative_opacity", lambda t: text_key(t).update(Opacity=-5))
variant("position_far_out", lambda t: text_key(t).update(X=-2**31, Y=2**31 - 1))
variant("nan_ratio", lambda t: text_key(t).update(FontRatio="NaN"))
variant("no_layers_key", lambda t: t.pop("layers"))
variant("wrong_types", lambda t: t.update(layers="many", effects=[1, 2]))
variant("effects_out_of_range", lambda t: t["effects"].update(Blur=10**6, Mosaic=-1))
variant("keys_empty", lambda t: t["layers"][0].update(keys=[]))
variant("key_time_backwards", lambda t: text_key(t).update(KeyTime=-10**12))
open(f"{folder}/not_json.json", "w").write("{\"format\": \"quorvel-template\", \"layers\": [")
open(f"{folder}/deep_nesting.json", "w").write("[" * 100000 + "]" * 100000)
open(f"{folder}/empty.json", "w").write("")
PY
du -sh "$out"
