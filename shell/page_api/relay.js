// The bridge's relay. It runs in a script world of its own, in the top frame
// only, at the start of every document. A page cannot reach this world's
// objects: its `location`, `JSON`, `CustomEvent` and the message handler
// here are not the page's, so the address this relay reports is the
// document's real one whatever the page patches in its own world. The page
// talks to the relay with DOM events on `document`, which both worlds share;
// only strings cross, never objects, so no page code ever runs in here.
(function () {
  'use strict';
  var handler = window.webkit.messageHandlers.bridge;
  var doc = document;
  var CustomEventCtor = CustomEvent;
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  function newToken() {
    var bytes = new Uint8Array(16);
    crypto.getRandomValues(bytes);
    var t = '';
    for (var i = 0; i < bytes.length; i++) t += (bytes[i] + 256).toString(16).slice(1);
    return t;
  }
  // Made at the first call: most documents make none, and this world runs
  // at the start of every one of them.
  var token = null;
  // A document brought back from the back/forward cache starts afresh: the
  // host released what it had made when its successor committed.
  window.addEventListener('pageshow', function (event) {
    if (event.persisted) token = null;
  });

  function toPage(type, text) {
    doc.dispatchEvent(new CustomEventCtor(type, { detail: text }));
  }

  doc.addEventListener('__shell:call', function (event) {
    var text = event.detail;
    if (typeof text !== 'string') return;
    var id = null;
    try {
      var call = parse(text);
      if (call && (typeof call.id === 'number' || (typeof call.id === 'string' && call.id.length <= 128))) id = call.id;
    } catch (e) { /* the host answers a malformed call itself */ }
    if (!token) token = newToken();
    // The id goes first, so that the host can answer a call it will not
    // read (one too large) from the head of the message alone.
    handler.postMessage(stringify({ id: id, doc: token, url: location.href, call: text })).then(function (answer) {
      toPage('__shell:reply', String(answer));
    }, function (error) {
      toPage('__shell:reply', stringify({ id: id, ok: false, error: String((error && error.message) || error) }));
    });
  });

  // The host delivers events here, naming the document they are for: a
  // delivery that arrives after the page has been replaced is dropped.
  Object.defineProperty(window, '__shellDeliver', {
    value: function (forDocument, text) {
      if (token && forDocument === token && typeof text === 'string') toPage('__shell:event', text);
    },
  });
})();
