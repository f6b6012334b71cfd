// A working day on one site, driven by the page itself so that every
// program runs the same sequence: on each page, a number of in-place changes
// as a single-page site makes them (fetch another page, put its main part in
// place of this one's, push a history entry for it), then a full load of the
// next page. The harness serves this script at the top of every page's head,
// after window.__benchDay = {loads, changes, warm, pages}; the position in
// the day travels in the address (?day=N: the Nth full load), so nothing is
// kept in the program between pages.
(function () {
  var day = window.__benchDay;
  if (!day) return;
  var m = /[?&]day=(\d+)/.exec(location.search);
  var load = m ? Number(m[1]) : 0;
  var regions = 'main, div.body, div.document';

  function send(kind, data) {
    data.kind = kind;
    data.load = load;
    data.path = location.pathname;
    var body = JSON.stringify(data);
    try {
      if (navigator.sendBeacon && navigator.sendBeacon('/__test/report', body)) return;
    } catch (e) { /* fall through to fetch */ }
    fetch('/__test/report', { method: 'POST', body: body, keepalive: true }).catch(function () {});
  }

  // The same pages in the same order everywhere: a small fixed generator
  // seeded with the position in the day.
  function pick(a, b) {
    var x = (a * 2654435761 + b * 40503 + 12345) >>> 0;
    x = Math.imul(x ^ (x >>> 16), 2246822507);
    x = (x ^ (x >>> 13)) >>> 0;
    return day.pages[x % day.pages.length];
  }

  // The changes that fall to this page: the day's total spread evenly over
  // its full loads.
  function changesHere() {
    return Math.floor((load + 1) * day.changes / day.loads) - Math.floor(load * day.changes / day.loads);
  }

  function frame() {
    return new Promise(function (resolve) {
      requestAnimationFrame(function () { setTimeout(resolve, 0); });
    });
  }

  async function change(j) {
    var path = pick(load, j + 1);
    var res = await fetch(path, { credentials: 'same-origin' });
    var doc = new DOMParser().parseFromString(await res.text(), 'text/html');
    var incoming = doc.querySelector(regions) || doc.body;
    var here = document.querySelector(regions);
    var node = document.importNode(incoming, true);
    if (here) here.replaceWith(node); else document.body.appendChild(node);
    document.title = doc.title;
    history.pushState({ load: load, change: j }, '', path + '?day=' + load + '&change=' + j);
    await frame();
  }

  async function run() {
    if (load === day.warm) send('day-warm', {});
    if (load >= day.loads) {
      send('day-done', { elements: document.getElementsByTagName('*').length });
      return;
    }
    send('day-page', {});
    await frame();
    var n = changesHere();
    for (var j = 0; j < n; j++) {
      try {
        await change(j);
      } catch (e) {
        send('day-error', { change: j, error: String(e) });
      }
    }
    location.href = pick(load, 0) + '?day=' + (load + 1);
  }

  addEventListener('load', function () { setTimeout(run, 0); });
})();
