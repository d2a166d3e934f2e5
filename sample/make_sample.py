#!/usr/bin/env python3
"""Makes the sample job: a small site surveyed from three set-ups.

The site is a field beside a country road. The road runs from west to
east across the south of the site, with a kerb on its north side and a
plain edge on its south side, and a ditch beyond that edge. North of the
road a fence runs along the back of the verge and turns north at a field
corner up to a stone wall, which bounds the field on its north and east
sides; in the field stand a barn, trees and an inspection chamber, and
two manholes lie in the road. Control points CP1 to CP4 are known; the
new traverse point T1 stands in the field.

The true coordinates of every point are chosen here; the field
observations (directions, zenith angles, slope distances) are computed
back from them with a per-station orientation, and rounded as an
instrument records them (0.1 second, 1 mm). Before each set-up on a
control point the surveyor sights the prism on T1 (direction, zenith angle
and slope distance, point name T1), so that T1 can be computed from the
field day instead of typed. The files written are what the field and the
office would hand the suite:

  SITE.job   GST job file (one record over several physical lines)
  SITE.obs   GST observation file of the first set-up (records end at 61=)
  SITE.MOS   MOS file, one raw record per line
  CONTROL.csv  the known points, made into CONTROL.STN with `stnfile build`
  PCOD.TXT, ACBK.TXT  the two code tables (60 entries each)
  TYPED.txt  the coordinates the user types for the set-up on the new
             traverse point T1, which the STN file lacks

Run it from this folder; it is deterministic. It stops with a message when
T1, computed back from its rounded sightings, misses its coordinates.
"""
import math
import random

random.seed(1998)

CONTROL = {  # name: (northing, easting, height)
    "CP1": (5000.000, 2000.000, 50.000),
    "CP2": (5150.000, 2080.000, 51.200),
    "CP3": (4920.000, 2210.000, 49.800),
    "CP4": (5090.000, 2300.000, 52.100),
}
T1 = (5040.500, 2150.250, 50.900)  # new traverse point, not in the STN file
T1_TARGET = 1.500  # the prism's height over T1 when it is sighted


def ground(n, e):
    """The lie of the land: rising gently to the north and east."""
    return 50.0 + 0.007 * (n - 5000.0) + 0.002 * (e - 2000.0)


def kerb_north(e):
    """Northing of the road's north kerb at easting e: a long, gentle bend."""
    return 4982.0 - 0.15556 * (e - 1975.0) + 0.00008 * (e - 2110.0) ** 2


def on_road(offset, e, rise):
    """A point `offset` metres north of the kerb line (negative: south)."""
    n = kerb_north(e) + offset
    return (n, e, ground(n, e) + rise)


def at(n, e, rise=0.0):
    return (n, e, ground(n, e) + rise)


def ditch(e):
    """The ditch's invert: beyond the road's south edge, wandering a little."""
    return on_road(-13.0 + 0.4 * math.sin((e - 2100.0) / 30.0), e, -0.85)


# Point codes (PCOD.TXT): flag digit (1 = special point), tens, units. A code
# whose units are 1 to 5 starts a line, or continues the one that is open;
# the next code with units 0 ends it and the point takes the line's code.
# Code 10 is never used for a point: it marks a reference-object sighting.
STATION = 90   # a sighting of a station point (no line)
KERB, KERB_END = 21, 20
EDGE_ROAD = 22            # ended with 20 too: the point is EDGE ROAD
BUILDING, BUILDING_END = 2, 0
TREE, SPECIAL_TREE = 30, 130   # special: a tree with a preservation order
WALL, WALL_END = 33, 30
DITCH, DITCH_END = 35, 30
MANHOLE, SPECIAL_MANHOLE = 40, 140   # special: a manhole that was lifted
FENCE, FENCE_END = 71, 70


def line(code, end_code, points):
    """A line's points with its codes: the start code on all but the last."""
    return [(code, p) for p in points[:-1]] + [(end_code, points[-1])]


