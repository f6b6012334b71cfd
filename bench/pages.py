"""Builds the site that the benchmarks are served from, in a directory of its
own: the start page with the beacon inlined, and the large pages on which the
page script's re-scan is timed."""
import shutil
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
SCRIPT = ROOT / "scripts" / "client-tweaks.js"
VERSION_SCRIPT = "window.__QL_APP_VERSION__='1.0.1';"
ELEMENTS = 10_000
CHANGES_ELEMENTS = 100_000
DAY_LIST_ELEMENTS = 2_000


def _inline(js):
    # "</" cannot end the element early when written "<\/"; the text means
    # the same inside JavaScript strings, comments and regular expressions.
    return "<script>" + js.replace("</", "<\\/") + "</script>"


def big_body(target=ELEMENTS):
    """Markup with `target` elements in all (html, head and its children
    included), shaped like a long list page of the site: cards of headings,
    text, tags and links, and the footer whose entries the script hides."""
    head_and_frame = 9  # html, head, meta, title, beacon, rescan, body, main, #mutations
    footer = [
        '<footer><div class="foot">',
        '<a class="footer-rss" href="/rss.xml">RSS</a>',
        '<a class="footer-sitemap" href="/sitemap-index.xml">网站地图</a>',
        '<a class="footer-client-download" href="/download/">桌面客户端</a>',
        '<div class="w-px"></div><span data-copyright>© 2025 Quillon</span>',
        '</div></footer>',
    ]
    footer_elements = 8
    card = ('<article class="card"><div class="head"><span class="tag">标签</span><time>2025-01-01</time></div>'
            '<h3><a href="/posts/{n}/">文章标题 {n}</a></h3><p>摘要文字，<em>强调</em>与<strong>加粗</strong>，'
            '以及一个<a href="/tags/{t}/">标签链接</a>。</p><ul><li><a href="/posts/{n}/#a">小节一</a></li>'
            '<li><a href="/posts/{n}/#b">小节二</a></li></ul><div class="meta"><span>阅读 {m} 分钟</span>'
            '<a href="{attachment}">附件</a></div></article>')
    per_card = 18
    cards = []
    budget = target - head_and_frame - footer_elements
    n = 0
    while budget >= per_card:
        # One card in five links a download, which the script hides too.
        attachment = f"/download/attachments/{n}.pdf" if n % 5 == 0 else f"/files/{n}.pdf"
        cards.append(card.format(n=n, t=n % 40, m=3 + n % 9, attachment=attachment))
        budget -= per_card
        n += 1
    filler = "".join("<i></i>" for _ in range(budget))
    return "<main>" + "".join(cards) + filler + '<div id="mutations"></div></main>' + "".join(footer)


def page(body, head_scripts, title="Quillon — 列表"):
    return ("<!doctype html>\n<html lang=\"zh-CN\"><head>" + "".join(head_scripts) +
            f"<meta charset=\"utf-8\"><title>{title}</title></head><body>{body}</body></html>\n")


def build(out):
    """Writes the benchmark site into `out` and returns the paths it serves."""
    out = Path(out)
    if out.exists():
        shutil.rmtree(out)
    out.mkdir(parents=True)
    beacon = _inline((HERE / "site" / "beacon.js").read_text())
    rescan = _inline((HERE / "site" / "rescan.js").read_text())
    script = SCRIPT.read_text()

    index = (HERE / "site" / "index.html").read_text().replace("<!--beacon-->", beacon)
    (out / "index.html").write_text(index)

    body = big_body()
    r = out / "rescan"
    r.mkdir()
    # As the client injects them: the version line, then the page script, at
    # the very start of the document, before any of the page's own scripts.
    injected = [_inline(VERSION_SCRIPT), _inline(script)]
    (r / "plain.html").write_text(page(body, [beacon, rescan]))
    (r / "script.html").write_text(page(body, injected + [beacon, rescan]))
    escaped = script.replace("</", "<\\/")
    copy = f'<script type="text/plain" id="script-copy">{escaped}</script>'
    (r / "capture.html").write_text(page(body + copy, [beacon, rescan]))
    (r / "frames.html").write_text(page(body, [beacon, rescan]))
    # The client always opens the site root; a second root serves the
    # frame-timing page there.
    frames_root = out / "frames-root"
    frames_root.mkdir()
    (frames_root / "index.html").write_text(
        page(body, [beacon, rescan]).replace("<head>", "<head><script>history.replaceState(null, '', '/?mode=frames');</script>", 1))
    # The 100,000-element page of in-place changes, at a third root.
    changes_root = out / "changes-root"
    changes_root.mkdir()
    (changes_root / "index.html").write_text(
        page(big_body(CHANGES_ELEMENTS), [beacon, rescan]).replace(
            "<head>", "<head><script>history.replaceState(null, '', '/?mode=changes');</script>", 1))
    # The working day's own root: the site's home and a list page; the
    # harness serves day.js into these and the Python documentation.
    day_root = out / "day-root"
    day_root.mkdir()
    (day_root / "index.html").write_text((HERE / "site" / "index.html").read_text().replace("<!--beacon-->", ""))
    (day_root / "list.html").write_text(page(big_body(DAY_LIST_ELEMENTS), []))
    # The page that keeps animating while hidden, at a root of its own.
    busy_root = out / "busy-root"
    busy_root.mkdir()
    busy = _inline((HERE / "site" / "busy.js").read_text())
    (busy_root / "index.html").write_text(index.replace(beacon, beacon + busy, 1))
    return out
