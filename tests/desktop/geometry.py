"""Where the game belongs in a window, as the player sees it: the game area centred at the game's ratio, as large as
the client area lets it be, and black around it (the letterbox).

The e2e tests look for it on the screen; the Wine tests compare it with the bounds the host gives the WebView2
control. One oracle for both, so the two builds are held to the same picture.
"""

from desktop import Rect, is_black, near

# The share of a bar beside the game area that must be black: a bar is the host's own, nothing of the page's.
BAR_BLACK_SHARE = 0.99


def fit_rect(client_w, client_h, ratio):
    """Where the game area belongs inside a client area: centred at `ratio`, as large as fits (client coords)."""
    w, h = client_w, int(client_w / ratio)
    if h > client_h:
        h, w = client_h, int(client_h * ratio)
    return Rect((client_w - w) // 2, (client_h - h) // 2, w, h)


def game_rect(client, ratio):
    """The game area for a client area given on the screen (a Rect), in screen coords."""
    area = fit_rect(client.w, client.h, ratio)
    return Rect(client.x + area.x, client.y + area.y, area.w, area.h)


def bars(client, game):
    """The parts of the client area beside the game area (left, right, above, below); empty ones are left out."""
    found = [Rect(client.x, client.y, game.x - client.x, client.h),
             Rect(game.right, client.y, client.right - game.right, client.h),
             Rect(client.x, client.y, client.w, game.y - client.y),
             Rect(client.x, game.bottom, client.w, client.bottom - game.bottom)]
    return [bar for bar in found if bar.w > 0 and bar.h > 0]


def shows_letterbox(image, client, ratio, colour, min_share):
    """Whether the screenshot shows the game area of `client` at `ratio` painted `colour` (at least `min_share` of
    it) and every bar beside it black."""
    game = game_rect(client, ratio)
    if image.share(game, near(colour)) < min_share:
        return False
    return all(image.share(bar, is_black) >= BAR_BLACK_SHARE for bar in bars(client, game))


def centred(w, h, area):
    """A w x h rectangle centred in `area` (a window the client places in the work area)."""
    return Rect(area.x + (area.w - w) // 2, area.y + (area.h - h) // 2, w, h)
