// The update banner: a dark bar at the top centre of the page that names the
// newer client and links to the download page. The client evaluates this in
// its own script world, with the published version put in below as one
// string literal, so it reaches the page as text only: first in whatever
// page the main window shows when the run's one check finds a newer client,
// then in every site page that loads, until the user closes it. A page that
// already has the banner is left as it is.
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
    // The client keeps it closed for the rest of the run. (Where the script
    // runs outside the client, as in a plain browser, there is no one to tell.)
    var handlers = window.webkit && window.webkit.messageHandlers;
    if (!handlers || !handlers.own) return;
    var sent = handlers.own.postMessage('update-banner-closed');
    if (sent && sent.catch) sent.catch(function () {});
  });

  banner.appendChild(dot);
  banner.appendChild(text);
  banner.appendChild(link);
  banner.appendChild(close);
  document.body.appendChild(banner);
  // Seen by the client's own world alone: a page kept from before the user
  // closed the banner elsewhere (one back from the page cache) is rid of it
  // by this, and never of an element of the page's own.
  window.__quillonUpdateBanner = banner;
})();
