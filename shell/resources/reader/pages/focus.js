// Tab and Shift+Tab go round the page's own controls: past the last one comes the first
// again, instead of a stop outside the page where nothing has keyboard focus.
(function () {
    "use strict";

    const STOPS = "a[href], button:not([disabled]), input:not([disabled]), " +
        "select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex='-1'])";

    function stops() {
        return Array.from(document.querySelectorAll(STOPS)).filter(
            (element) => !element.closest("[hidden]") && element.getClientRects().length > 0);
    }

    document.addEventListener("keydown", (event) => {
        if (event.key !== "Tab" || event.altKey || event.ctrlKey || event.metaKey) return;
        const all = stops();
        if (all.length === 0) return;
        const at = document.activeElement;
        const inside = all.includes(at);
        let next = null;
        if (event.shiftKey && (!inside || at === all[0])) next = all[all.length - 1];
        else if (!event.shiftKey && (!inside || at === all[all.length - 1]) && at !== document.body)
            next = all[0];
        if (next === null) return;
        event.preventDefault();
        next.focus();
    });
})();
