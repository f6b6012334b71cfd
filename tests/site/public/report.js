// Fixture helper: pages load this first, so what it records is what the page
// saw before any script of its own ran.
(function () {
  var atStart = {
    version: window.__QL_APP_VERSION__ === undefined ? null : window.__QL_APP_VERSION__,
    frame: window !== window.top,
  };
  // Reports travel as separate requests and may reach the server out of
  // order; their number says in which order the page made them.
  var seq = 0;
  function report(kind, data) {
    var body = { kind: kind, path: location.pathname, href: location.href, frame: atStart.frame, seq: ++seq };
    for (var k in data || {}) body[k] = data[k];
    try {
      fetch('/__test/report', { method: 'POST', body: JSON.stringify(body), keepalive: true }).catch(function () {});
    } catch (e) { /* reporting is best effort */ }
  }
  window.__fixtureReport = report;
  window.addEventListener('load', function () {
    report('load', {
      versionAtStart: atStart.version,
      title: document.title,
      innerWidth: window.innerWidth,
      innerHeight: window.innerHeight,
      historyLength: history.length,
    });
  });
})();
