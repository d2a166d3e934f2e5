// The plan viewer: points on a canvas, drawn from a grid index of the
// points so that only what is in view is touched; pan with the mouse or a
// finger, zoom with the wheel or two fingers, a point's facts on hover or
// click, find by number, codes and labels on and off.
(function () {
  'use strict';
  const meta = JSON.parse(document.getElementById('plan-meta').textContent);
  function bytes(id) {
    // The browser's own decoder where it has one: many times faster.
    if (Uint8Array.fromBase64) return Uint8Array.fromBase64(document.getElementById(id).textContent).buffer;
    const text = atob(document.getElementById(id).textContent);
    const out = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) out[i] = text.charCodeAt(i);
    return out.buffer;
  }
  const blocks = ['plan-number', 'plan-northing', 'plan-easting', 'plan-height', 'plan-code', 'plan-special',
                  'plan-line-first', 'plan-line-last', 'plan-line-code'].map(bytes);
  const number = new Uint32Array(blocks[0]);
  // Coordinates in millimetres from the origin, or as doubles.
  function coordinates(block, origin) {
    if (!meta.coordinates.millimetres) return new Float64Array(block);
    const mm = new Int32Array(block), out = new Float64Array(mm.length);
    for (let i = 0; i < mm.length; i++) out[i] = origin + mm[i] / 1000;
    return out;
  }
  const north = coordinates(blocks[1], meta.coordinates.n);
  const east = coordinates(blocks[2], meta.coordinates.e);
  const height = coordinates(blocks[3], meta.coordinates.h);
  const code = new Uint8Array(blocks[4]);
  const special = new Uint8Array(blocks[5]);
  const lineFirst = new Uint32Array(blocks[6]);
  const lineLast = new Uint32Array(blocks[7]);
  const lineCode = new Uint8Array(blocks[8]);
  const count = number.length;

  // Extents, of points and stations.
  let minE = Infinity, maxE = -Infinity, minN = Infinity, maxN = -Infinity;
  function extend(n, e) {
    if (e < minE) minE = e; if (e > maxE) maxE = e;
    if (n < minN) minN = n; if (n > maxN) maxN = n;
  }
  for (let i = 0; i < count; i++) extend(north[i], east[i]);
  for (const s of meta.stations) {
    extend(s.n, s.e);
    if (s.ro_n !== undefined) extend(s.ro_n, s.ro_e);
  }
  if (maxE - minE < 1) { minE -= 0.5; maxE += 0.5; }
  if (maxN - minN < 1) { minN -= 0.5; maxN += 0.5; }

  // The grid index: about eight points a cell, points of a cell together.
  // Made when first needed: the first view, of the whole plan, needs none.
  const side = Math.max(1, Math.ceil(Math.sqrt(count / 8)));
  const cellW = (maxE - minE) / side, cellH = (maxN - minN) / side;
  let cellStart = null, cellItems = null;
  function buildIndex() {
    const cellOf = new Uint32Array(count);
    cellStart = new Uint32Array(side * side + 1);
    for (let i = 0; i < count; i++) {
      const cx = Math.min(side - 1, Math.floor((east[i] - minE) / cellW));
      const cy = Math.min(side - 1, Math.floor((north[i] - minN) / cellH));
      const c = cy * side + cx;
      cellOf[i] = c;
      cellStart[c + 1]++;
    }
    for (let c = 0; c < side * side; c++) cellStart[c + 1] += cellStart[c];
    cellItems = new Uint32Array(count);
    const fill = cellStart.slice(0, side * side);
    for (let i = 0; i < count; i++) cellItems[fill[cellOf[i]]++] = i;
  }

  // Page furniture.
  const codesUsed = new Set();
  for (let i = 0; i < count; i++) codesUsed.add(code[i]);
  const visible = new Array(100).fill(true);
  let showLabels = meta.labels.number || meta.labels.height || meta.labels.description;
  const sidePanel = document.createElement('div');
  sidePanel.id = 'side';
  sidePanel.innerHTML =
    '<h1></h1><div class="facts"></div>' +
    '<form id="find"><input id="find-number" type="search" placeholder="Point number" inputmode="numeric">' +
    '<button type="submit">Find</button></form><div id="find-message"></div>' +
    '<label><input type="checkbox" id="show-labels"> Labels</label><h2 style="font-size:13px">Codes</h2><div id="codes"></div>';
  document.body.appendChild(sidePanel);
  sidePanel.querySelector('h1').textContent = meta.title;
  sidePanel.querySelector('.facts').textContent =
    (meta.date ? meta.date + ' \u00b7 ' : '') + count + ' points \u00b7 ' + meta.stations.length + ' stations\n';
  const facts = sidePanel.querySelector('.facts');
  for (const line of [meta.project, meta.office, meta.surveyor && 'Surveyor ' + meta.surveyor,
                      meta.client && 'Client ' + meta.client, meta.crs ? 'CRS ' + meta.crs : 'Local grid (no CRS given)']) {
    if (!line) continue;
    facts.appendChild(document.createElement('br'));
    facts.appendChild(document.createTextNode(line));
  }
  facts.appendChild(document.createElement('br'));
  facts.appendChild(document.createTextNode('N ' + minN.toFixed(3) + ' to ' + maxN.toFixed(3)));
  facts.appendChild(document.createElement('br'));
  facts.appendChild(document.createTextNode('E ' + minE.toFixed(3) + ' to ' + maxE.toFixed(3)));
  const labelsBox = document.getElementById('show-labels');
  labelsBox.checked = showLabels;
  labelsBox.addEventListener('change', () => { showLabels = labelsBox.checked; redraw(); });
  const codesDiv = document.getElementById('codes');
  for (const c of [...codesUsed].sort((a, b) => a - b)) {
    const label = document.createElement('label');
    const box = document.createElement('input');
    box.type = 'checkbox'; box.checked = true; box.dataset.code = c;
    box.addEventListener('change', () => { visible[c] = box.checked; redraw(); });
    const swatch = document.createElement('span');
    swatch.className = 'swatch'; swatch.style.background = meta.codes[c].colour;
    label.appendChild(box); label.appendChild(swatch);
    label.appendChild(document.createTextNode(c + ' ' + meta.codes[c].text + ' (' + meta.codes[c].count + ')'));
    codesDiv.appendChild(label);
  }
  const map = document.createElement('div');
  map.id = 'map';
  const canvas = document.createElement('canvas');
  const info = document.createElement('div');
  info.id = 'info';
  const status = document.createElement('div');
  status.id = 'status';
  map.appendChild(canvas); map.appendChild(info); map.appendChild(status);
  document.body.appendChild(map);
  const ctx = canvas.getContext('2d', { alpha: false });

  // The view: the ground point at the canvas centre and pixels a metre.
  const view = { e: (minE + maxE) / 2, n: (minN + maxN) / 2, ppm: 1 };
  let width = 0, heightPx = 0, ratio = 1;
  function fit() {
    view.e = (minE + maxE) / 2; view.n = (minN + maxN) / 2;
    view.ppm = 0.92 * Math.min(width / (maxE - minE), heightPx / (maxN - minN));
  }
  function sx(e) { return (e - view.e) * view.ppm + width / 2; }
  function sy(n) { return (view.n - n) * view.ppm + heightPx / 2; }
  function groundE(x) { return view.e + (x - width / 2) / view.ppm; }
  function groundN(y) { return view.n - (y - heightPx / 2) / view.ppm; }

  let selected = -1, drawn = 0, labelsDrawn = 0, frames = 0;
  // Each code's colour as the canvas's pixel bytes hold it (red first in
  // memory: little-endian 0xAABBGGRR).
  const packed = new Uint32Array(meta.codes.map((c) => (0xff000000 | (parseInt(c.colour.slice(5, 7), 16) << 16) |
    (parseInt(c.colour.slice(3, 5), 16) << 8) | parseInt(c.colour.slice(1, 3), 16)) >>> 0));
  let inViewList = new Uint32Array(0);
  const pointLayer = document.createElement('canvas');

  function symbolPath(symbol, x, y, r) {
    switch (symbol) {
      case 'dot': ctx.moveTo(x + r / 2, y); ctx.arc(x, y, r / 2, 0, 2 * Math.PI); break;
      case 'circle': ctx.moveTo(x + r, y); ctx.arc(x, y, r, 0, 2 * Math.PI); break;
      case 'square': ctx.rect(x - r * 0.85, y - r * 0.85, r * 1.7, r * 1.7); break;
      case 'triangle': ctx.moveTo(x, y - r); ctx.lineTo(x + r * 0.866, y + r * 0.5); ctx.lineTo(x - r * 0.866, y + r * 0.5); ctx.closePath(); break;
      case 'diamond': ctx.moveTo(x, y - r); ctx.lineTo(x + r, y); ctx.lineTo(x, y + r); ctx.lineTo(x - r, y); ctx.closePath(); break;
      case 'cross': ctx.moveTo(x - r * 0.8, y - r * 0.8); ctx.lineTo(x + r * 0.8, y + r * 0.8); ctx.moveTo(x - r * 0.8, y + r * 0.8); ctx.lineTo(x + r * 0.8, y - r * 0.8); break;
      case 'plus': ctx.moveTo(x - r, y); ctx.lineTo(x + r, y); ctx.moveTo(x, y - r); ctx.lineTo(x, y + r); break;
      default:
        for (let k = 0; k < 3; k++) {
          const a = k * Math.PI / 3;
          ctx.moveTo(x - r * Math.sin(a), y - r * Math.cos(a)); ctx.lineTo(x + r * Math.sin(a), y + r * Math.cos(a));
        }
    }
  }
  const stationNames = new Set(meta.stations.map((s) => s.name));
  const filled = { dot: true, circle: true, square: true, triangle: true, diamond: true };

  // Calls `each(i)` for every point in the cells the rectangle of ground
  // touches (a few outside it, at the cells' edges).
  function eachInGround(e0, n0, e1, n1, each) {
    if (!cellStart) buildIndex();
    const cx0 = Math.max(0, Math.floor((e0 - minE) / cellW)), cx1 = Math.min(side - 1, Math.floor((e1 - minE) / cellW));
    const cy0 = Math.max(0, Math.floor((n0 - minN) / cellH)), cy1 = Math.min(side - 1, Math.floor((n1 - minN) / cellH));
    for (let cy = cy0; cy <= cy1; cy++)
      for (let cx = cx0; cx <= cx1; cx++) {
        const c = cy * side + cx;
        for (let k = cellStart[c]; k < cellStart[c + 1]; k++) each(cellItems[k]);
      }
  }

  function niceStep(rough) {
    const p = Math.pow(10, Math.floor(Math.log10(rough)));
    for (const m of [1, 2, 5]) if (m * p >= rough) return m * p;
    return 10 * p;
  }

  function draw() {
    frames++;
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, width, heightPx);
    const e0 = groundE(0), e1 = groundE(width), n0 = groundN(heightPx), n1 = groundN(0);
    // The points in view, listed first in a typed array (a million of
    // them must cost little): labels are placed only when few are.
    if (inViewList.length < count) inViewList = new Uint32Array(count);
    let listed = 0;
    if (e0 <= minE && e1 >= maxE && n0 <= minN && n1 >= maxN) {
      // The whole plan in view: no need of the index.
      for (let i = 0; i < count; i++) if (visible[code[i]]) inViewList[listed++] = i;
    } else {
      eachInGround(e0, n0, e1, n1, (i) => {
        if (visible[code[i]] && east[i] >= e0 && east[i] <= e1 && north[i] >= n0 && north[i] <= n1) inViewList[listed++] = i;
      });
    }
    const inView = inViewList.subarray(0, listed);
    drawn = listed;
    const labelling = showLabels && drawn <= 4000;

    // Grid, about one line every 120 pixels, with its figures.
    const step = niceStep(120 / view.ppm);
    const decimals = step >= 1 ? 0 : Math.ceil(-Math.log10(step));
    ctx.strokeStyle = '#d2d6dc'; ctx.lineWidth = 1; ctx.fillStyle = '#667'; ctx.font = '11px "DejaVu Sans", sans-serif';
    ctx.beginPath();
    for (let e = Math.ceil(e0 / step) * step; e <= e1; e += step) { const x = Math.round(sx(e)) + 0.5; ctx.moveTo(x, 0); ctx.lineTo(x, heightPx); }
    for (let n = Math.ceil(n0 / step) * step; n <= n1; n += step) { const y = Math.round(sy(n)) + 0.5; ctx.moveTo(0, y); ctx.lineTo(width, y); }
    ctx.stroke();
    // What labels keep clear of besides the points: boxes of texts and
    // furniture, and the segments of lines and rays.
    const boxes = [], segments = [];
    for (let e = Math.ceil(e0 / step) * step; e <= e1; e += step) {
      const text = 'E ' + e.toFixed(decimals);
      ctx.fillText(text, sx(e) + 3, 12);
      boxes.push([sx(e) + 3, 1, sx(e) + 3 + ctx.measureText(text).width, 14]);
    }
    for (let n = Math.ceil(n0 / step) * step; n <= n1; n += step) {
      const text = 'N ' + n.toFixed(decimals);
      ctx.fillText(text, 3, sy(n) - 3);
      boxes.push([3, sy(n) - 14, 3 + ctx.measureText(text).width, sy(n) - 1]);
    }

    // Lines with a point in view are drawn whole, those of a code in one
    // path: one stroke a code, however many lines.
    ctx.lineWidth = 1.5; ctx.lineJoin = 'round';
    const linesInView = [];
    for (let l = 0; l < lineFirst.length; l++) {
      if (!visible[lineCode[l]]) continue;
      let inView = false;
      for (let i = lineFirst[l]; i <= lineLast[l] && !inView; i++)
        inView = east[i] >= e0 && east[i] <= e1 && north[i] >= n0 && north[i] <= n1;
      if (inView) linesInView.push(l);
    }
    // Grouped by code (a counting sort: a big plan has a hundred thousand).
    {
      const start = new Uint32Array(101);
      for (const l of linesInView) start[lineCode[l] + 1]++;
      for (let c = 0; c < 100; c++) start[c + 1] += start[c];
      const sorted = new Array(linesInView.length);
      for (const l of linesInView) sorted[start[lineCode[l]]++] = l;
      for (let k = 0; k < sorted.length; k++) linesInView[k] = sorted[k];
    }
    // Round corners cost the browser much more than plain ones: only where
    // few enough lines are in view to see them.
    // Many lines are drawn one pixel wide, which the browser draws as
    // hairlines, many times faster than wider strokes.
    const many = linesInView.length > 5000;
    ctx.lineJoin = many ? 'miter' : 'round';
    ctx.lineWidth = many ? 1 : 1.5;
    // sx and sy, inline: a million corners.
    const k = view.ppm, ox = width / 2 - view.e * view.ppm, oy = heightPx / 2 + view.n * view.ppm;
    for (let m = 0; m < linesInView.length;) {
      const c = lineCode[linesInView[m]];
      ctx.strokeStyle = meta.codes[c].colour;
      ctx.beginPath();
      for (; m < linesInView.length && lineCode[linesInView[m]] === c; m++) {
        const l = linesInView[m];
        // A corner less than half a pixel from the one before adds nothing
        // to the picture: zoomed out, most of a big plan's are.
        let lx = east[lineFirst[l]] * k + ox, ly = oy - north[lineFirst[l]] * k;
        ctx.moveTo(lx, ly);
        for (let i = lineFirst[l] + 1; i <= lineLast[l]; i++) {
          const x = east[i] * k + ox, y = oy - north[i] * k;
          if (i < lineLast[l] && Math.abs(x - lx) < 0.5 && Math.abs(y - ly) < 0.5) continue;
          ctx.lineTo(x, y);
          if (labelling) segments.push(lx, ly, x, y);
          lx = x; ly = y;
        }
      }
      ctx.stroke();
    }

    // Points: symbols when few are in view, single pixels when many.
    const mmPx = 3.78;
    if (drawn > 40000) {
      // Two by two device pixels a point, written straight into the pixels
      // of a layer laid over the plan (reading the canvas's own pixels
      // back would wait for all that is drawn on it).
      const w = canvas.width, h = canvas.height;
      if (pointLayer.width !== w || pointLayer.height !== h) { pointLayer.width = w; pointLayer.height = h; }
      const image = ctx.createImageData(w, h);
      const pixels = new Uint32Array(image.data.buffer);
      const k = view.ppm * ratio, ox = (width / 2 - view.e * view.ppm) * ratio, oy = (heightPx / 2 + view.n * view.ppm) * ratio;
      for (let j = 0; j < listed; j++) {
        const i = inView[j];
        const x = Math.floor(east[i] * k + ox), y = Math.floor(oy - north[i] * k);
        if (x < 0 || y < 0 || x >= w - 1 || y >= h - 1) continue;
        const c = packed[code[i]], o = y * w + x;
        pixels[o] = c; pixels[o + 1] = c; pixels[o + w] = c; pixels[o + w + 1] = c;
      }
      pointLayer.getContext('2d').putImageData(image, 0, 0);
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.drawImage(pointLayer, 0, 0);
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    } else {
      const byCode = new Map();
      for (const i of inView) {
        if (!byCode.has(code[i])) byCode.set(code[i], []);
        byCode.get(code[i]).push(i);
      }
      ctx.lineWidth = 1.2;
      for (const [c, list] of byCode) {
        const style = meta.codes[c];
        const r = Math.max(2.5, style.size * mmPx / 2);
        ctx.beginPath();
        for (const i of list) symbolPath(style.symbol, sx(east[i]), sy(north[i]), r);
        if (filled[style.symbol]) { ctx.fillStyle = style.colour; ctx.fill(); }
        else { ctx.strokeStyle = style.colour; ctx.stroke(); }
      }
      ctx.strokeStyle = '#000'; ctx.lineWidth = 1;
      ctx.beginPath();
      for (const i of inView) if (special[i]) {
        const r = Math.max(2.5, meta.codes[code[i]].size * mmPx / 2) + 2.5;
        ctx.moveTo(sx(east[i]) + r, sy(north[i])); ctx.arc(sx(east[i]), sy(north[i]), r, 0, 2 * Math.PI);
      }
      ctx.stroke();
    }

    // Stations and the rays towards their reference objects.
    for (const s of meta.stations) {
      const x = sx(s.e), y = sy(s.n);
      if (s.bearing !== undefined) {
        const length = s.ro_n !== undefined ? Math.hypot(s.ro_n - s.n, s.ro_e - s.e) : 90 / view.ppm;
        const xe = sx(s.e + length * Math.sin(s.bearing)), ye = sy(s.n + length * Math.cos(s.bearing));
        ctx.setLineDash([6, 3]); ctx.strokeStyle = '#222'; ctx.lineWidth = 1;
        ctx.beginPath(); ctx.moveTo(x, y); ctx.lineTo(xe, ye); ctx.stroke(); ctx.setLineDash([]);
        segments.push(x, y, xe, ye);
        if (s.ro_n !== undefined) {
          boxes.push([sx(s.ro_e) - 7, sy(s.ro_n) - 7, sx(s.ro_e) + 7, sy(s.ro_n) + 7]);
          // The RO ringed as on the sheets, and named unless it is a station.
          ctx.beginPath(); ctx.arc(sx(s.ro_e), sy(s.ro_n), 6, 0, 2 * Math.PI); ctx.stroke();
          if (!stationNames.has(s.ro)) {
            ctx.fillStyle = '#000'; ctx.font = '12px "DejaVu Sans", sans-serif';
            ctx.fillText(s.ro, sx(s.ro_e) + 9, sy(s.ro_n) + 4);
            boxes.push([sx(s.ro_e) + 9, sy(s.ro_n) - 8, sx(s.ro_e) + 9 + ctx.measureText(s.ro).width, sy(s.ro_n) + 5]);
          }
        }
      }
      ctx.beginPath(); ctx.moveTo(x, y - 7); ctx.lineTo(x + 6, y + 3.5); ctx.lineTo(x - 6, y + 3.5); ctx.closePath();
      ctx.fillStyle = '#fff'; ctx.fill(); ctx.strokeStyle = '#000'; ctx.lineWidth = 1.5; ctx.stroke();
      ctx.fillStyle = '#000'; ctx.font = 'bold 12px "DejaVu Sans", sans-serif'; ctx.fillText(s.name, x + 8, y + 12);
      boxes.push([x - 7, y - 8, x + 7, y + 5], [x + 8, y + 1, x + 8 + ctx.measureText(s.name).width, y + 14]);
    }

    // Labels, when few enough points are in view to read them, each where
    // it overprints no other label.
    labelsDrawn = 0;
    if (labelling) {
      const cell = 4, cols = Math.ceil(width / cell) + 1, rows = Math.ceil(heightPx / cell) + 1;
      const taken = new Uint8Array(cols * rows);
      const free = (x0, y0, x1, y1) => {
        if (x0 < 0 || y0 < 0 || x1 >= width || y1 >= heightPx) return false;
        for (let y = Math.floor(y0 / cell); y <= Math.floor(y1 / cell); y++)
          for (let x = Math.floor(x0 / cell); x <= Math.floor(x1 / cell); x++) if (taken[y * cols + x]) return false;
        return true;
      };
      const mark = (x0, y0, x1, y1) => {
        for (let y = Math.max(0, Math.floor(y0 / cell)); y <= Math.min(rows - 1, Math.floor(y1 / cell)); y++)
          for (let x = Math.max(0, Math.floor(x0 / cell)); x <= Math.min(cols - 1, Math.floor(x1 / cell)); x++) taken[y * cols + x] = 1;
      };
      for (const i of inView) mark(sx(east[i]) - 3, sy(north[i]) - 3, sx(east[i]) + 3, sy(north[i]) + 3);
      for (const b of boxes.concat(furnitureBoxes())) mark(b[0], b[1], b[2], b[3]);
      for (let k = 0; k < segments.length; k += 4) {
        // Squares along the segment at half a cell's steps cover every
        // cell the line's body touches.
        const xa = segments[k], ya = segments[k + 1], xb = segments[k + 2], yb = segments[k + 3];
        const clipped = clipToView(xa, ya, xb, yb);
        if (!clipped) continue;
        const [cxa, cya, cxb, cyb] = clipped;
        const steps = Math.ceil(Math.hypot(cxb - cxa, cyb - cya) / (cell / 2));
        for (let t = 0; t <= steps; t++) {
          const px = cxa + (cxb - cxa) * (steps ? t / steps : 0), py = cya + (cyb - cya) * (steps ? t / steps : 0);
          mark(px - 1 - cell / 2, py - 1 - cell / 2, px + 1 + cell / 2, py + 1 + cell / 2);
        }
      }
      ctx.font = '11px "DejaVu Sans", sans-serif'; ctx.fillStyle = '#222';
      for (const i of inView) {
        const text = labelText(i), w = ctx.measureText(text).width, h = 11, x = sx(east[i]), y = sy(north[i]);
        // Close to the point first; where lines crowd it, a little farther.
        for (const [lx, ly] of [[x + 6, y - h / 2], [x - 6 - w, y - h / 2], [x - w / 2, y - 6 - h], [x - w / 2, y + 6],
                                [x + 4, y - 4 - h], [x - 4 - w, y - 4 - h], [x + 4, y + 4], [x - 4 - w, y + 4],
                                [x + 11, y - h / 2], [x - 11 - w, y - h / 2], [x - w / 2, y - 11 - h], [x - w / 2, y + 11],
                                [x + 8, y - 8 - h], [x - 8 - w, y - 8 - h], [x + 8, y + 8], [x - 8 - w, y + 8]]) {
          if (!free(lx, ly, lx + w, ly + h)) continue;
          mark(lx, ly, lx + w, ly + h);
          ctx.fillText(text, lx, ly + h * 0.85);
          labelsDrawn++;
          break;
        }
      }
    }

    drawScaleBar();
    drawNorthArrow();

    if (selected >= 0) {
      ctx.strokeStyle = '#e00000'; ctx.lineWidth = 2;
      ctx.beginPath(); ctx.arc(sx(east[selected]), sy(north[selected]), 9, 0, 2 * Math.PI); ctx.stroke();
    }
    status.textContent = drawn + ' of ' + count + ' points in view \u00b7 1 px = ' + (1 / view.ppm).toPrecision(3) + ' m';
  }

  // A segment of canvas pixels cut to the canvas (Liang and Barsky); null
  // when it misses it.
  function clipToView(xa, ya, xb, yb) {
    let t0 = 0, t1 = 1;
    const dx = xb - xa, dy = yb - ya, p = [-dx, dx, -dy, dy], q = [xa, width - xa, ya, heightPx - ya];
    for (let k = 0; k < 4; k++) {
      if (p[k] === 0) { if (q[k] < 0) return null; continue; }
      const t = q[k] / p[k];
      if (p[k] < 0) t0 = Math.max(t0, t); else t1 = Math.min(t1, t);
      if (t0 > t1) return null;
    }
    return [xa + t0 * dx, ya + t0 * dy, xa + t1 * dx, ya + t1 * dy];
  }

  // The scale bar, at the bottom left: a round length of ground of about
  // 120 pixels in four parts, its figure beside it; it follows the zoom.
  function scaleBarNow() {
    const rough = 120 / view.ppm, p = Math.pow(10, Math.floor(Math.log10(rough)));
    let metres = p;
    for (const m of [1, 2, 5]) if (m * p <= rough) metres = m * p;
    return { metres: metres, pixels: metres * view.ppm, x: 16, y: heightPx - 30, height: 6, text: figureText(metres) };
  }
  function figureText(metres) {
    return metres >= 1000 ? metres / 1000 + ' km' : (metres >= 1 ? String(metres) : metres.toPrecision(1)) + ' m';
  }
  function drawScaleBar() {
    const bar = scaleBarNow(), part = bar.pixels / 4;
    ctx.fillStyle = 'rgba(255,255,255,0.85)';
    ctx.fillRect(bar.x - 6, bar.y - 18, bar.pixels + 70, 32);
    for (let k = 0; k < 4; k++) {
      ctx.fillStyle = k % 2 ? '#ffffff' : '#000000';
      ctx.fillRect(bar.x + k * part, bar.y, part, bar.height);
    }
    ctx.strokeStyle = '#000'; ctx.lineWidth = 1;
    ctx.strokeRect(bar.x + 0.5, bar.y + 0.5, bar.pixels - 1, bar.height - 1);
    ctx.fillStyle = '#000'; ctx.font = '12px "DejaVu Sans", sans-serif';
    ctx.fillText('0', bar.x - 3, bar.y - 5);
    ctx.fillText(bar.text, bar.x + bar.pixels + 6, bar.y + bar.height);
  }
  // Grid north is up the page at every zoom: the arrow at the top right.
  function drawNorthArrow() {
    const x = width - 28, y = 24;
    ctx.fillStyle = 'rgba(255,255,255,0.85)'; ctx.fillRect(x - 14, y - 18, 28, 52);
    ctx.beginPath(); ctx.moveTo(x, y); ctx.lineTo(x + 8, y + 30); ctx.lineTo(x, y + 22); ctx.closePath();
    ctx.fillStyle = '#000'; ctx.fill();
    ctx.beginPath(); ctx.moveTo(x, y); ctx.lineTo(x - 8, y + 30); ctx.lineTo(x, y + 22); ctx.closePath();
    ctx.strokeStyle = '#000'; ctx.lineWidth = 1; ctx.stroke();
    ctx.font = 'bold 13px "DejaVu Sans", sans-serif'; ctx.fillText('N', x - 5, y - 4);
  }
  function furnitureBoxes() {
    const bar = scaleBarNow(), x = width - 28, y = 24;
    return [[bar.x - 6, bar.y - 18, bar.x + bar.pixels + 64, bar.y + 14], [x - 14, y - 18, x + 14, y + 34]];
  }

  function labelText(i) {
    const parts = [];
    if (meta.labels.number || !(meta.labels.height || meta.labels.description)) parts.push(String(number[i]));
    if (meta.labels.height) parts.push(height[i].toFixed(3));
    if (meta.labels.description && meta.codes[code[i]].text) parts.push(meta.codes[code[i]].text);
    return parts.join(' ');
  }

  let pending = false;
  function redraw() {
    if (pending) return;
    pending = true;
    requestAnimationFrame(() => { pending = false; draw(); });
  }

  function resize() {
    ratio = window.devicePixelRatio || 1;
    width = map.clientWidth; heightPx = map.clientHeight;
    canvas.width = Math.round(width * ratio); canvas.height = Math.round(heightPx * ratio);
    canvas.style.width = width + 'px'; canvas.style.height = heightPx + 'px';
  }

  // The point nearest a canvas position, within `radius` pixels, or -1.
  function pointAt(x, y, radius) {
    const e = groundE(x), n = groundN(y), reach = radius / view.ppm;
    let best = -1, bestD = radius * radius;
    eachInGround(e - reach, n - reach, e + reach, n + reach, (i) => {
      if (!visible[code[i]]) return;
      const dx = sx(east[i]) - x, dy = sy(north[i]) - y, d = dx * dx + dy * dy;
      if (d <= bestD) { bestD = d; best = i; }
    });
    return best;
  }

  function showInfo(i, x, y) {
    if (i < 0) { info.style.display = 'none'; return; }
    info.textContent = 'Point ' + number[i] + (special[i] ? ' *' : '') + '\nN ' + north[i].toFixed(3) +
      '\nE ' + east[i].toFixed(3) + '\nH ' + height[i].toFixed(3) + '\n' + code[i] + ' ' + meta.codes[code[i]].text;
    info.style.display = 'block';
    const left = Math.min(x + 14, width - info.offsetWidth - 4), top = Math.min(y + 14, heightPx - info.offsetHeight - 4);
    info.style.left = Math.max(0, left) + 'px'; info.style.top = Math.max(0, top) + 'px';
  }

  function zoomAbout(x, y, factor) {
    const e = groundE(x), n = groundN(y);
    const span = Math.max(maxE - minE, maxN - minN);
    view.ppm = Math.min(Math.max(view.ppm * factor, 0.02 * width / span), 2000);
    view.e = e - (x - width / 2) / view.ppm;
    view.n = n + (y - heightPx / 2) / view.ppm;
    redraw();
  }

  // Mouse: drag pans, a click without a drag picks, hover shows.
  let drag = null;
  map.addEventListener('mousedown', (ev) => {
    drag = { x: ev.offsetX, y: ev.offsetY, e: view.e, n: view.n, moved: false };
    map.classList.add('dragging');
  });
  window.addEventListener('mouseup', (ev) => {
    if (!drag) return;
    map.classList.remove('dragging');
    const wasClick = !drag.moved;
    drag = null;
    if (wasClick && ev.target === canvas) {
      const r = canvas.getBoundingClientRect(), x = ev.clientX - r.left, y = ev.clientY - r.top;
      selected = pointAt(x, y, 10);
      showInfo(selected, x, y);
      redraw();
    }
  });
  map.addEventListener('mousemove', (ev) => {
    const r = canvas.getBoundingClientRect(), x = ev.clientX - r.left, y = ev.clientY - r.top;
    if (drag) {
      if (Math.abs(x - drag.x) + Math.abs(y - drag.y) > 3) drag.moved = true;
      if (drag.moved) {
        view.e = drag.e - (x - drag.x) / view.ppm;
        view.n = drag.n + (y - drag.y) / view.ppm;
        redraw();
      }
      return;
    }
    if (selected < 0) showInfo(pointAt(x, y, 8), x, y);
  });
  map.addEventListener('wheel', (ev) => {
    ev.preventDefault();
    const r = canvas.getBoundingClientRect();
    zoomAbout(ev.clientX - r.left, ev.clientY - r.top, Math.pow(1.0015, -ev.deltaY));
  }, { passive: false });

  // Touch: one finger pans, two pinch; a tap picks.
  let touch = null;
  function touchState(ev) {
    const r = canvas.getBoundingClientRect(), t = [...ev.touches].map((p) => [p.clientX - r.left, p.clientY - r.top]);
    if (t.length === 1) return { x: t[0][0], y: t[0][1], d: 0 };
    return { x: (t[0][0] + t[1][0]) / 2, y: (t[0][1] + t[1][1]) / 2, d: Math.hypot(t[0][0] - t[1][0], t[0][1] - t[1][1]) };
  }
  map.addEventListener('touchstart', (ev) => { ev.preventDefault(); touch = { s: touchState(ev), moved: false }; }, { passive: false });
  map.addEventListener('touchmove', (ev) => {
    ev.preventDefault();
    if (!touch || ev.touches.length === 0) return;
    const now = touchState(ev), was = touch.s;
    if (now.d > 0 && was.d > 0) zoomAbout(now.x, now.y, now.d / was.d);
    view.e -= (now.x - was.x) / view.ppm;
    view.n += (now.y - was.y) / view.ppm;
    if (Math.abs(now.x - was.x) + Math.abs(now.y - was.y) > 2 || now.d !== was.d) touch.moved = true;
    touch.s = now;
    redraw();
  }, { passive: false });
  map.addEventListener('touchend', (ev) => {
    ev.preventDefault();
    if (touch && !touch.moved && ev.touches.length === 0) {
      selected = pointAt(touch.s.x, touch.s.y, 16);
      showInfo(selected, touch.s.x, touch.s.y);
      redraw();
    }
    touch = ev.touches.length ? { s: touchState(ev), moved: true } : null;
  }, { passive: false });

  // Find by number: the numbers rise with the records, so a binary search.
  function indexOfNumber(value) {
    let lo = 0, hi = count - 1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      if (number[mid] === value) return mid;
      if (number[mid] < value) lo = mid + 1; else hi = mid - 1;
    }
    return -1;
  }
  const findMessage = document.getElementById('find-message');
  document.getElementById('find').addEventListener('submit', (ev) => {
    ev.preventDefault();
    const text = document.getElementById('find-number').value.trim();
    const i = /^\d+$/.test(text) ? indexOfNumber(Number(text)) : -1;
    if (i < 0) { findMessage.textContent = text ? 'No point ' + text : ''; return; }
    findMessage.textContent = '';
    visible[code[i]] = true;
    const box = codesDiv.querySelector('input[data-code="' + code[i] + '"]');
    if (box) box.checked = true;
    view.e = east[i]; view.n = north[i];
    view.ppm = Math.max(view.ppm, 40 / Math.max(cellW, cellH, 0.01));
    selected = i;
    draw();
    showInfo(i, width / 2, heightPx / 2);
  });

  window.addEventListener('resize', () => { resize(); redraw(); });
  resize();
  fit();
  draw();

  // What a test or a user's script may ask of the page.
  window.planView = {
    get drawn() { return drawn; },
    get labelsDrawn() { return labelsDrawn; },
    get frames() { return frames; },
    get pixelsPerMetre() { return view.ppm; },
    // The scale bar drawn last: its ground length and its length, left end
    // and top in canvas pixels.
    get scaleBar() { return scaleBarNow(); },
    // Where a ground point is drawn, in CSS pixels of the page.
    pageOfGround(n, e) {
      const r = canvas.getBoundingClientRect();
      return { x: r.left + sx(e), y: r.top + sy(n) };
    },
    get selected() { return selected < 0 ? null : number[selected]; },
    count: count,
    // Back to the whole plan, nothing selected.
    reset() {
      selected = -1;
      info.style.display = 'none';
      fit();
      redraw();
    },
    // Where a point of this number is on the page, in CSS pixels.
    pageXY(value) {
      const i = indexOfNumber(value);
      if (i < 0) return null;
      const r = canvas.getBoundingClientRect();
      return { x: r.left + sx(east[i]), y: r.top + sy(north[i]) };
    },
  };
  document.body.dataset.ready = 'true';
})();
