// Benchmark beacon: tells the fixture server when this document painted its
// first content and when its load event fired, as wall-clock milliseconds
// (performance.timeOrigin + the entry's startTime), so that the harness can
// subtract its own launch time on the same machine clock. Inlined at the top
// of <head> by the harness so that it costs no request of its own.
(function () {
  var origin = performance.timeOrigin || (Date.now() - performance.now());
  function send(kind, data) {
    data.kind = kind;
    data.path = location.pathname;
    data.frame = window !== window.top;
    data.origin = origin;
    data.now = Date.now();
    data.width = window.innerWidth;
    data.height = window.innerHeight;
    data.client = typeof window.__QL_APP_VERSION__ === 'string';
    var body = JSON.stringify(data);
    try {
      if (navigator.sendBeacon && navigator.sendBeacon('/__test/report', body)) return;
    } catch (e) { /* fall through to fetch */ }
    try {
      fetch('/__test/report', { method: 'POST', body: body, keepalive: true }).catch(function () {});
    } catch (e) { /* best effort */ }
  }
  window.__benchSend = send;

  var painted = false;
  function paint(name, startTime, how) {
    if (painted) return;
    painted = true;
    send('paint', { name: name, how: how, rel: startTime, wall: origin + startTime });
  }
  try {
    new PerformanceObserver(function (list) {
      list.getEntries().forEach(function (e) {
        if (e.name === 'first-contentful-paint') paint(e.name, e.startTime, 'paint-timing');
      });
    }).observe({ type: 'paint', buffered: true });
  } catch (e) { /* no paint timing: the frame fallback below answers */ }

  addEventListener('load', function () {
    var nav = performance.getEntriesByType && performance.getEntriesByType('navigation')[0];
    var rel = nav && nav.loadEventStart ? nav.loadEventStart : performance.now();
    send('load', {
      rel: rel, wall: origin + rel,
      dcl: nav ? nav.domContentLoadedEventStart : null,
      elements: document.getElementsByTagName('*').length,
    });
    // An engine without paint timing has painted the loaded page by the
    // second frame after load at the latest; that time is sent only if no
    // paint entry came within a second.
    requestAnimationFrame(function () {
      requestAnimationFrame(function () {
        var bound = performance.now();
        setTimeout(function () { paint('frame-after-load', bound, 'raf'); }, 1000);
      });
    });
  });
})();
