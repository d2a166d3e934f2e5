#!/usr/bin/python3
"""Reads a file that `survey export` wrote through readers independent of it
and prints what it holds, one item a line, for the export tests:

  point NUMBER NORTHING EASTING HEIGHT   a point
  line NUMBER NUMBER ...                 a line, by the numbers of its points
  crs AUTHORITY:CODE                     the coordinate system (or "crs none")
  count LAYER N                          features of a layer
  audit ERRORS                           problems a CAD program's audit finds

Several shapefiles may be given: their points name the vertices of the lines.
DXF through ezdxf (opened and audited as a CAD program would), GeoPackage,
shapefiles, GeoJSON and KML through ogrinfo, LandXML through an XML parser.
A line's vertices are named by the point at the same place (within 1 mm);
where points share a place (a point observed twice), by the run of
consecutive point numbers that a line's points are.
"""
import re
import subprocess
import sys
import xml.etree.ElementTree as ET


def numbers_at(points, x, y):
    return [number for number, (px, py) in points.items()
            if abs(px - x) < 0.001 and abs(py - y) < 0.001]


def number_of(points, x, y):
    return (numbers_at(points, x, y) or ["?"])[0]


def vertex_numbers(points, vertices):
    """The point numbers of a line's vertices (x, y)."""
    at = [numbers_at(points, x, y) for x, y in vertices]
    for first in at[0] if at else []:
        if first.isdigit() and all(str(int(first) + k) in here for k, here in enumerate(at)):
            return [str(int(first) + k) for k in range(len(at))]
    return [(here or ["?"])[0] for here in at]


def read_dxf(path):
    from ezdxf import recover
    doc, auditor = recover.readfile(path)
    doc.audit()
    print("audit", len(auditor.errors))
    msp = doc.modelspace()
    labels = {}
    for text in msp.query("MTEXT TEXT"):
        if text.dxf.layer == "LABELS":
            p = text.dxf.insert
            # MTEXT writes a non-breaking space as \~.
            words = (text.plain_text().replace("\\~", " ") if text.dxftype() == "MTEXT"
                     else text.dxf.text).split()
            labels.setdefault((round(p.x, 3), round(p.y, 3)), []).append(words[0])
    places = {}
    for point in msp.query("POINT"):
        if point.dxf.layer in ("SPECIAL", "LABELS", "STATIONS", "RO"):
            continue
        p = point.dxf.location
        # Points at one place have their labels there in the same order.
        number = (labels.get((round(p.x, 3), round(p.y, 3))) or ["?"]).pop(0)
        places[number] = (p.x, p.y)
        print("point", number, repr(p.y), repr(p.x), repr(p.z), "layer", point.dxf.layer)
    # A special point is one point, ringed on the layer SPECIAL.
    for ring in msp.query('CIRCLE[layer=="SPECIAL"]'):
        p = ring.dxf.center
        print("special", number_of(places, p.x, p.y))
    print("count POINT", len(msp.query("POINT")))
    for point in msp.query('POINT[layer=="STATIONS"]'):
        p = point.dxf.location
        print("station", repr(p.y), repr(p.x), repr(p.z))
    for text in msp.query('TEXT[layer=="RO"]'):
        p = text.dxf.insert
        print("ro", text.dxf.text, repr(p.y), repr(p.x), repr(p.z))
    for poly in msp.query("POLYLINE"):
        print("line", *vertex_numbers(places, [(v.dxf.location.x, v.dxf.location.y) for v in poly.vertices]),
              "3d" if poly.is_3d_polyline else "2d", "layer", poly.dxf.layer)


def ogr_features(path):
    text = subprocess.run(["ogrinfo", "-ro", "-al", path], check=True, capture_output=True,
                          text=True).stdout
    layer, feature = None, None
    for row in text.splitlines():
        m = re.match(r"Layer name: (.*)", row)
        if m:
            layer = m.group(1)
        m = re.match(r"Feature Count: (\d+)", row)
        if m:
            print("count", layer, m.group(1))
        m = re.match(r'\s+ID\["EPSG",(\d+)\]\]$', row)
        if m and row.startswith("    ID"):
            print("crs", "EPSG:" + m.group(1))
        if row.startswith("OGRFeature("):
            feature = {"layer": layer}
            yield_feature = True
        m = re.match(r"\s+(\w+) \(\w+\) = (.*)", row)
        if m and feature is not None:
            feature[m.group(1)] = m.group(2)
        m = re.match(r"\s+(POINT|LINESTRING) Z \((.*)\)", row)
        if m and feature is not None:
            coords = [tuple(float(v) for v in c.split()) for c in m.group(2).split(",")]
            feature["geometry"] = (m.group(1), coords)
            yield feature
            feature = None


def read_ogr(*paths):
    points, lines = {}, []
    for f in (f for path in paths for f in ogr_features(path)):
        kind, coords = f["geometry"]
        if kind == "POINT" and "number" in f:
            x, y, z = coords[0]
            points[f["number"]] = (x, y)
            print("point", f["number"], repr(y), repr(x), repr(z))
        elif kind == "LINESTRING":
            lines.append(coords)
    for coords in lines:
        print("line", *vertex_numbers(points, [(x, y) for x, y, _ in coords]))


def read_landxml(path):
    ns = {"x": "http://www.landxml.org/schema/LandXML-1.2"}
    root = ET.parse(path).getroot()
    for crs in root.findall("x:CoordinateSystem", ns):
        print("crs", crs.get("name"))
    for p in root.findall('x:CgPoints[@name="stations"]/x:CgPoint', ns):
        n, e, z = p.text.split()
        print("station", p.get("name"), n, e, z)
    for p in root.findall('x:CgPoints[@name="ros"]/x:CgPoint', ns):
        n, e, z = p.text.split()
        print("ro", p.get("name"), n, e, z)
    for p in (p for group in root.findall("x:CgPoints", ns)
              if group.get("name") not in ("stations", "ros")
              for p in group.findall("x:CgPoint", ns)):
        n, e, z = p.text.split()
        print("point", p.get("name"), n, e, z, "code", p.get("code"), "desc", p.get("desc"))
    for feature in root.findall("x:PlanFeatures/x:PlanFeature", ns):
        segments = feature.findall("x:CoordGeom/x:Line", ns)
        refs = [segments[0].find("x:Start", ns).get("pntRef")]
        refs += [s.find("x:End", ns).get("pntRef") for s in segments]
        print("line", *refs)


def main():
    kind, paths = sys.argv[1], sys.argv[2:]
    {"dxf": read_dxf, "ogr": read_ogr, "landxml": read_landxml}[kind](*paths)


if __name__ == "__main__":
    main()
