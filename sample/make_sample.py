#!/usr/bin/env python3
"""Makes the sample job: a small site surveyed from three set-ups.

The true coordinates of every point are chosen here; the field observations
(directions, zenith angles, slope distances) are computed back from them
with a per-station orientation, and rounded as an instrument records them
(0.1 second, 1 mm). The files written are what the field and the office
would hand the suite:

  SITE.job   GST job file (one record over several physical lines)
  SITE.obs   GST observation file of the first set-up (records end at 61=)
  SITE.MOS   MOS file, one raw record per line
  CONTROL.csv  the known points, made into CONTROL.STN with `stnfile build`
  PCOD.TXT, ACBK.TXT  the two code tables (60 entries each)
  TYPED.txt  the coordinates the user types for the set-up on the new
             traverse point T1, which the STN file lacks

Run it from this folder; it is deterministic.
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

# Set-ups: station, instrument height, first and second reference object,
# orientation (bearing minus direction, degrees), and the point codes of
# the points observed from it, in order. Code digits: flag (1 = special),
# tens, units; units 1-5 open or continue a line, units 0 closes one. Code
# 10 is never used for a point: it marks a reference-object sighting.
SETUPS = [
    ("CP1", 1.545, "CP2", "CP3", 37.2519,
     [30, 21, 21, 21, 21, 20, 40, 151, 51, 51, 50, 130, 30, 45, 60]),
    ("CP3", 1.602, "CP1", "CP4", 312.4107,
     [22, 22, 22, 22, 20, 140, 35, 35, 30, 61, 61, 61, 60, 50, 40]),
    ("T1", 1.480, "CP4", "CP2", 181.0733,
     [83, 83, 83, 80, 33, 33, 33, 30, 150, 40, 12, 12, 12, 20, 30]),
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


def observe(station, ih, point, target):
    dn, de = point[0] - station[0], point[1] - station[1]
    dh = (point[2] + target) - (station[2] + ih)
    hd = math.hypot(dn, de)
    slope = math.hypot(hd, dh)
    zenith = math.degrees(math.atan2(hd, dh))
    return zenith, slope


def main():
    job_lines, obs_lines, mos_lines = [], [], []
    point_no = 101
    obs_seq = 1
    for setup_index, (stn, ih, ro1, ro2, orient, codes) in enumerate(SETUPS):
        st = coords(stn)
        dir_ro1 = (bearing(st, coords(ro1)) - orient) % 360.0
        dir_ro2 = (bearing(st, coords(ro2)) - orient) % 360.0
        records = [
            [f"2={stn}", f"3={ih:.3f}"],
            [f"5={ro1}", "4=10", f"21={packed(dir_ro1)}"],
            [f"5={ro2}", "4=10", f"21={packed(dir_ro2)}"],
        ]
        for code in codes:
            dist = random.uniform(18.0, 75.0)
            brg = random.uniform(0.0, 360.0)
            height = st[2] + random.uniform(-1.8, 1.8)
            pt = (st[0] + dist * math.cos(math.radians(brg)),
                  st[1] + dist * math.sin(math.radians(brg)), height)
            target = random.choice(TARGET_HEIGHTS)
            zenith, slope = observe(st, ih, pt, target)
            direction = (brg - orient) % 360.0
            records.append([f"5={point_no}", f"4={code}", f"6={target:.3f}",
                             f"7={packed(direction)}", f"8={packed(zenith)}",
                             f"9={slope:.3f}"])
            point_no += 1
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
            50: "GROUND", 51: "BANK TOP", 60: "HEDGE", 61: "HEDGE", 80: "WATER EDGE",
            83: "WATER EDGE"}
    acbk = {0: "0", 1: "SP", 2: "BLD", 3: "BLD", 4: "BLD", 5: "BLD", 10: "RO",
            12: "FNC", 20: "KRB", 21: "KRB", 22: "EOR", 30: "TR", 33: "WL", 35: "DT",
            40: "MH", 45: "PL", 50: "GRD", 51: "TOB", 60: "HDG", 61: "HDG",
            80: "WE", 83: "WE"}
    for name, table in (("PCOD.TXT", pcod), ("ACBK.TXT", acbk)):
        lines = []
        for t in range(10):
            for u in range(6):
                code = 10 * t + u
                lines.append(table.get(code, f"CODE {code:02d}"))
        write(name, lines)


if __name__ == "__main__":
    main()
