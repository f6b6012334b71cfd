// Adapts the site to life inside the desktop client. Runs at the start of
// every document of the main window, right after the line that sets
// window.__QL_APP_VERSION__. Everything here is best effort: no error may
// escape into the page, and the only globals touched are window.open and
// the Badging API's two methods of navigator.
(function () {
  'use strict';

  var APP_VERSION = window.__QL_APP_VERSION__ || '0.0.0';
  var MANIFEST_URL = '/download/client-manifest.json';
  var LS_LAST_CHECK = 'ql:update-last-check';
  var LS_IGNORED = 'ql:update-ignored';
  var CHECK_INTERVAL_MS = 6 * 60 * 60 * 1000;

  // The "/download" pattern is meant for the footer entry, but it also
  // matches the native update banner's link and the download page's own
  // buttons. Hiding those would leave the user with an "update available"
  // notice and no way to act on it, so such links in the banner and in the
  // page's main content are left as they are. A footer that the site places
  // inside the main content is still the footer.
  var DOWNLOAD_LINKS = 'a[href^="/download"]';
  var BANNER = '#ql-update-banner';
  var MAIN_CONTENT = 'main, [role="main"]';
  var FOOTER = 'footer';

  // Class names match the current footer; the address patterns match the
  // same entries on older deployments that lack the classes. These are the
  // footer's own entries, hidden wherever the footer stands.
  var HIDE_SELECTORS = [
    '.footer-rss',
    '.footer-sitemap',
    '.footer-client-download',
    'a[href="/rss.xml"]',
    'a[href="/sitemap-index.xml"]',
    DOWNLOAD_LINKS
  ];

  var TOAST_STYLE = [
    '#ql-update-toast{position:fixed;right:20px;bottom:20px;z-index:2147483000;',
    'display:flex;align-items:center;gap:12px;padding:12px 14px;border-radius:14px;',
    'background:#ffffff;border:1px solid rgba(15,23,42,.12);box-shadow:0 12px 32px rgba(15,23,42,.16);',
    "font-family:-apple-system,'PingFang SC','Microsoft YaHei',sans-serif;",
    'transform:translateY(16px);opacity:0;transition:all .3s ease;}',
    '@media(prefers-color-scheme:dark){#ql-update-toast{background:#1e293b;border-color:rgba(255,255,255,.14);}}',
    '#ql-update-toast.show{transform:none;opacity:1;}',
    '#ql-update-toast .t-title{font-size:13px;font-weight:700;color:#0F172A;margin:0 0 2px;}',
    '#ql-update-toast .t-desc{font-size:11.5px;color:#64748B;margin:0;}',
    '@media(prefers-color-scheme:dark){#ql-update-toast .t-title{color:#F1F5F9;}#ql-update-toast .t-desc{color:#94A3B8;}}',
    '#ql-update-toast button{border:none;cursor:pointer;font-family:inherit;font-weight:700;',
    'font-size:12px;padding:7px 14px;border-radius:9px;background:#2563EB;color:#fff;}',
    '#ql-update-toast button:hover{background:#1D4ED8;}',
    '#ql-update-toast button.ghost{background:transparent;color:#94A3B8;font-weight:600;}'
  ].join('');

  // The script starts before the parser has built <head> or <body>.
  function ready(fn) {
    if (document.readyState !== 'loading') {
      fn();
    } else {
      document.addEventListener('DOMContentLoaded', fn, { once: true });
    }
  }

  function hide(el) {
    // Writing an unchanged value would still queue attribute records for
    // the site's own observers.
    if (el.style.display !== 'none') el.style.display = 'none';
  }

  function isSpared(link) {
    if (link.closest(BANNER)) return true;
    return link.closest(MAIN_CONTENT) !== null && link.closest(FOOTER) === null;
  }

  // Attributes that the selectors above, the spared places and the
  // copyright rule below look at: a change to one of them can make an
  // element (or what it contains) match where it did not.
  var WATCHED_ATTRIBUTES = ['class', 'href', 'id', 'role', 'data-copyright'];

  // Calls fn for root itself when it matches and for every match inside it.
  // root is the document for a full pass, or an element that was added or
  // changed, so that a pass costs what changed rather than the whole page.
  function eachMatch(root, selector, fn) {
    if (root.nodeType === 1 && root.matches(selector)) fn(root);
    var found = root.querySelectorAll(selector);
    for (var j = 0; j < found.length; j++) fn(found[j]);
  }

  function hideSeparatorBefore(copyright) {
    var before = copyright && copyright.previousElementSibling;
    if (before && before.classList.contains('w-px')) hide(before);
  }

  function applyClientTweaks(root) {
    root = root || document;
    try {
      for (var i = 0; i < HIDE_SELECTORS.length; i++) {
        var spare = HIDE_SELECTORS[i] === DOWNLOAD_LINKS;
        eachMatch(root, HIDE_SELECTORS[i], function (el) {
          if (!spare || !isSpared(el)) hide(el);
        });
      }
      // With the links gone, the separator in front of the copyright
      // notice would stand alone.
      if (root === document) {
        hideSeparatorBefore(document.querySelector('[data-copyright]'));
      } else {
        eachMatch(root, '[data-copyright]', hideSeparatorBefore);
        // A separator that arrives (or changes) next to the notice.
        var next = root.nextElementSibling;
        if (next && next.hasAttribute('data-copyright')) hideSeparatorBefore(next);
      }
    } catch (e) {
      // A later run tries again.
    }
  }

  function platformKey() {
    var ua = String((navigator && navigator.userAgent) || '').toLowerCase();
    if (ua.indexOf('mac') !== -1 && ua.indexOf('iphone') === -1 && ua.indexOf('ipad') === -1) {
      return 'mac';
    }
    if (ua.indexOf('windows') !== -1) return 'windows';
    return null;
  }

  // Compares the first three dotted pieces as parseInt reads them, so
  // "2-beta" counts as 2 and a piece without leading digits (NaN) ends the
  // comparison as "not newer".
  function isNewer(remote, local) {
    var r = String(remote).split('.');
    var l = String(local).split('.');
    for (var i = 0; i < 3; i++) {
      var a = parseInt(r[i] || '0', 10);
      var b = parseInt(l[i] || '0', 10);
      if (a !== b) return a > b;
    }
    return false;
  }

  function showUpdateToast(entry) {
    try {
      var version = String(entry.version);
      if (localStorage.getItem(LS_IGNORED) === version) return;

      var style = document.createElement('style');
      style.textContent = TOAST_STYLE;
      document.head.appendChild(style);

      var toast = document.createElement('div');
      toast.id = 'ql-update-toast';

      var text = document.createElement('div');
      var title = document.createElement('p');
      title.className = 't-title';
      title.textContent = '发现新版本 v' + version;
      var desc = document.createElement('p');
      desc.className = 't-desc';
      desc.textContent = '当前 v' + APP_VERSION + ' · 点击立即更新';
      text.appendChild(title);
      text.appendChild(desc);

      var go = document.createElement('button');
      go.type = 'button';
      go.setAttribute('data-act', 'go');
      go.textContent = '去更新';

      var ignore = document.createElement('button');
      ignore.type = 'button';
      ignore.className = 'ghost';
      ignore.setAttribute('data-act', 'ignore');
      ignore.textContent = '忽略';

      toast.appendChild(text);
      toast.appendChild(go);
      toast.appendChild(ignore);

      go.addEventListener('click', function () {
        try {
          location.href = '/download/';
        } catch (e) {
          // The page stays as it is.
        }
      });
      ignore.addEventListener('click', function () {
        try {
          localStorage.setItem(LS_IGNORED, version);
        } catch (e) {
          // The toast still goes; the version is offered again next time.
        }
        toast.classList.remove('show');
        setTimeout(function () {
          if (toast.parentNode) toast.parentNode.removeChild(toast);
        }, 300);
      });

      document.body.appendChild(toast);
      // Adding the class in a later frame lets the transition run.
      requestAnimationFrame(function () {
        toast.classList.add('show');
      });
    } catch (e) {
      // A failed toast never affects the page.
    }
  }

  function checkUpdate() {
    try {
      if (location.protocol !== 'http:' && location.protocol !== 'https:') return;
      var now = Date.now();
      try {
        var last = parseInt(localStorage.getItem(LS_LAST_CHECK) || '0', 10);
        if (now - last < CHECK_INTERVAL_MS) return;
        // Stored before the request so that a failed one counts as a check.
        localStorage.setItem(LS_LAST_CHECK, String(now));
      } catch (e) {
        // Without usable storage there is no throttle.
      }
      fetch(MANIFEST_URL, { cache: 'no-store' })
        .then(function (response) {
          if (response.status < 200 || response.status > 299) return null;
          return response.json();
        })
        .then(function (manifest) {
          if (!manifest) return;
          var key = platformKey();
          if (!key || !manifest[key]) return;
          var remote = manifest[key].version;
          if (isNewer(remote, APP_VERSION)) showUpdateToast({ version: remote });
        })
        .catch(function () {
          // Network errors and bad manifests stay silent.
        });
    } catch (e) {
      // Nothing to show.
    }
  }

  function interceptNewWindowLinks(event) {
    try {
      var target = event.target;
      if (!target || typeof target.closest !== 'function' || event.defaultPrevented) return;
      var link = target.closest('a[target="_blank"]');
      if (!link) return;
      var href = link.href;
      // An SVG <a> exposes its address as an animated string.
      if (href && typeof href !== 'string') {
        href = href.baseVal ? new URL(href.baseVal, document.baseURI).href : '';
      }
      if (!href) return;
      event.preventDefault();
      event.stopPropagation();
      location.href = href;
    } catch (e) {
      // Leave the click to the page.
    }
  }

  function openInPlace(url) {
    if (url === undefined || url === null || url === '') return null;
    try {
      location.href = String(url);
    } catch (e) {
      // The caller gets null either way.
    }
    return null;
  }

  function main() {
    applyClientTweaks();
    checkUpdate();

    try {
      // The site's view transitions swap content without a new document.
      document.addEventListener('astro:page-load', function () {
        applyClientTweaks();
      });
    } catch (e) {
      // Carry on with the rest.
    }

    try {
      // What the site added or changed since the last frame: only those
      // subtrees are looked at, once per frame however many records came.
      // Frames may not come while the window is hidden; past this many
      // subtrees one pass over the document is cheaper to keep than the list.
      var MAX_PENDING = 1000;
      var pending = [];
      var whole = false;
      var observer = new MutationObserver(function (records) {
        var first = pending.length === 0 && !whole;
        for (var r = 0; r < records.length && !whole; r++) {
          var record = records[r];
          if (record.type === 'attributes') {
            pending.push(record.target);
          } else {
            var added = record.addedNodes;
            for (var n = 0; n < added.length; n++) {
              if (added[n].nodeType === 1) pending.push(added[n]);
            }
          }
          if (pending.length > MAX_PENDING) {
            whole = true;
            pending = [];
          }
        }
        if (!first || (pending.length === 0 && !whole)) return;
        requestAnimationFrame(function () {
          var roots = whole ? [document] : pending;
          pending = [];
          whole = false;
          for (var k = 0; k < roots.length; k++) {
            // A subtree that left the document again needs nothing.
            if (roots[k] === document || roots[k].isConnected) applyClientTweaks(roots[k]);
          }
        });
      });
      observer.observe(document.documentElement || document, {
        childList: true,
        subtree: true,
        attributes: true,
        attributeFilter: WATCHED_ATTRIBUTES
      });
    } catch (e) {
      // Carry on with the rest.
    }

    try {
      document.addEventListener('click', interceptNewWindowLinks, true);
    } catch (e) {
      // Carry on with the rest.
    }

    try {
      window.open = openInPlace;
    } catch (e) {
      // The page keeps the web view's own window.open.
    }
  }

  // The Badging API, which the engine leaves out on this desktop: the count
  // goes to the client, which shows it on the launcher entry and in the
  // tray's tooltip. Defined at once, so that the page's own scripts find it;
  // in the top frame only, the one the bridge answers.
  function provideBadge() {
    if (window.top !== window) return;
    function send(count) {
      var shell = window.__SHELL__;
      if (!shell || !shell.app || typeof shell.app.setBadge !== 'function') {
        return Promise.reject(new DOMException('No badge here', 'NotSupportedError'));
      }
      return shell.app.setBadge(count).then(function () {});
    }
    function setAppBadge(contents) {
      // A badge without a number: the desktop shows only numbers.
      if (contents === undefined) return Promise.resolve();
      var count = Number(contents);
      // As the API's unsigned long long argument: a whole number from 0
      // (a fraction is cut off); the client holds it to its own limit.
      if (!isFinite(count) || count < 0 || count > Number.MAX_SAFE_INTEGER) {
        return Promise.reject(new TypeError('setAppBadge: the count must be a number from 0'));
      }
      return send(Math.floor(count));
    }
    function clearAppBadge() {
      return send(0);
    }
    Object.defineProperty(navigator, 'setAppBadge', { value: setAppBadge, configurable: true, writable: true });
    Object.defineProperty(navigator, 'clearAppBadge', { value: clearAppBadge, configurable: true, writable: true });
  }

  try {
    provideBadge();
  } catch (e) {
    // The page goes without a badge.
  }

  try {
    ready(main);
  } catch (e) {
    // Never disturb the page.
  }
})();
