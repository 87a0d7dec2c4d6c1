"""Whether the About panel shows the product's icon, not the toolkit's missing-image one: the
icon is found over AT-SPI, and its rectangle on an Xvfb's screen (started with fbdir) holds the
red and green of the icon's candles."""

from . import accessibility
from .wait import wait_for
from .xserver import screen_colours

CANDLES = [(0xEF, 0x53, 0x50), (0x26, 0xA6, 0x9A)]
TOLERANCE = 24  # the icon is scaled down, so its edges blend


def about_icon_problem(env, application, about_title, fbdir):
    """None when the About panel titled about_title shows both candles' colours; otherwise
    what is wrong."""
    icon = wait_for(lambda: [n for n in accessibility.find(
        accessibility.tree(env, application), role="dialog", name=about_title)
        for n in accessibility.find(n["children"], role="icon") if n.get("extents")],
        timeout=20)
    if not icon:
        return "the About panel shows no icon"
    colours = {c for row in screen_colours(fbdir, *icon[0]["extents"]) for c in row}
    missing = [candle for candle in CANDLES
               if not any(max(abs(a - b) for a, b in zip(c, candle)) <= TOLERANCE
                          for c in colours)]
    return f"no {missing} in the About icon" if missing else None
