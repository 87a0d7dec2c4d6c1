// The chart page: the service's sample candles (carried in the page itself), drawn on the
// canvas, exported through the desktop shell's "exportChart" message.
"use strict";

(() => {
    const canvas = document.getElementById("chart");
    const note = document.getElementById("export-note");
    const pngButton = document.getElementById("export-png");
    const csvButton = document.getElementById("export-csv");
    let market = {exchange: "OKX", symbol: "BTCUSDT", interval: "1h", candles: []};
    let hover = null;
    let layout = null;

    function redraw() {
        layout = Candles.draw(canvas, market.candles, hover);
    }

    function showNote(text) {
        note.textContent = text;
    }

    // Names the shell accepts: SOURCE_SYMBOL_INTERVAL_SECONDS.ext
    function exportName(ext) {
        return market.exchange + "_" + market.symbol + "_" + market.interval + "_" +
            Math.floor(Date.now() / 1000) + "." + ext;
    }

    function post(name, data) {
        // Looked up at click time: the shell installs the bridge itself.
        const bridge = window.webkit && window.webkit.messageHandlers &&
            window.webkit.messageHandlers.exportChart;
        if (!bridge) {
            showNote("导出需要在 Tarvo Markets 公开版 桌面程序中进行。");
            return;
        }
        bridge.postMessage({name: name, data: data});
        showNote("请在对话框中选择保存位置：" + name);
    }

    pngButton.addEventListener("click", () => {
        // The image is the chart as shown, without the crosshair.
        const saved = hover;
        hover = null;
        redraw();
        const url = canvas.toDataURL("image/png");
        hover = saved;
        redraw();
        post(exportName("png"), url.slice(url.indexOf(",") + 1));
    });

    csvButton.addEventListener("click", () => {
        post(exportName("csv"), Candles.base64Utf8(Candles.toCsv(market.candles)));
    });

    canvas.addEventListener("mousemove", (e) => {
        if (!layout) return;
        const rect = canvas.getBoundingClientRect();
        const px = e.clientX - rect.left;
        const i = px < layout.plotW ? Math.floor(px / layout.slot) : null;
        if (i !== hover) {
            hover = i;
            redraw();
        }
    });
    canvas.addEventListener("mouseleave", () => {
        hover = null;
        redraw();
    });
    window.addEventListener("resize", redraw);

    function showQuote() {
        const list = market.candles;
        if (!list.length) return;
        const last = list[list.length - 1];
        const first = list[0];
        const change = (last.c - first.o) / first.o * 100;
        const price = document.getElementById("last-price");
        price.textContent = last.c.toFixed(1);
        price.className = "price " + (last.c >= last.o ? "up" : "down");
        const tag = document.getElementById("change");
        tag.textContent = (change >= 0 ? "+" : "") + change.toFixed(2) + "%";
        tag.className = "price " + (change >= 0 ? "up" : "down");
    }

    function start() {
        try {
            market = JSON.parse(document.getElementById("market").textContent);
        } catch (e) {
            pngButton.disabled = true;
            csvButton.disabled = true;
            showNote("无法读取行情数据，请重新打开窗口。");
            return;
        }
        document.getElementById("exchange").textContent = market.exchange;
        document.getElementById("symbol").textContent = market.symbol;
        document.getElementById("interval").textContent = market.interval;
        document.body.dataset.candles = String(market.candles.length);
        showQuote();
        redraw();
    }

    start();
})();
