// The toolbox: reads a chosen CSV file in the page and shows its size, first rows and, when the
// columns allow it, a small candle chart.
"use strict";

(() => {
    const PREVIEW_ROWS = 10;
    const input = document.getElementById("csv-input");
    const rowsText = document.getElementById("csv-rows");
    const table = document.getElementById("csv-table");
    const chartWrap = document.getElementById("csv-chart-wrap");
    const canvas = document.getElementById("csv-chart");
    let candles = [];

    function cell(tag, text) {
        const el = document.createElement(tag);
        el.textContent = text;  // file content is text, never markup
        return el;
    }

    function showTable(header, data) {
        table.replaceChildren();
        if (header) {
            const tr = document.createElement("tr");
            header.forEach((h) => tr.appendChild(cell("th", h)));
            table.appendChild(tr);
        }
        data.slice(0, PREVIEW_ROWS).forEach((r) => {
            const tr = document.createElement("tr");
            r.forEach((f) => {
                const td = tr.appendChild(cell("td", f));
                if (f.trim() === "" || !isFinite(Number(f))) td.className = "text";
            });
            table.appendChild(tr);
        });
        table.hidden = !header && !data.length;
    }

    function show(name, text) {
        const {header, data} = Candles.splitHeader(Candles.parseCsv(text));
        const count = data.length;
        rowsText.textContent = name + "：共 " + count + " 行数据" +
            (count > PREVIEW_ROWS ? "，下面是前 " + PREVIEW_ROWS + " 行。" : "。");
        rowsText.className = "";
        showTable(header, data);
        candles = Candles.fromRows(header, data);
        chartWrap.hidden = candles.length === 0;
        if (candles.length) Candles.draw(canvas, candles, null);
        document.body.dataset.csvRows = String(count);
        document.title = "工具箱 · 已载入 " + count + " 行";
    }

    function fail(text) {
        rowsText.textContent = text;
        rowsText.className = "down";
        table.hidden = true;
        chartWrap.hidden = true;
        candles = [];
        delete document.body.dataset.csvRows;
        document.title = "工具箱";
    }

    input.addEventListener("change", () => {
        const file = input.files && input.files[0];
        if (!file) return;
        const reader = new FileReader();
        reader.onload = () => show(file.name, String(reader.result));
        reader.onerror = () => fail("无法读取所选文件。");
        reader.readAsText(file, "utf-8");
    });

    window.addEventListener("resize", () => {
        if (candles.length) Candles.draw(canvas, candles, null);
    });
})();
