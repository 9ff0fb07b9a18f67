#!/usr/bin/env bash
# Remakes the EXIF fixtures: a small JPEG from ffmpeg, tagged by exiftool (an independent
# implementation of EXIF) in both byte orders, with exiftool's own numeric reading saved beside
# each file. The results are committed, so the tests need no exiftool; run
# `scripts/install-deps.sh --fixtures` first.
set -euo pipefail
cd "$(dirname "$0")"

rm -f plain.jpg
ffmpeg -nostats -v error -y -f lavfi -i color=c=gray:s=16x16 -frames:v 1 plain.jpg

tagged() {  # <output> <byte order>
  local out=$1 order=$2
  cp plain.jpg "$out"
  exiftool -q -overwrite_original -n -ExifByteOrder="$order" \
    -Make=PendrovaCam -Model="Trail 2" -Orientation=1 -Software=fixtures \
    -DateTimeOriginal="2024:08:02 10:50:21" -SubSecTimeOriginal=250 \
    -ExposureTime=0.01 -FNumber=2.8 -ISO=400 -FocalLength=35 -FocalLengthIn35mmFormat=52 \
    -EXIF:Flash=25 -MeteringMode=5 -ExposureProgram=2 \
    -LensMake=Lensmaker -LensModel="Zoom 24-70" -LensInfo="24 70 2.8 4" \
    -GPSLatitude=48.5 -GPSLatitudeRef=S -GPSLongitude=16.25 -GPSLongitudeRef=W \
    -GPSAltitude=120.5 -GPSAltitudeRef=1 -GPSDOP=2.5 \
    "$out"
  exiftool -n -j -G -EXIF:all "$out" > "$out.exiftool.json"
}

tagged exif-ii.jpg II
tagged exif-mm.jpg MM
exiftool -n -j -G -EXIF:all plain.jpg > plain.jpg.exiftool.json
