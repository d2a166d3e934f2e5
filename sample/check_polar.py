#!/usr/bin/env python3
"""Checks the sample job's expected results independently of the suite.

Plain polar reduction from the GST job file, the control points and the
coordinates typed for T1: orientation = bearing to the first reference
object minus its observed direction; bearing = direction + orientation;
horizontal distance = slope x sin(zenith); height = station + instrument +
slope x cos(zenith) - target. Every point of expected/SITE.XYZ must agree to
1 mm, every orientation of expected/SITE.FRD to one second.

Usage: check_polar.py [SAMPLE_DIR]   (exit status 0 when all agree)
"""
import math
import os
import sys


def dms(packed):
    """Packed DMS (D.MMSSsss) as decimal degrees."""
    sign = -1 if packed.startswith("-") else 1
    whole, _, frac = packed.lstrip("-").partition(".")
    frac = (frac + "0000")
    return sign * (int(whole) + int(frac[0:2]) / 60 + float(frac[2:4] + "." + frac[4:]) / 3600)


def items(record):
    out = {}
    for item in record.split():
        key, _, value = item.partition("=")
        out.setdefault(key, value)
    return out


def job_records(path):
    """The raw records of a GST job file: lines joined until 21= or 9=."""
    joined = []
    with open(path, "rb") as f:
        for line in f.read().decode("ascii").split("\r\n"):
            if "0=99 1=0" in line:
                break
            joined.append(line)
            if "21=" in line or "9=" in line:
                yield " ".join(joined)
                joined = []


def main():
    base = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    known = {}
    with open(os.path.join(base, "CONTROL.csv")) as f:
        next(f)
        for line in f:
            name, n, e, h = line.strip().split(",")
            known[name] = (float(n), float(e), float(h))
    with open(os.path.join(base, "TYPED.txt")) as f:
        name, n, e, h = f.read().split()
        known[name] = (float(n), float(e), float(h))

    points, orientations = [], []
    station = None
    for rec in job_records(os.path.join(base, "SITE.job")):
        it = items(rec)
        if "2" in it:
            station = {"xyz": known[it["2"]], "ih": float(it["3"]), "orient": None}
            orientations.append(station)
        if it.get("4") == "10":
            if station["orient"] is None:
                s, ro = station["xyz"], known[it["5"]]
                brg = math.degrees(math.atan2(ro[1] - s[1], ro[0] - s[0])) % 360
                station["orient"] = (brg - dms(it["21"])) % 360
            continue
        if "9" in it:
            s = station["xyz"]
            brg = math.radians(dms(it["7"]) + station["orient"])
            z = math.radians(dms(it["8"]))
            slope = float(it["9"])
            hd = abs(slope * math.sin(z))
            points.append((s[1] + hd * math.sin(brg), s[0] + hd * math.cos(brg),
                           s[2] + station["ih"] + slope * math.cos(z) - float(it["6"])))

    failures = 0
    with open(os.path.join(base, "expected", "SITE.XYZ"), "rb") as f:
        xyz = [line.split(",") for line in f.read().decode("ascii").split("\r\n") if line]
    if len(xyz) != len(points):
        print(f"XYZ has {len(xyz)} points, the job {len(points)}")
        failures += 1
    for number, (line, (e, n, h)) in enumerate(zip(xyz, points), start=1):
        got = tuple(float(v) for v in line[1:4])
        if any(abs(a - b) > 0.001 for a, b in zip(got, (e, n, h))):
            print(f"point {number}: suite {got}, polar {(round(e, 3), round(n, 3), round(h, 3))}")
            failures += 1

    with open(os.path.join(base, "expected", "SITE.FRD"), "rb") as f:
        frd = f.read().decode("ascii")
    for k, st in enumerate(orientations):
        got = dms(frd[80 * k + 44: 80 * k + 54].strip())
        diff = abs((got - st["orient"] + 180) % 360 - 180) * 3600
        if diff > 1.0:
            print(f"station {k + 1}: suite orientation {got:.6f}, polar {st['orient']:.6f}")
            failures += 1

    print(f"{len(points)} points and {len(orientations)} orientations checked, "
          f"{failures} disagreements")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
