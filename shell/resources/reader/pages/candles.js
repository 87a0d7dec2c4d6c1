// Candles on a canvas, and candles to and from CSV text. Shared by the chart and the toolbox.
// A candle is {t: unix seconds, o, h, l, c, v}.
"use strict";

const Candles = (() => {
    const UP = "#0ecb81";
    const DOWN = "#f6465d";
    const GRID = "#1e2329";
    const AXIS = "#848e9c";
    const BG = "#0b0e11";

    function pad2(n) {
        return String(n).padStart(2, "0");
    }

    // UTC, so the axis and the CSV read the same on every machine.
    function timeText(t, withDate) {
        const d = new Date(t * 1000);
        const hm = pad2(d.getUTCHours()) + ":" + pad2(d.getUTCMinutes());
        return withDate ? pad2(d.getUTCMonth() + 1) + "-" + pad2(d.getUTCDate()) + " " + hm : hm;
    }

    function isoText(t) {
        return new Date(t * 1000).toISOString().replace(".000Z", "Z");
    }

    function niceStep(range, lines) {
        const raw = range / Math.max(1, lines);
        const mag = Math.pow(10, Math.floor(Math.log10(raw)));
        for (const m of [1, 2, 2.5, 5, 10]) {
            if (m * mag >= raw) return m * mag;
        }
        return 10 * mag;
    }

    // Draws the candles into the canvas at its CSS size and the screen's pixel ratio.
    // `hover` is an optional candle index for the crosshair readout.
    function draw(canvas, candles, hover) {
        const ratio = window.devicePixelRatio || 1;
        const cssW = Math.max(1, canvas.clientWidth);
        const cssH = Math.max(1, canvas.clientHeight);
        if (canvas.width !== Math.round(cssW * ratio) || canvas.height !== Math.round(cssH * ratio)) {
            canvas.width = Math.round(cssW * ratio);
            canvas.height = Math.round(cssH * ratio);
        }
        const g = canvas.getContext("2d");
        g.setTransform(ratio, 0, 0, ratio, 0, 0);
        g.fillStyle = BG;
        g.fillRect(0, 0, cssW, cssH);
        if (!candles.length) return null;

        const axisW = 72;
        const axisH = 22;
        const volH = Math.min(80, cssH * 0.18);
        const plotW = Math.max(10, cssW - axisW);
        const priceH = Math.max(10, cssH - axisH - volH - 8);

        let lo = Infinity;
        let hi = -Infinity;
        let vmax = 0;
        for (const c of candles) {
            lo = Math.min(lo, c.l);
            hi = Math.max(hi, c.h);
            vmax = Math.max(vmax, c.v || 0);
        }
        if (hi === lo) {
            hi += 1;
            lo -= 1;
        }
        const margin = (hi - lo) * 0.06;
        hi += margin;
        lo -= margin;
        const y = (p) => 6 + (hi - p) / (hi - lo) * (priceH - 6);
        const slot = plotW / candles.length;
        const x = (i) => i * slot + slot / 2;
        const body = Math.max(1, Math.min(14, slot * 0.7));

        // Grid and price axis.
        g.font = "11px system-ui, sans-serif";
        g.textBaseline = "middle";
        const step = niceStep(hi - lo, 6);
        const digits = step < 1 ? 2 : step < 10 ? 1 : 0;
        g.lineWidth = 1;
        for (let p = Math.ceil(lo / step) * step; p <= hi; p += step) {
            const yy = Math.round(y(p)) + 0.5;
            g.strokeStyle = GRID;
            g.beginPath();
            g.moveTo(0, yy);
            g.lineTo(plotW, yy);
            g.stroke();
            g.fillStyle = AXIS;
            g.fillText(p.toFixed(digits), plotW + 6, yy);
        }

        // Time axis: a label every so many candles.
        const every = Math.max(1, Math.ceil(90 / slot));
        g.textBaseline = "top";
        g.textAlign = "center";
        let labelEnd = -Infinity;
        for (let i = 0; i < candles.length; i += every) {
            const xx = Math.round(x(i)) + 0.5;
            g.strokeStyle = GRID;
            g.beginPath();
            g.moveTo(xx, 0);
            g.lineTo(xx, priceH + volH + 8);
            g.stroke();
            const first = i === 0 || new Date(candles[i].t * 1000).getUTCHours() < every;
            const label = timeText(candles[i].t, first);
            const half = g.measureText(label).width / 2;
            // Kept whole inside the plot, and never on top of the label before it.
            const lx = Math.min(Math.max(xx, half + 2), plotW - half - 2);
            if (lx - half < labelEnd + 8) continue;
            labelEnd = lx + half;
            g.fillStyle = AXIS;
            g.fillText(label, lx, cssH - axisH + 5);
        }
        g.textAlign = "left";

        // Volume bars, then the candles.
        const volTop = priceH + 8;
        candles.forEach((c, i) => {
            const up = c.c >= c.o;
            const vh = vmax > 0 ? (c.v / vmax) * volH : 0;
            g.fillStyle = up ? "rgba(14,203,129,0.35)" : "rgba(246,70,93,0.35)";
            g.fillRect(x(i) - body / 2, volTop + volH - vh, body, vh);
            g.strokeStyle = g.fillStyle = up ? UP : DOWN;
            const xx = Math.round(x(i)) + 0.5;
            g.beginPath();
            g.moveTo(xx, y(c.h));
            g.lineTo(xx, y(c.l));
            g.stroke();
            const top = y(Math.max(c.o, c.c));
            g.fillRect(x(i) - body / 2, top, body, Math.max(1, y(Math.min(c.o, c.c)) - top));
        });

        // Last price line and tag.
        const last = candles[candles.length - 1];
        const ly = Math.round(y(last.c)) + 0.5;
        const lastColor = last.c >= last.o ? UP : DOWN;
        g.setLineDash([4, 3]);
        g.strokeStyle = lastColor;
        g.beginPath();
        g.moveTo(0, ly);
        g.lineTo(plotW, ly);
        g.stroke();
        g.setLineDash([]);
        g.fillStyle = lastColor;
        g.fillRect(plotW, ly - 9, axisW, 18);
        g.fillStyle = "#ffffff";
        g.textBaseline = "middle";
        g.fillText(String(last.c), plotW + 6, ly);

        if (hover != null && hover >= 0 && hover < candles.length) {
            const c = candles[hover];
            const xx = Math.round(x(hover)) + 0.5;
            g.strokeStyle = "rgba(234,236,239,0.35)";
            g.setLineDash([3, 3]);
            g.beginPath();
            g.moveTo(xx, 0);
            g.lineTo(xx, priceH + volH + 8);
            g.stroke();
            g.setLineDash([]);
            const text = timeText(c.t, true) + "  开 " + c.o + "  高 " + c.h + "  低 " + c.l +
                "  收 " + c.c + "  量 " + c.v;
            g.fillStyle = "rgba(22,26,30,0.9)";
            g.fillRect(6, 6, g.measureText(text).width + 12, 20);
            g.fillStyle = c.c >= c.o ? UP : DOWN;
            g.fillText(text, 12, 16);
        }
        return {slot: slot, plotW: plotW};
    }

    const CSV_HEADER = ["time", "datetime_utc", "open", "high", "low", "close", "volume"];

    function toCsv(candles) {
        const lines = [CSV_HEADER.join(",")];
        for (const c of candles) {
            lines.push([c.t, isoText(c.t), c.o, c.h, c.l, c.c, c.v].join(","));
        }
        return lines.join("\r\n") + "\r\n";
    }

    // RFC 4180 fields: quotes, doubled quotes, commas and line breaks inside quotes.
    function parseCsv(text) {
        if (text.charCodeAt(0) === 0xfeff) text = text.slice(1);
        const rows = [];
        let row = [];
        let field = "";
        let quoted = false;
        for (let i = 0; i < text.length; i++) {
            const ch = text[i];
            if (quoted) {
                if (ch === '"') {
                    if (text[i + 1] === '"') {
                        field += '"';
                        i++;
                    } else {
                        quoted = false;
                    }
                } else {
                    field += ch;
                }
            } else if (ch === '"') {
                quoted = true;
            } else if (ch === ",") {
                row.push(field);
                field = "";
            } else if (ch === "\n" || ch === "\r") {
                if (ch === "\r" && text[i + 1] === "\n") i++;
                row.push(field);
                rows.push(row);
                row = [];
                field = "";
            } else {
                field += ch;
            }
        }
        if (field !== "" || row.length) {
            row.push(field);
            rows.push(row);
        }
        // Blank lines carry nothing.
        return rows.filter((r) => !(r.length === 1 && r[0].trim() === ""));
    }

    // Splits parsed rows into an optional header and data rows: the first row is a header when
    // any of its fields is not a number.
    function splitHeader(rows) {
        if (!rows.length) return {header: null, data: []};
        const numeric = (s) => s.trim() !== "" && isFinite(Number(s));
        const first = rows[0];
        const isHeader = first.some((f) => !numeric(f));
        return isHeader ? {header: first, data: rows.slice(1)} : {header: null, data: rows};
    }

    // Candles from CSV rows when the columns allow it: named open/high/low/close (Chinese names
    // too), or else the export's own layout. Returns [] when the file holds no usable candles.
    function fromRows(header, data) {
        const names = {
            t: ["time", "timestamp", "ts", "时间"],
            o: ["open", "开盘", "开"],
            h: ["high", "最高", "高"],
            l: ["low", "最低", "低"],
            c: ["close", "收盘", "收"],
            v: ["volume", "vol", "成交量", "量"],
        };
        const col = {};
        if (header) {
            const lower = header.map((h) => h.trim().toLowerCase());
            for (const key of Object.keys(names)) {
                col[key] = lower.findIndex((h) => names[key].includes(h));
            }
        } else {
            Object.assign(col, {t: 0, o: 2, h: 3, l: 4, c: 5, v: 6});
        }
        if (col.o < 0 || col.h < 0 || col.l < 0 || col.c < 0) return [];
        const out = [];
        for (const r of data) {
            const num = (i) => (i >= 0 && i < r.length ? Number(r[i]) : NaN);
            const c = {t: num(col.t), o: num(col.o), h: num(col.h), l: num(col.l), c: num(col.c),
                v: num(col.v)};
            if (![c.o, c.h, c.l, c.c].every(isFinite)) continue;
            if (!isFinite(c.v)) c.v = 0;
            if (!isFinite(c.t)) c.t = out.length ? out[out.length - 1].t + 3600 : 0;
            out.push(c);
        }
        return out;
    }

    // Base64 of the UTF-8 bytes of a text (btoa alone only takes Latin-1).
    function base64Utf8(text) {
        const bytes = new TextEncoder().encode(text);
        let binary = "";
        for (let i = 0; i < bytes.length; i += 0x8000) {
            binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
        }
        return btoa(binary);
    }

    return {draw, toCsv, parseCsv, splitHeader, fromRows, base64Utf8, isoText};
})();

if (typeof module !== "undefined") module.exports = Candles;
