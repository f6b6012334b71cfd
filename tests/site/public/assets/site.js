// The sample site's own script: in-place page changes like the real site's
// view transitions (fetch the next page, swap <main>, push history, fire
// "astro:page-load"), and a share button that opens a pop-up.
(function () {
  'use strict';
  function markActive() {
    var here = location.pathname;
    document.querySelectorAll('header nav a').forEach(function (a) {
      var href = a.getAttribute('href');
      a.classList.toggle('active', href === '/' ? here === '/' : here.indexOf(href) === 0);
    });
  }
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', markActive);
  } else {
    markActive();
  }
  function swap(html, url, push) {
    var doc = new DOMParser().parseFromString(html, 'text/html');
    var next = doc.querySelector('main');
    if (!next) { location.href = url; return; }
    document.querySelector('main').replaceWith(document.importNode(next, true));
    document.title = doc.title;
    // The footer is rendered again too, as the real site does.
    var footer = doc.querySelector('footer');
    if (footer) document.querySelector('footer').replaceWith(document.importNode(footer, true));
    if (push) history.pushState({}, '', url);
    markActive();
    document.dispatchEvent(new Event('astro:page-load'));
  }
  function go(url, push) {
    fetch(url).then(function (r) { return r.text(); }).then(function (html) { swap(html, url, push); })
      .catch(function () { location.href = url; });
  }
  document.addEventListener('click', function (e) {
    var a = e.target.closest && e.target.closest('a[data-swap]');
    if (!a || e.defaultPrevented) return;
    e.preventDefault();
    go(a.getAttribute('href'), true);
  });
  addEventListener('popstate', function () { go(location.pathname, false); });
  document.addEventListener('click', function (e) {
    var b = e.target.closest && e.target.closest('[data-share]');
    if (!b) return;
    var text = encodeURIComponent(document.title);
    window.open('https://x.com/intent/post?text=' + text + '&url=' + encodeURIComponent(location.href),
      'share', 'width=600,height=500');
  });
})();
