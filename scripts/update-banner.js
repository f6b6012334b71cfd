// The update banner: a dark bar at the top centre of the page that names the
// newer client and links to the download page. The client evaluates this
// once per run in whatever page the main window shows, with the published
// version put in below as one string literal; it reaches the page as text
// only. A page that already has the banner is left as it is.
(function () {
  'use strict';

  var VERSION = __VER__;
  var BANNER_ID = 'ql-update-banner';
  var CLOSE_ID = 'ql-ub-x';

  if (document.getElementById(BANNER_ID)) return;
  if (!document.body) return;

  function element(tag, style) {
    var node = document.createElement(tag);
    if (style) node.setAttribute('style', style);
    return node;
  }

  var banner = element('div',
    'position:fixed;top:14px;left:50%;transform:translateX(-50%);z-index:2147483000;' +
    'display:flex;align-items:center;gap:12px;padding:10px 14px 10px 16px;background:#0F172A;' +
    'color:#F8FAFC;border:1px solid rgba(255,255,255,.14);border-radius:14px;' +
    'box-shadow:0 12px 32px rgba(2,6,23,.4);' +
    'font:600 13px/1.4 -apple-system,BlinkMacSystemFont,PingFang SC,Microsoft YaHei,sans-serif;' +
    'white-space:nowrap;');
  banner.id = BANNER_ID;

  var dot = element('span', 'width:8px;height:8px;border-radius:50%;background:#38BDF8;flex:none;');

  var text = element('span');
  text.textContent = 'Quillon ' + VERSION + ' 可用';

  var link = element('a',
    'color:#fff;background:#2563EB;padding:6px 14px;border-radius:8px;text-decoration:none;');
  link.setAttribute('href', '/download/');
  link.textContent = '前往更新';

  var close = element('button',
    'background:none;border:none;color:#94A3B8;font-size:16px;line-height:1;cursor:pointer;padding:2px 4px;');
  close.id = CLOSE_ID;
  close.setAttribute('type', 'button');
  close.setAttribute('aria-label', '关闭');
  close.textContent = '\u00D7';
  close.addEventListener('click', function () {
    if (banner.parentNode) banner.parentNode.removeChild(banner);
  });

  banner.appendChild(dot);
  banner.appendChild(text);
  banner.appendChild(link);
  banner.appendChild(close);
  document.body.appendChild(banner);
})();
