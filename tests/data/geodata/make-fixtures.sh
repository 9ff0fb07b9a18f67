#!/usr/bin/env bash
# Remakes the overlay fixtures with GDAL, an independent implementation of the formats, and
# saves GDAL's own reading of each beside it. The results are committed, so the tests need
# no GDAL; run `scripts/install-deps.sh --fixtures` first.
set -euo pipefail
cd "$(dirname "$0")"

kml() {  # <output> <source> [ogr2ogr options]
  local out=$1 src=$2; shift 2
  rm -f "$out"
  ogr2ogr -f KML "$@" "$out" "$src"
  ogrinfo -ro -al "$out" > "$out.ogrinfo.txt"
}
geojson() {
  local out=$1 src=$2; shift 2
  rm -f "$out"
  ogr2ogr -f GeoJSON "$@" "$out" "$src"
  ogrinfo -ro -al "$out" > "$out.ogrinfo.txt"
}

kml points.kml source-points.geojson -dim XYZ
kml polygon.kml source-polygon.geojson
geojson points-xyz.geojson source-points.geojson -dim XYZ
geojson points-xy.geojson source-points.geojson -dim XY
