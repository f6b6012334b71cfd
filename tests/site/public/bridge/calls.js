// Fixture helper for the bridge pages: run named calls through the page
// API, record each value or error, and report them all at once.
(function () {
  window.__runCalls = function (kind, calls, extra) {
    var S = window.__SHELL__;
    var out = { api: typeof S };
    var names = Object.keys(calls);
    return names.reduce(function (p, name) {
      return p.then(function () {
        return Promise.resolve().then(calls[name]).then(function (v) {
          out[name] = { ok: v === undefined ? null : v };
        }, function (e) {
          out[name] = { err: String((e && e.message) || e) };
        });
      });
    }, Promise.resolve()).then(function () {
      for (var k in extra || {}) out[k] = extra[k];
      window.__fixtureReport(kind, { results: out });
      return out;
    });
  };
  // A call straight through the relay's events, bypassing the page API.
  window.__rawCall = function (detail, timeoutMs) {
    return new Promise(function (resolve) {
      var done = false;
      function onReply(e) {
        done = true;
        document.removeEventListener('__shell:reply', onReply);
        resolve(typeof e.detail === 'string' ? JSON.parse(e.detail) : { strange: String(e.detail) });
      }
      document.addEventListener('__shell:reply', onReply);
      document.dispatchEvent(new CustomEvent('__shell:call', { detail: detail }));
      setTimeout(function () {
        if (!done) {
          document.removeEventListener('__shell:reply', onReply);
          resolve('no answer');
        }
      }, timeoutMs || 1000);
    });
  };
})();