# Set-ups: station, instrument height, first and second reference object,
# orientation (bearing minus direction, degrees), and the points observed
# from it in order as (code, (northing, easting, height)); the name T1 marks
# the sighting of T1.
SETUPS = [
    ("CP1", 1.545, "CP2", "CP3", 37.2519,
     [(STATION, "T1")]
     # the kerb, west part, walked from west to east
     + line(KERB, KERB_END, [on_road(0.0, e, 0.12) for e in (1980, 2005, 2030, 2055, 2080, 2105)])
     + [(MANHOLE, on_road(-3.7, 2040.0, 0.0))]
     # the fence at the back of the verge, turning north at the field corner
     # and running up to the wall
     + line(FENCE, FENCE_END, [on_road(5.0, 1985.0, 0.2), on_road(5.0, 2045.0, 0.2),
                               on_road(5.0, 2108.0, 0.2), at(4995.0, 2110.0),
                               at(5035.0, 2111.0), at(5071.6, 2112.0)])
     + [(TREE, at(5025.0, 1990.0)), (TREE, at(5045.0, 2060.0))]),
    ("CP3", 1.602, "CP1", "CP4", 312.4107,
     [(STATION, "T1")]
     # the kerb, east part, from CP1's last kerb point on
     + line(KERB, KERB_END, [on_road(0.0, e, 0.12) for e in (2105, 2140, 2175, 2210, 2240)])
     # the south edge of the road, walked back from east to west
     + line(EDGE_ROAD, KERB_END, [on_road(-7.4, e, 0.0) for e in (2240, 2200, 2160, 2120)])
     # the ditch beyond it, from west to east
     + line(DITCH, DITCH_END, [ditch(e) for e in (2120, 2160, 2200, 2245)])
     + [(SPECIAL_MANHOLE, on_road(-3.7, 2190.0, 0.0)), (TREE, at(4908.0, 2172.0))]),
    ("T1", 1.480, "CP4", "CP2", 181.0733,
     # the wall along the field's north side, turning south on its east side
     line(WALL, WALL_END, [at(5070.0, 2085.0), at(5074.5, 2150.0), at(5079.0, 2238.0),
                           at(5030.0, 2243.0)])
     # the barn, its four corners and the first again to close it
     + line(BUILDING, BUILDING_END, [at(5055.0, 2158.0, 0.05), at(5056.33, 2177.96, 0.05),
                                     at(5066.31, 2177.30, 0.05), at(5064.98, 2157.34, 0.05),
                                     at(5055.0, 2158.0, 0.05)])
     + [(TREE, at(5020.0, 2180.0)), (SPECIAL_TREE, at(5025.0, 2125.0)),
        (TREE, at(5066.0, 2210.0)), (MANHOLE, at(5032.0, 2197.0, 0.02))]),
]
TARGET_HEIGHTS = [1.500, 1.500, 2.000, 1.300]


def coords(name):
    return T1 if name == "T1" else CONTROL[name]


def bearing(frm, to):
    dn, de = to[0] - frm[0], to[1] - frm[1]
    return math.degrees(math.atan2(de, dn)) % 360.0


def packed(deg, tenths=True):
    """Degrees as packed DMS text D.MMSSs, rounded to 0.1 second."""
    total = round(deg * 36000)  # tenths of a second
    d, rest = divmod(total, 36000)
    m, rest = divmod(rest, 600)
    s, t = divmod(rest, 10)
    return f"{d}.{m:02d}{s:02d}{t}" if tenths else f"{d}.{m:02d}{s:02d}"


def unpacked(text):
    """Packed DMS text as degrees: what the office reads back."""
    d, _, frac = text.partition(".")
    frac += "00000"
    return int(d) + int(frac[0:2]) / 60 + float(frac[2:4] + "." + frac[4:]) / 3600


def observe(station, ih, point, target):
    dn, de = point[0] - station[0], point[1] - station[1]
    dh = (point[2] + target) - (station[2] + ih)
    hd = math.hypot(dn, de)
    slope = math.hypot(hd, dh)
    zenith = math.degrees(math.atan2(hd, dh))
    return zenith, slope


GROUND_POINTS = {}


def jittered(p):
    """A point as it stands on the ground, within 2 cm of its design; a
    point observed again (a tie point, a barn's first corner) is the same."""
    if p not in GROUND_POINTS:
        GROUND_POINTS[p] = (p[0] + random.uniform(-0.02, 0.02),
                            p[1] + random.uniform(-0.02, 0.02),
                            p[2] + random.uniform(-0.02, 0.02))
    return GROUND_POINTS[p]


def polar(station, ih, orientation, direction, zenith, slope, target):
    """The point the rounded observation puts on the ground (plain polar)."""
    b = math.radians(unpacked(direction) + orientation)
    z = math.radians(unpacked(zenith))
    hd = abs(float(slope) * math.sin(z))
    return (station[0] + hd * math.cos(b), station[1] + hd * math.sin(b),
            station[2] + ih + float(slope) * math.cos(z) - target)


