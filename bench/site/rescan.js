// Measures the page script's re-scan on a large page, from outside the
// script: it defines no globals, so the page catches the one callback it
// schedules and times that instead.
//
// Two ways, chosen by the query string:
//   ?mode=chain&seq=a,b,c   a page of the load sequence: report this load,
//                           then go on to the next page of the sequence
//   ?mode=capture           a copy of the real script is run in this page
//                           with requestAnimationFrame swapped for a catcher;
//                           a mutation makes the script schedule its re-scan,
//                           and the caught callback (the script's own code:
//                           clear the mark, apply the tweaks) is called many
//                           times in a timed loop
//   ?mode=frames            the script was injected by the client itself; a
//                           mutation is made and the frame that runs the
//                           re-scan is timed between two frame callbacks
//                           registered around the script's own, against
//                           frames without a mutation
//   ?mode=changes           the same inside the client on a page of 100,000
//                           elements, with 1,000 in-place changes (a card
//                           replaced by a new one, as a live list updates),
//                           one per frame; reports after the first change
//                           and after the last, so that the harness can
//                           read the memory at both
(function () {
  var params = new URLSearchParams(location.search);
  var mode = params.get('mode');
  var send = window.__benchSend;

  function median(xs) {
    var s = xs.slice().sort(function (a, b) { return a - b; });
    var m = s.length >> 1;
    return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
  }

  function mutate() {
    var box = document.getElementById('mutations');
    var el = document.createElement('span');
    box.appendChild(el);
    if (box.childNodes.length > 8) box.removeChild(box.firstChild);
  }

  function nextFrame() {
    return new Promise(function (resolve) { requestAnimationFrame(resolve); });
  }

  function chain() {
    var seq = (params.get('seq') || '').split(',').filter(Boolean);
    var nav = performance.getEntriesByType('navigation')[0];
    send('pageload', {
      variant: params.get('variant'),
      load: nav.loadEventStart, dcl: nav.domContentLoadedEventStart,
      responseEnd: nav.responseEnd,
      elements: document.getElementsByTagName('*').length,
      hidden: document.querySelectorAll('[style*="display: none"]').length,
    });
    if (seq.length) {
      // Leave after the beacon has gone and the load event has finished.
      var rest = seq.slice(1).join(',');
      setTimeout(function () { location.replace(seq[0] + (rest ? '&seq=' + encodeURIComponent(rest) : '')); }, 50);
    }
  }

  function capture() {
    var realRaf = window.requestAnimationFrame;
    var caught = null;
    window.requestAnimationFrame = function (cb) { caught = cb; return 1; };
    var source = document.getElementById('script-copy').textContent;
    var s = document.createElement('script');
    s.textContent = source;
    document.head.appendChild(s);
    // The script started at once (the document is complete): it ran one pass,
    // started its observer and now waits for mutations.
    mutate();
    Promise.resolve().then(function () {
      window.requestAnimationFrame = realRaf;
      if (typeof caught !== 'function') {
        send('rescan', { error: 'the script scheduled no frame callback after a mutation' });
        return;
      }
      // The first calls run before the engine has compiled the code or
      // cached the selectors, as a re-scan does when it comes once in a
      // while; the loop afterwards is the steady state.
      var cold = time(caught, 5);
      var coldJoined = time(joinedPass, 5);
      for (var w = 0; w < 20; w++) { caught(); joinedPass(); }
      var batches = batch(caught), joined = batch(joinedPass);
      var added = document.getElementById('mutations').lastChild;
      var incremental = batch(function () { addedPass(added); });
      send('rescan', {
        incremental_per_call_ms: incremental, incremental_median_ms: median(incremental),
        how: 'capture', per_call_ms: batches, median_ms: median(batches), cold_ms: cold,
        joined_per_call_ms: joined, joined_median_ms: median(joined), joined_cold_ms: coldJoined,
        elements: document.getElementsByTagName('*').length,
        hidden: document.querySelectorAll('[style*="display: none"]').length,
      });
    });
  }

  function time(fn, n) {
    var out = [];
    for (var i = 0; i < n; i++) {
      var t0 = performance.now();
      fn();
      out.push(performance.now() - t0);
    }
    return out;
  }

  function batch(fn) {
    var out = [], per = 200;
    for (var b = 0; b < 10; b++) {
      var t0 = performance.now();
      for (var i = 0; i < per; i++) fn();
      out.push((performance.now() - t0) / per);
    }
    return out;
  }

  // A proposal, timed beside the script's own pass: the same selectors as
  // one list, so the document is walked once instead of once per selector.
  // It must hide what the script hides; the page reports both counts.
  var JOINED = ['.footer-rss', '.footer-sitemap', '.footer-client-download', 'a[href="/rss.xml"]',
    'a[href="/sitemap-index.xml"]', 'a[href^="/download"]'].join(',');
  var SPARED = '#ql-update-banner, main, [role="main"]';
  // A second proposal: look only at what a mutation added (the observer's
  // records name it), so the cost follows the change, not the page.
  function addedPass(node) {
    if (node.nodeType !== 1) return;
    var found = node.matches(JOINED) ? [node] : [];
    var inner = node.querySelectorAll(JOINED);
    for (var i = 0; i < inner.length; i++) found.push(inner[i]);
    for (var j = 0; j < found.length; j++) {
      if (!found[j].closest(SPARED) && found[j].style.display !== 'none') found[j].style.display = 'none';
    }
  }

  function joinedPass() {
    var found = document.querySelectorAll(JOINED);
    for (var j = 0; j < found.length; j++) {
      var el = found[j];
      if (!el.closest(SPARED) && el.style.display !== 'none') el.style.display = 'none';
    }
    var copyright = document.querySelector('[data-copyright]');
    var before = copyright && copyright.previousElementSibling;
    if (before && before.classList.contains('w-px') && before.style.display !== 'none') before.style.display = 'none';
  }

  async function frames() {
    var injected = typeof window.__QL_APP_VERSION__ === 'string';
    if (!injected) {
      // Outside the client, the page's copy of the script stands in for the
      // injected one, started after load as a late injection would be.
      var copy = document.getElementById('script-copy');
      if (!copy) {
        send('rescan', { error: 'not inside the client and no copy of the script to run' });
        return;
      }
      var s = document.createElement('script');
      s.textContent = copy.textContent;
      document.head.appendChild(s);
    }
    var withScan = [], without = [];
    await nextFrame();
    await nextFrame();
    for (var i = 0; i < 240; i++) {
      var mutating = i % 2 === 0;
      var t0 = null, t1 = null;
      requestAnimationFrame(function () { t0 = performance.now(); });
      if (mutating) mutate();
      // The script's observer runs in the microtask that the mutation
      // queued, before this one, so its frame callback sits between ours.
      await Promise.resolve();
      await new Promise(function (resolve) {
        requestAnimationFrame(function () { t1 = performance.now(); resolve(); });
      });
      (mutating ? withScan : without).push(t1 - t0);
    }
    var mean = function (xs) { return xs.reduce(function (a, b) { return a + b; }, 0) / xs.length; };
    send('rescan', {
      how: injected ? 'frames' : 'frames-copy', with_ms: withScan, without_ms: without,
      mean_with_ms: mean(withScan), mean_without_ms: mean(without),
      elements: document.getElementsByTagName('*').length,
      hidden: document.querySelectorAll('[style*="display: none"]').length,
    });
  }

  async function changes() {
    // Outside the client (the floor) the same changes run without the
    // script, to show what the engine keeps of them by itself.
    var inClient = typeof window.__QL_APP_VERSION__ === 'string';
    var cards = document.getElementsByClassName('card');
    var count = cards.length;
    var template = cards[0].cloneNode(true);
    // The footer as it was served, before the script hid its entries.
    var footTemplate = document.querySelector('footer .foot').cloneNode(true);
    [footTemplate].concat([].slice.call(footTemplate.querySelectorAll('[style]'))).forEach(function (el) {
      el.removeAttribute('style');
    });
    var serial = 0;
    function change() {
      // Every fifth change renders the footer anew, whose entries the
      // script must hide again.
      if (serial % 5 === 4) {
        document.querySelector('footer .foot').replaceWith(footTemplate.cloneNode(true));
      }
      // Every fifth new card links a download, which the script must hide.
      var old = cards[(serial * 7919) % count];
      var card = template.cloneNode(true);
      var links = card.getElementsByTagName('a');
      links[0].setAttribute('href', '/posts/new-' + serial + '/');
      links[links.length - 1].setAttribute('href', serial % 5 === 0 ? '/download/new-' + serial + '.pdf' : '/files/' + serial + '.pdf');
      card.getElementsByTagName('h3')[0].firstChild.textContent = '新文章 ' + serial;
      old.replaceWith(card);
      serial++;
    }
    async function frame(mutating) {
      var t0 = null, t1 = null;
      requestAnimationFrame(function () { t0 = performance.now(); });
      if (mutating) change();
      await Promise.resolve();
      await new Promise(function (resolve) {
        requestAnimationFrame(function () { t1 = performance.now(); resolve(); });
      });
      return t1 - t0;
    }
    var withScan = [], without = [];
    await nextFrame();
    await nextFrame();
    withScan.push(await frame(true));
    send('changes-first', { elements: document.getElementsByTagName('*').length });
    // Let the harness read the memory before the rest.
    for (var w = 0; w < 30; w++) await nextFrame();
    while (withScan.length < 1000) {
      withScan.push(await frame(true));
      if (withScan.length % 5 === 0) without.push(await frame(false));
    }
    var mean = function (xs) { return xs.reduce(function (a, b) { return a + b; }, 0) / xs.length; };
    // The footer's four entries (and the separator) hidden, as the site
    // served it; the download links in the new cards stand in the main
    // content and stay.
    var foot = document.querySelector('footer .foot');
    var hidden = foot.querySelectorAll('[style*="display: none"]').length;
    var missed = foot.querySelectorAll('a, .w-px').length - hidden;
    send('changes', {
      with_ms: withScan, without_ms: without, mean_with_ms: mean(withScan), mean_without_ms: mean(without),
      changes: serial, elements: document.getElementsByTagName('*').length,
      footer_hidden: hidden, footer_shown: missed, in_client: inClient,
    });
  }

  addEventListener('load', function () {
    setTimeout(function () {
      if (mode === 'chain') chain();
      else if (mode === 'capture') capture();
      else if (mode === 'frames') frames();
      else if (mode === 'changes') changes();
    }, 0);
  });
})();
