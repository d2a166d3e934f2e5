#!/usr/bin/python3
"""Opens a plan page in headless Chromium and uses it as a person would,
through the browser's DevTools protocol: waits for it to load and draw,
reads the number of points drawn, measures the scale bar against the
ground at two zoom levels, hovers over a point, taps it and
pinches with two fingers, clicks it and reads the box that opens, zooms
with the wheel, pans with a drag, finds a point by number, switches its
code off and on, and keeps a screenshot.

  plan_page_browser.py PAGE SCREENSHOT --count N --click NUMBER --expect TEXT...
                       --find NUMBER
  plan_page_browser.py PAGE SCREENSHOT --time     (prints the load and draw time)

Exits 0 when every check holds, 1 with the failed check on stderr.
"""
import argparse
import base64
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

import websocket


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Browser:
    def __init__(self, width, height):
        chromium = shutil.which("chromium") or "/usr/bin/chromium"
        self.profile = tempfile.mkdtemp(prefix="plan-page-")
        self.proc = subprocess.Popen(
            [chromium, "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--disable-extensions", "--remote-debugging-port=0", "--remote-allow-origins=*",
             "--user-data-dir=" + self.profile, "--window-size=%d,%d" % (width, height),
             "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        port = None
        deadline = time.monotonic() + 60
        while port is None and time.monotonic() < deadline:
            line = self.proc.stderr.readline()
            if not line:
                break
            m = re.search(r"DevTools listening on ws://[^:]+:(\d+)/", line)
            if m:
                port = int(m.group(1))
        check(port is not None, "chromium did not open its DevTools port")
        targets = json.load(urllib.request.urlopen("http://127.0.0.1:%d/json/list" % port, timeout=30))
        page = next(t for t in targets if t["type"] == "page")
        self.ws = websocket.create_connection(page["webSocketDebuggerUrl"], timeout=120,
                                              suppress_origin=True)
        self.next_id = 0
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})

    def send(self, method, params=None):
        self.next_id += 1
        self.ws.send(json.dumps({"id": self.next_id, "method": method, "params": params or {}}))
        while True:
            message = json.loads(self.ws.recv())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise Failure("%s: %s" % (method, message["error"]))
                return message["result"]

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True})
        if "exceptionDetails" in result:
            raise Failure("page script failed: %s" % result["exceptionDetails"])
        return result["result"].get("value")

    def wait_for(self, expression, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.evaluate(expression):
                return
            time.sleep(0.02)
        raise Failure("the page never reached: " + expression)

    def mouse(self, kind, x, y, **extra):
        params = {"type": kind, "x": x, "y": y, "button": "left" if kind != "mouseWheel" else "none"}
        if kind in ("mousePressed", "mouseReleased"):
            params["clickCount"] = 1
        params.update(extra)
        self.send("Input.dispatchMouseEvent", params)

    def next_frame(self):
        # Two animation frames: the one that draws and the one after it.
        self.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")

    def close(self):
        try:
            self.ws.close()
        finally:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
            shutil.rmtree(self.profile, ignore_errors=True)


def open_page(browser, page):
    browser.send("Page.enable")
    browser.send("Page.navigate", {"url": "file://" + os.path.abspath(page)})
    browser.wait_for("document.body && document.body.dataset.ready === 'true'", 120)
    browser.next_frame()


def screenshot(browser, path):
    data = browser.send("Page.captureScreenshot", {"format": "png"})["data"]
    with open(path, "wb") as f:
        f.write(base64.b64decode(data))


def touch(browser, kind, points):
    browser.send("Input.dispatchTouchEvent",
                 {"type": kind, "touchPoints": [{"x": p["x"], "y": p["y"], "id": i} for i, p in enumerate(points)]})


def use_page(browser, args):
    drawn = browser.evaluate("planView.drawn")
    check(drawn == args.count, "points drawn: %s, expected %d" % (drawn, args.count))
    check_scale_bar(browser)

    # Hover over the point where the page draws it: its box opens.
    xy = browser.evaluate("planView.pageXY(%d)" % args.click)
    check(xy is not None, "no point %d on the page" % args.click)
    browser.mouse("mouseMoved", xy["x"], xy["y"])
    browser.next_frame()
    hovered = browser.evaluate("document.getElementById('info').textContent")
    check(hovered.startswith("Point %d" % args.click), "hovering point %d shows %r" % (args.click, hovered))
    check(browser.evaluate("planView.selected") is None, "hovering selected a point")

    # A finger's tap picks it, two fingers spread apart zoom in.
    touch(browser, "touchStart", [xy])
    touch(browser, "touchEnd", [])
    browser.next_frame()
    check(browser.evaluate("planView.selected") == args.click, "a tap on point %d did not pick it" % args.click)
    before = browser.evaluate("planView.pixelsPerMetre")
    a, b = {"x": xy["x"] - 20, "y": xy["y"]}, {"x": xy["x"] + 20, "y": xy["y"]}
    touch(browser, "touchStart", [a, b])
    touch(browser, "touchMove", [{"x": a["x"] - 20, "y": a["y"]}, {"x": b["x"] + 20, "y": b["y"]}])
    touch(browser, "touchEnd", [])
    browser.next_frame()
    after = browser.evaluate("planView.pixelsPerMetre")
    check(abs(after / before - 2) < 0.01, "spreading two fingers from 40 to 80 pixels zoomed %s times" % (after / before))
    browser.evaluate("planView.reset()")
    browser.next_frame()

    # Click the point; its box tells its facts.
    xy = browser.evaluate("planView.pageXY(%d)" % args.click)
    for kind in ("mouseMoved", "mousePressed", "mouseReleased"):
        browser.mouse(kind, xy["x"], xy["y"])
    browser.next_frame()
    box = browser.evaluate("""(() => { const i = document.getElementById('info');
        const r = i.getBoundingClientRect();
        return {shown: getComputedStyle(i).display !== 'none', text: i.textContent,
                w: r.width, h: r.height}; })()""")
    check(box["shown"] and box["w"] > 0 and box["h"] > 0, "no box after clicking point %d" % args.click)
    for text in ["Point %d" % args.click] + args.expect:
        check(text in box["text"], "the box of point %d lacks %r: %r" % (args.click, text, box["text"]))
    check(browser.evaluate("planView.selected") == args.click, "point %d is not selected" % args.click)

    # The wheel zooms in about the cursor: more pixels a metre, the point
    # under the cursor stays under it.
    before = browser.evaluate("planView.pixelsPerMetre")
    browser.mouse("mouseWheel", xy["x"], xy["y"], deltaX=0, deltaY=-600)
    browser.next_frame()
    after = browser.evaluate("planView.pixelsPerMetre")
    check(after > before * 1.5, "the wheel did not zoom in: %s to %s" % (before, after))
    moved = browser.evaluate("planView.pageXY(%d)" % args.click)
    check(abs(moved["x"] - xy["x"]) < 1.5 and abs(moved["y"] - xy["y"]) < 1.5,
          "the point under the cursor moved when zooming: %s to %s" % (xy, moved))
    check(browser.evaluate("planView.drawn") <= drawn, "zooming in drew more points")

    # A drag pans the plan by as much as the mouse moved.
    browser.mouse("mousePressed", xy["x"], xy["y"])
    browser.mouse("mouseMoved", xy["x"] + 40, xy["y"] + 25, buttons=1)
    browser.mouse("mouseMoved", xy["x"] + 80, xy["y"] + 50, buttons=1)
    browser.mouse("mouseReleased", xy["x"] + 80, xy["y"] + 50)
    browser.next_frame()
    panned = browser.evaluate("planView.pageXY(%d)" % args.click)
    check(abs(panned["x"] - xy["x"] - 80) < 1.5 and abs(panned["y"] - xy["y"] - 50) < 1.5,
          "the drag did not pan the plan with the mouse: %s to %s" % (xy, panned))

    # Find a point by its number: typed into the box, Enter.
    browser.evaluate("document.getElementById('find-number').focus()")
    browser.send("Input.insertText", {"text": str(args.find)})
    for kind in ("keyDown", "keyUp"):
        browser.send("Input.dispatchKeyEvent", {"type": kind, "key": "Enter", "code": "Enter",
                                                "windowsVirtualKeyCode": 13, "text": "\r"})
    browser.next_frame()
    check(browser.evaluate("planView.selected") == args.find, "finding %d did not select it" % args.find)
    found = browser.evaluate("planView.pageXY(%d)" % args.find)
    centre = browser.evaluate("""(() => { const r = document.querySelector('#map canvas').getBoundingClientRect();
        return {x: r.left + r.width / 2, y: r.top + r.height / 2}; })()""")
    check(abs(found["x"] - centre["x"]) < 1.5 and abs(found["y"] - centre["y"]) < 1.5,
          "point %d is not at the centre after finding it" % args.find)
    text = browser.evaluate("document.getElementById('info').textContent")
    check(("Point %d" % args.find) in text, "the box does not show point %d: %r" % (args.find, text))

    # Codes off: the point's code switched off leaves it undrawn.
    code = browser.evaluate("""(() => { const t = document.getElementById('info').textContent.split('\\n');
        return Number(t[t.length - 1].split(' ')[0]); })()""")
    drawn_with = browser.evaluate("planView.drawn")
    browser.evaluate("document.querySelector('#codes input[data-code=\"%d\"]').click()" % code)
    browser.next_frame()
    drawn_without = browser.evaluate("planView.drawn")
    check(drawn_without < drawn_with, "switching code %d off drew as many points" % code)
    browser.evaluate("document.querySelector('#codes input[data-code=\"%d\"]').click()" % code)
    browser.next_frame()
    check(browser.evaluate("planView.drawn") == drawn_with, "switching code %d on again" % code)


def scale_bar_length(browser):
    """The scale bar's length on the canvas's pixels: from its first dark
    pixel to its last along its middle row."""
    return browser.evaluate("""(() => { const bar = planView.scaleBar, c = document.querySelector('#map canvas');
        const ratio = c.width / c.getBoundingClientRect().width;
        const y = Math.round((bar.y + bar.height / 2) * ratio), x0 = Math.floor((bar.x - 4) * ratio);
        const w = Math.ceil((bar.pixels + 8) * ratio);
        const row = c.getContext('2d').getImageData(x0, y, w, 1).data;
        let first = -1, last = -1;
        for (let x = 0; x < w; x++) if (row[x * 4] < 200 && row[x * 4 + 1] < 200 && row[x * 4 + 2] < 200) {
          if (first < 0) first = x; last = x; }
        return first < 0 ? null : (last - first + 1) / ratio; })()""")


def check_scale_bar(browser):
    """At the whole plan and zoomed in with the wheel, the scale bar is as
    long as its figure of ground where the page draws the ground: the
    pixels between two ground points 100 m apart tell the scale."""
    for zoom in (None, -600):
        if zoom is not None:
            browser.mouse("mouseWheel", 600, 400, deltaX=0, deltaY=zoom)
            browser.next_frame()
        bar = browser.evaluate("planView.scaleBar")
        a = browser.evaluate("planView.pageOfGround(5000, 2000)")
        b = browser.evaluate("planView.pageOfGround(5000, 2100)")
        per_metre = (b["x"] - a["x"]) / 100
        figure = re.match(r"([0-9.]+) (k?m)$", bar["text"])
        check(figure is not None, "the scale bar's figure reads %r" % bar["text"])
        metres = float(figure.group(1)) * (1000 if figure.group(2) == "km" else 1)
        check(abs(metres - bar["metres"]) < 1e-9, "the scale bar says %r for %s m" % (bar["text"], bar["metres"]))
        seen = scale_bar_length(browser)
        check(seen is not None, "no scale bar on the canvas")
        check(abs(seen - metres * per_metre) <= 1.5,
              "the scale bar of %s is %.1f pixels long, %s m is %.1f pixels" % (bar["text"], seen, metres,
                                                                                 metres * per_metre))
    browser.evaluate("planView.reset()")
    browser.next_frame()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("page")
    parser.add_argument("screenshot")
    parser.add_argument("--count", type=int)
    parser.add_argument("--click", type=int)
    parser.add_argument("--expect", nargs="*", default=[])
    parser.add_argument("--find", type=int)
    parser.add_argument("--time", action="store_true")
    args = parser.parse_args()
    browser = Browser(1200, 800)
    try:
        start = time.monotonic()
        open_page(browser, args.page)
        loaded = time.monotonic() - start
        if args.time:
            print("loaded and drawn in %.2f s, %d points drawn" % (loaded, browser.evaluate("planView.drawn")))
        else:
            use_page(browser, args)
        screenshot(browser, args.screenshot)
    except Failure as failure:
        print("plan page: " + str(failure), file=sys.stderr)
        return 1
    finally:
        browser.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