def main():
    job_lines, obs_lines, mos_lines = [], [], []
    point_no = 101
    obs_seq = 1
    for setup_index, (stn, ih, ro1, ro2, orient, points) in enumerate(SETUPS):
        st = coords(stn)
        dir_ro1 = (bearing(st, coords(ro1)) - orient) % 360.0
        dir_ro2 = (bearing(st, coords(ro2)) - orient) % 360.0
        records = [
            [f"2={stn}", f"3={ih:.3f}"],
            [f"5={ro1}", "4=10", f"21={packed(dir_ro1)}"],
            [f"5={ro2}", "4=10", f"21={packed(dir_ro2)}"],
        ]
        # The office orients the station on its first RO, as read.
        office_orient = bearing(st, coords(ro1)) - unpacked(packed(dir_ro1))
        for code, where in points:
            if where == "T1":
                name, pt, target = "T1", T1, T1_TARGET
            else:
                name, pt, target = str(point_no), jittered(where), random.choice(TARGET_HEIGHTS)
                point_no += 1
            zenith, slope = observe(st, ih, pt, target)
            direction = (bearing(st, pt) - orient) % 360.0
            rec = [f"5={name}", f"4={code}", f"6={target:.3f}", f"7={packed(direction)}",
                   f"8={packed(zenith)}", f"9={slope:.3f}"]
            records.append(rec)
            if name == "T1":
                got = polar(st, ih, office_orient, rec[3][2:], rec[4][2:], rec[5][2:], target)
                miss = max(abs(a - b) for a, b in zip(got, T1))
                if miss > 0.0003:
                    raise SystemExit(f"T1 from {stn} misses by {miss * 1000:.2f} mm")
        for rec in records:
            mos_lines.append(" ".join(rec))
            # GST job file: a station record continues onto the RO line
            # (joined at its 21=); an observation is spread over three lines
            # and ends at its 9= line.
            if rec[0].startswith("2="):
                job_lines.append(" ".join(rec))
            elif rec[1] == "4=10":
                job_lines.append(" ".join(rec))
            else:
                job_lines.append(" ".join(rec[:3]))
                job_lines.append(" ".join(rec[3:5]))
                job_lines.append(rec[5])
            if setup_index == 0:
                # The observation file of the first set-up: its station record
                # names the station with 5= (edited to 2= by hand after the
                # conversion), and every record ends with a 61= line.
                first = rec[0].replace("2=", "5=", 1) if rec[0].startswith("2=") else rec[0]
                obs_lines.append(" ".join([first] + rec[1:3]))
                if len(rec) > 3:
                    obs_lines.append(" ".join(rec[3:]))
                obs_lines.append(f"61={obs_seq}")
                obs_seq += 1

    def write(name, lines):
        with open(name, "wb") as f:
            f.write("".join(line + "\r\n" for line in lines).encode("ascii"))

    write("SITE.job", job_lines)
    write("SITE.obs", obs_lines)
    write("SITE.MOS", mos_lines)
    with open("CONTROL.csv", "w") as f:
        f.write("name,northing,easting,height\n")
        for name, (n, e, h) in CONTROL.items():
            f.write(f"{name},{n:.3f},{e:.3f},{h:.3f}\n")
    with open("TYPED.txt", "w") as f:
        f.write(f"T1 {T1[0]:.3f} {T1[1]:.3f} {T1[2]:.3f}\n")

    # Code tables: ten groups of six entries, codes t0 to t5 of group t.
    pcod = {0: "NO CODE", 1: "SPOT", 2: "BUILDING", 3: "BUILDING", 4: "BUILDING",
            5: "BUILDING", 10: "RO", 12: "FENCE", 20: "KERB", 21: "KERB", 22: "EDGE ROAD",
            30: "TREE", 33: "WALL", 35: "DITCH", 40: "MANHOLE", 45: "POLE",
            50: "GROUND", 51: "BANK TOP", 60: "HEDGE", 61: "HEDGE", 70: "FENCE", 71: "FENCE",
            80: "WATER EDGE", 83: "WATER EDGE", 90: "STATION"}
    acbk = {0: "0", 1: "SP", 2: "BLD", 3: "BLD", 4: "BLD", 5: "BLD", 10: "RO",
            12: "FNC", 20: "KRB", 21: "KRB", 22: "EOR", 30: "TR", 33: "WL", 35: "DT",
            40: "MH", 45: "PL", 50: "GRD", 51: "TOB", 60: "HDG", 61: "HDG",
            70: "FNC", 71: "FNC", 80: "WE", 83: "WE", 90: "STN"}
    for name, table in (("PCOD.TXT", pcod), ("ACBK.TXT", acbk)):
        lines = []
        for t in range(10):
            for u in range(6):
                code = 10 * t + u
                lines.append(table.get(code, f"CODE {code:02d}"))
        write(name, lines)


if __name__ == "__main__":
    main()
