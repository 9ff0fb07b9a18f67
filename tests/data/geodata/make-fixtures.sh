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

# GeoTIFFs of the two ASCII grids: sample types, byte orders, systems, raster types, south-up.
tif() {  # <output> <source> [gdal_translate options]
  local out=$1 src=$2; shift 2
  rm -f "$out"
  gdal_translate -q -of GTiff -co BLOCKYSIZE=2 "$@" "$src" "$out"
  gdalinfo -json "$out" > "$out.gdalinfo.json"
}
tif int16-3857.tif grid-int.asc -ot Int16 -a_srs EPSG:3857
tif uint16-3857-big.tif grid-int.asc -ot UInt16 -a_srs EPSG:3857 -co ENDIANNESS=BIG
tif float32-4326.tif grid-float.asc -ot Float32 -a_srs EPSG:4326
tif float32-4326-big.tif grid-float.asc -ot Float32 -a_srs EPSG:4326 -co ENDIANNESS=BIG
tif int16-3857-point.tif grid-int.asc -ot Int16 -a_srs EPSG:3857 -mo AREA_OR_POINT=Point
# Rows running south to north: GDAL writes a ModelTransformationTag.
tif float32-4326-southup.tif grid-float.asc -ot Float32 -a_srs EPSG:4326 -a_ullr 8.25 47.125 9.125 47.75
# An empty raster with a projected origin, made without a source grid.
rm -f empty-3857.tif
gdal_create -q -of GTiff -outsize 100 200 -bands 1 -ot UInt16 -a_srs EPSG:3857 -a_ullr 1000 3000 2000 1000 empty-3857.tif
gdalinfo -json empty-3857.tif > empty-3857.tif.gdalinfo.json

# Shapefiles: polygons with a hole, a record of two outer rings and a lake with an island, in
# EPSG:4326 and in UTM zone 32N; points with string, integer, real and NULL attributes.
shp() {  # <output> <source> [ogr2ogr options]
  local out=$1 src=$2; shift 2
  rm -f "${out%.shp}".{shp,shx,dbf,prj,cpg}
  ogr2ogr -f "ESRI Shapefile" "$@" "$out" "$src"
  ogrinfo -ro -al "$out" > "$out.ogrinfo.txt"
}
shp polygons-4326.shp source-shapes.geojson -nlt PROMOTE_TO_MULTI
shp polygons-32632.shp source-shapes.geojson -nlt PROMOTE_TO_MULTI -t_srs EPSG:32632
shp points.shp source-shape-points.geojson

# A 3-band byte raster whose bounds are exactly map tile (4, 3) of level 3 (lon 0..45 degrees,
# from the equator up to 40.98 degrees north).
rm -f tile-3857-z3.tif
gdal_create -q -of GTiff -outsize 64 64 -bands 3 -ot Byte -burn 200 -burn 40 -burn 40 -a_srs EPSG:3857 \
  -a_ullr 0 5009377.085 5009377.085 0 tile-3857-z3.tif
gdalinfo -json tile-3857-z3.tif > tile-3857-z3.tif.gdalinfo.json
