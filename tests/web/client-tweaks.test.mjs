// The client-tweaks page script in a real browser, injected as the client
// injects it: the version line first, then the script, both at document
// start. The clock is fake and paused, so animation frames and timers run
// only when a test moves time on, and every request is answered by a route.
import assert from 'node:assert/strict';
import { after, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { resolve } from 'node:path';
import { ROOT, closeBrowser, newPage, pageScript, readProjectFile } from './browser.mjs';

const ORIGIN = 'https://quillon.test';
const PAGE = `${ORIGIN}/blog/article.html`;
const MANIFEST = `${ORIGIN}/download/client-manifest.json`;
const VERSION_SCRIPT = "window.__QL_APP_VERSION__='1.0.1';";
const FIXTURE = readProjectFile('tests/web/fixtures/site-page.html');
const SCRIPT = pageScript();
const T0 = Date.UTC(2025, 2, 3, 8, 0, 0);
const SIX_HOURS = 6 * 60 * 60 * 1000;
const FRAME = 16;
const CONCURRENT = { concurrency: true };

const UA = {
  mac: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15',
  windows: 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36',
  iphone: 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148',
  ipad: 'Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148',
  // What WebKitGTK 2.50 sends by default, as the Linux client does.
  linuxWebKit: 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/60.5 Safari/605.1.15',
};

const DEFAULT_MANIFEST = { mac: { version: '1.0.2' }, windows: { version: '1.0.3' } };

// Observes the script from outside, before it runs: counts re-scans (the
// tasks in which querySelectorAll ran with the first hiding selector), how
// many of them took the whole document and how many elements the others
// looked at, remembers the globals and window.open as the page starts, and
// keeps the promises of the script's fetch so a test can wait until the
// check has fully settled.
const PROBE = `(() => {
  const probe = window.__probe = { scans: 0, whole: 0, looked: 0, fetches: 0, pending: [] };
  probe.globalsAtStart = Object.getOwnPropertyNames(window);
  probe.openAtStart = window.open;
  let inScan = false;
  for (const proto of [Document.prototype, Element.prototype]) {
    const qsa = proto.querySelectorAll;
    proto.querySelectorAll = function (selector) {
      if (selector === '.footer-rss') {
        if (!inScan) {
          probe.scans++;
          inScan = true;
          queueMicrotask(() => { inScan = false; });
        }
        if (this.nodeType === 9) probe.whole++;
        else probe.looked += 1 + qsa.call(this, '*').length;
      }
      return qsa.call(this, selector);
    };
  }
  const realFetch = window.fetch;
  window.fetch = function (...args) {
    probe.fetches++;
    probe.fetchOptions = args[1];
    const request = realFetch.apply(this, args).then((response) => {
      const json = response.json;
      response.json = function () {
        const body = json.call(this);
        probe.pending.push(body.catch(() => {}));
        return body;
      };
      return response;
    });
    probe.pending.push(request.catch(() => {}));
    return request;
  };
})();`;
const AFTER_SCRIPT = 'window.__probe.openAfterScript = window.open;';

function manifestReply(manifest) {
  if (manifest === 'network-error') return { abort: true };
  if (manifest && manifest.status !== undefined) return manifest;
  return { status: 200, body: JSON.stringify(manifest) };
}

// A client page: fixture served at PAGE, manifest from `site.manifest`
// (changeable between loads), clock installed and paused at `time`.
async function openClient({ userAgent = UA.mac, manifest = DEFAULT_MANIFEST, versionScript = VERSION_SCRIPT,
  before, time = T0 } = {}) {
  const { context, page } = await newPage({ userAgent });
  const site = { manifest, manifestRequests: [], requests: [] };
  await context.route(`${ORIGIN}/**`, (route) => {
    site.requests.push(route.request().url());
    const html = route.request().url() === PAGE ? FIXTURE : '<!doctype html><title>other</title><p>other page</p>';
    return route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: html });
  });
  await context.route(MANIFEST, async (route) => {
    site.manifestRequests.push(route.request());
    const reply = manifestReply(site.manifest);
    if (reply.abort) return route.abort('connectionrefused');
    return route.fulfill({ status: reply.status, contentType: 'application/json', body: reply.body ?? '' });
  });
  // The installed clock runs until paused, so it starts a little early.
  await page.clock.install({ time: time - 60_000 });
  await page.clock.pauseAt(time);
  if (before) await context.addInitScript(before);
  await context.addInitScript(PROBE);
  if (versionScript) await context.addInitScript(versionScript);
  await context.addInitScript(SCRIPT);
  await context.addInitScript(AFTER_SCRIPT);
  return { context, page, site };
}

// Waits until every fetch the script made, and the body it read, has
// settled and the script's handlers after them have run.
async function settle(page) {
  await page.evaluate(async () => {
    const nextTask = () => new Promise((done) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => done();
      channel.port2.postMessage(0);
    });
    let seen = -1;
    while (seen !== window.__probe.pending.length) {
      seen = window.__probe.pending.length;
      await Promise.all(window.__probe.pending);
      await nextTask();
    }
  });
}

async function load(client, url = PAGE) {
  await client.page.goto(url);
  await settle(client.page);
  await client.page.clock.runFor(FRAME);
}

function toast(page) {
  return page.evaluate(() => {
    const el = document.getElementById('ql-update-toast');
    if (!el) return null;
    return {
      shown: el.classList.contains('show'),
      title: el.querySelector('.t-title')?.textContent,
      desc: el.querySelector('.t-desc')?.textContent,
      elements: el.querySelectorAll('*').length,
    };
  });
}

function lastCheck(page) {
  return page.evaluate(() => localStorage.getItem('ql:update-last-check'));
}

after(closeBrowser);

describe('hiding footer entries', () => {
  const HIDDEN = ['rss', 'sitemap', 'client', 'old-rss', 'old-sitemap', 'old-download', 'copyright-sep'];

  function displays(page) {
    return page.evaluate(() => Object.fromEntries(
      [...document.querySelectorAll('[id]')].map((el) => [el.id, el.style.display])));
  }

  test('each entry and the separator before the copyright get display none; nothing else changes', async () => {
    const client = await openClient({ manifest: { status: 404 } });
    await load(client);
    const shown = await displays(client.page);
    for (const id of HIDDEN) assert.equal(shown[id], 'none', id);
    // The download page keeps its own buttons in the main content.
    for (const id of ['about', 'share', 'body-sep', 'main-download']) assert.equal(shown[id], '', id);
    assert.equal(await client.page.locator('footer a').count(), 7, 'nothing is removed');

    // A second run (here through the view-transition event) alters nothing,
    // not even an attribute.
    const changes = await client.page.evaluate(() => {
      const records = [];
      const observer = new MutationObserver((list) => records.push(...list));
      observer.observe(document, { attributes: true, childList: true, subtree: true });
      const before = document.documentElement.outerHTML;
      document.dispatchEvent(new Event('astro:page-load'));
      const same = document.documentElement.outerHTML === before;
      observer.disconnect();
      return { same, records: records.length + observer.takeRecords().length };
    });
    assert.deepEqual(changes, { same: true, records: 0 });
    await client.context.close();
  });

  test('content added later is hidden by one re-scan per frame, which looks only at what was added', async () => {
    const client = await openClient({ manifest: { status: 404 } });
    await load(client);
    const page = client.page;
    const scans = () => page.evaluate(() => {
      const { scans, whole, looked } = window.__probe;
      return { scans, whole, looked };
    });
    assert.deepEqual(await scans(), { scans: 1, whole: 1, looked: 0 });

    await page.evaluate(() => {
      const link = Object.assign(document.createElement('a'), { id: 'late', href: '/rss.xml' });
      document.querySelector('footer .links').append(link);
    });
    assert.equal(await page.evaluate(() => document.getElementById('late').style.display), '',
      'hidden in the next frame, not synchronously');
    await page.clock.runFor(FRAME);
    assert.equal(await page.evaluate(() => document.getElementById('late').style.display), 'none');
    assert.deepEqual(await scans(), { scans: 2, whole: 1, looked: 1 });

    // 1,000 insertions spread over ten tasks, so the observer is notified
    // ten times before the frame comes.
    for (let batch = 0; batch < 10; batch++) {
      await page.evaluate((batch) => {
        const links = document.querySelector('footer .links');
        for (let i = 0; i < 100; i++) {
          const wrapper = document.createElement('span');
          const link = document.createElement('a');
          link.className = 'burst';
          link.href = i % 2 ? `/download/${batch}-${i}` : '/about';
          wrapper.append(link);
          links.append(wrapper);
        }
      }, batch);
    }
    assert.equal((await scans()).scans, 2);
    await page.clock.runFor(FRAME);
    assert.deepEqual(await scans(), { scans: 3, whole: 1, looked: 1 + 2000 });
    const burst = await page.evaluate(() => [...document.querySelectorAll('a.burst')].map(
      (a) => `${a.getAttribute('href').startsWith('/download') ? 'download' : 'other'}:${a.style.display}`));
    assert.equal(burst.filter((s) => s === 'download:none').length, 500);
    assert.equal(burst.filter((s) => s === 'other:').length, 500);
    await page.clock.runFor(10 * FRAME);
    assert.equal((await scans()).scans, 3, 'no further re-scans once idle');

    // Attributes that no rule reads, styles and text cause no re-scan.
    await page.evaluate(() => {
      const about = document.getElementById('about');
      about.setAttribute('data-x', '1');
      about.style.color = 'red';
      about.firstChild.data = '关于我们';
      document.body.dataset.theme = 'dark';
    });
    await page.clock.runFor(5 * FRAME);
    assert.equal((await scans()).scans, 3);
    await client.context.close();
  });

  test('an element that comes to match through a changed attribute is hidden; only it is looked at', async () => {
    const client = await openClient({ manifest: { status: 404 } });
    await load(client);
    const page = client.page;
    await page.evaluate(() => {
      const link = Object.assign(document.createElement('a'), { id: 'plain', href: '/feeds' });
      document.querySelector('footer .links').append(link);
    });
    await page.clock.runFor(FRAME);
    assert.equal(await page.evaluate(() => document.getElementById('plain').style.display), '');
    const before = await page.evaluate(() => window.__probe.looked);
    await page.evaluate(() => {
      document.getElementById('about').setAttribute('href', '/download/old');
      document.getElementById('plain').className = 'footer-rss';
    });
    await page.clock.runFor(FRAME);
    assert.deepEqual(await page.evaluate(() => [
      document.getElementById('about').style.display,
      document.getElementById('plain').style.display,
      window.__probe.whole,
    ]), ['none', 'none', 1]);
    assert.equal(await page.evaluate(() => window.__probe.looked) - before, 2);

    // A download link stops being spared when its container stops being
    // the main content.
    await page.evaluate(() => {
      const area = document.createElement('div');
      area.setAttribute('role', 'main');
      area.innerHTML = '<p><a id="area-download" href="/download/">下载</a></p>';
      document.querySelector('footer').append(area);
    });
    await page.clock.runFor(FRAME);
    assert.equal(await page.evaluate(() => document.getElementById('area-download').style.display), '');
    await page.evaluate(() => document.getElementById('area-download').closest('[role]').removeAttribute('role'));
    await page.clock.runFor(FRAME);
    assert.equal(await page.evaluate(() => document.getElementById('area-download').style.display), 'none');
    await client.context.close();
  });

  test('the view-transition event re-applies at once to swapped-in content', async () => {
    const client = await openClient({ manifest: { status: 404 } });
    await load(client);
    const display = await client.page.evaluate(() => {
      // Astro swaps in a new body and then fires the event.
      const body = document.createElement('body');
      body.innerHTML = '<footer><a id="swapped" class="footer-sitemap" href="/map">map</a></footer>';
      document.body.replaceWith(body);
      document.dispatchEvent(new Event('astro:page-load'));
      return document.getElementById('swapped').style.display;
    });
    assert.equal(display, 'none');
    await client.context.close();
  });

  test('the native update banner keeps its download link, added later like the footer entry', async () => {
    const client = await openClient({ manifest: { status: 404 } });
    await load(client);
    await client.page.evaluate(() => {
      const banner = document.createElement('div');
      banner.id = 'ql-update-banner';
      banner.innerHTML = '<span>Quillon 1.0.2 可用</span><a id="banner-link" href="/download/">前往更新</a>'
        + '<button id="ql-ub-x" aria-label="关闭">×</button>';
      document.body.append(banner);
      const late = Object.assign(document.createElement('a'), { id: 'late-download', href: '/download/' });
      document.querySelector('footer .links').append(late);
    });
    await client.page.clock.runFor(FRAME);
    assert.deepEqual(await client.page.evaluate(() => [
      document.getElementById('banner-link').style.display,
      document.getElementById('late-download').style.display,
    ]), ['', 'none']);
    await client.context.close();
  });
});

describe('new-window links and window.open', () => {
  async function bubbled(page) {
    return page.evaluate(() => sessionStorage.getItem('bubbled'));
  }

  test('a click on an icon inside a _blank link navigates in place, unseen by the page', async () => {
    const client = await openClient({ manifest: { status: 404 } });
    const popups = [];
    client.context.on('page', (p) => popups.push(p));
    await load(client);
    await Promise.all([
      client.page.waitForURL(`${ORIGIN}/post/2?ref=share`),
      client.page.click('#share-icon'),
    ]);
    assert.equal(client.page.url(), `${ORIGIN}/post/2?ref=share`);
    assert.equal(popups.length, 0);
    assert.equal(await bubbled(client.page), null, "the page's bubbling listener never saw the click");
    await client.context.close();
  });

  test('a _blank link without address and an already prevented click are left to the page', async () => {
    const client = await openClient({ manifest: { status: 404 } });
    const popups = [];
    client.context.on('page', (p) => popups.push(p));
    await load(client);
    await client.page.click('#nohref-icon');
    await client.page.click('#prevented');
    assert.equal(await bubbled(client.page), 'nohref,prevented');
    await client.page.evaluate(() => 0);
    assert.equal(client.page.url(), PAGE);
    assert.equal(popups.length, 0);
    assert.ok(!client.site.requests.some((url) => url.endsWith('/prevented')));
    await client.context.close();
  });

  test('window.open returns null: nothing without an address, in-place navigation with one', async () => {
    const client = await openClient({ manifest: { status: 404 } });
    const popups = [];
    client.context.on('page', (p) => popups.push(p));
    await load(client);
    // An address the location rejects is swallowed too.
    assert.deepEqual(await client.page.evaluate(() => [window.open(), window.open(''), window.open(null),
      window.open('https://[not-a-host')]), [null, null, null, null]);
    await client.page.evaluate(() => 0);
    assert.equal(client.page.url(), PAGE);

    const [, opened] = await Promise.all([
      client.page.waitForURL(`${ORIGIN}/blog/share?to=x`),
      client.page.evaluate(() => window.open('share?to=x', 'share', 'width=600,height=400')),
    ]);
    assert.equal(opened, null);
    assert.equal(popups.length, 0);
    await client.context.close();
  });

  test('the script adds no global and replaces window.open only once the document is parsed', async () => {
    const client = await openClient({ manifest: { status: 404 } });
    await load(client);
    const seen = await client.page.evaluate(() => {
      const probe = window.__probe;
      const before = new Set(probe.globalsAtStart);
      return {
        added: Object.getOwnPropertyNames(window).filter((name) => !before.has(name)),
        nativeDuringParse: probe.openAfterScript === probe.openAtStart,
        replacedAfter: window.open !== probe.openAtStart,
      };
    });
    // __page belongs to the fixture page's own script.
    assert.deepEqual(seen, { added: ['__QL_APP_VERSION__', '__page'], nativeDuringParse: true, replacedAfter: true });
    await client.context.close();
  });
});

describe('update toast', () => {
  const STYLE = [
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
    '#ql-update-toast button.ghost{background:transparent;color:#94A3B8;font-weight:600;}',
  ].join('');

  test('a newer mac version shows the toast, which slides in and leads to the download page', async () => {
    const client = await openClient();
    await client.page.goto(PAGE);
    await settle(client.page);
    const request = client.site.manifestRequests[0];
    assert.equal(client.site.manifestRequests.length, 1);
    assert.equal(request.method(), 'GET');
    assert.equal(await client.page.evaluate(() => window.__probe.fetchOptions?.cache), 'no-store',
      'the HTTP cache is bypassed both ways');

    const built = await client.page.evaluate(() => {
      const el = document.getElementById('ql-update-toast');
      return {
        inBody: el.parentNode === document.body,
        shown: el.classList.contains('show'),
        markup: el.innerHTML,
        style: [...document.head.querySelectorAll('style')].map((s) => s.textContent),
      };
    });
    assert.deepEqual(built, {
      inBody: true,
      shown: false,
      markup: '<div><p class="t-title">发现新版本 v1.0.2</p><p class="t-desc">当前 v1.0.1 · 点击立即更新</p></div>'
        + '<button type="button" data-act="go">去更新</button>'
        + '<button type="button" class="ghost" data-act="ignore">忽略</button>',
      style: [STYLE],
    });
    await client.page.clock.runFor(FRAME);
    assert.equal((await toast(client.page)).shown, true);

    await client.page.click('#ql-update-toast .t-title');
    assert.equal(client.page.url(), PAGE, 'only the buttons react');
    await Promise.all([
      client.page.waitForURL(`${ORIGIN}/download/`),
      client.page.click('#ql-update-toast [data-act="go"]'),
    ]);
    await client.context.close();
  });

  test('"忽略" slides the toast out, removes it 300 ms later and holds back only that version', async () => {
    const client = await openClient();
    const page = client.page;
    await load(client);
    await page.click('#ql-update-toast [data-act="ignore"]');
    assert.deepEqual(await toast(page), { shown: false, title: '发现新版本 v1.0.2',
      desc: '当前 v1.0.1 · 点击立即更新', elements: 5 });
    await page.clock.runFor(299);
    assert.notEqual(await toast(page), null);
    await page.clock.runFor(1);
    assert.equal(await toast(page), null);
    assert.equal(await page.evaluate(() => document.head.querySelectorAll('style').length), 1, 'the style stays');
    assert.equal(await page.evaluate(() => localStorage.getItem('ql:update-ignored')), '1.0.2');

    await page.clock.pauseAt(T0 + SIX_HOURS);
    await load(client);
    assert.equal(client.site.manifestRequests.length, 2);
    assert.equal(await toast(page), null, 'the ignored version is not offered again');

    client.site.manifest = { mac: { version: '1.0.3' } };
    await page.clock.pauseAt(T0 + 2 * SIX_HOURS);
    await load(client);
    assert.equal((await toast(page))?.title, '发现新版本 v1.0.3');
    await client.context.close();
  });

  test('the toast still goes away when the ignored version cannot be stored', async () => {
    const client = await openClient();
    await load(client);
    await client.page.evaluate(() => {
      Storage.prototype.setItem = () => { throw new DOMException('full', 'QuotaExceededError'); };
    });
    await client.page.click('#ql-update-toast [data-act="ignore"]');
    await client.page.clock.runFor(300);
    assert.equal(await toast(client.page), null);
    await client.context.close();
  });

  // Each case has a browser context of its own, so the cases run side by side.
  test('versions are compared piece by piece as numbers, against the published client version', CONCURRENT, async (t) => {
    const cases = [
      { remote: '1.0.2', shown: true },
      { remote: '1.0.2-beta', shown: true },
      { remote: '1.1', shown: true },
      { remote: 1.1, shown: true, title: '发现新版本 v1.1' },
      { remote: '2', shown: true },
      { remote: '1.0.1', shown: false },
      { remote: '1.0.1.1', shown: false },
      { remote: '1.0', shown: false },
      { remote: '0.9.9', shown: false },
      { remote: 'v1.0.2', shown: false },
      { remote: 'beta.0.2', shown: false },
      { remote: '1.x.2', shown: false },
      // Without the version line the script counts itself as 0.0.0.
      { remote: '0.0.1', local: null, shown: true, desc: '当前 v0.0.0 · 点击立即更新' },
    ];
    await Promise.all(cases.map((c) =>
      t.test(`${JSON.stringify(c.remote)} against ${c.local === null ? 'no version' : '1.0.1'}`, async () => {
        const client = await openClient({ manifest: { mac: { version: c.remote } },
          versionScript: c.local === null ? null : VERSION_SCRIPT });
        await load(client);
        const seen = await toast(client.page);
        assert.equal(seen !== null, c.shown);
        if (c.title) assert.equal(seen.title, c.title);
        if (c.desc) assert.equal(seen.desc, c.desc);
        await client.context.close();
      })));
  });

  test('a version holding markup is shown as literal text', async () => {
    const client = await openClient({ manifest: { mac: { version: '1.0.2<img src=x onerror="window.__ran=1">' } } });
    await load(client);
    assert.deepEqual(await toast(client.page), { shown: true, title: '发现新版本 v1.0.2<img src=x onerror="window.__ran=1">',
      desc: '当前 v1.0.1 · 点击立即更新', elements: 5 });
    assert.equal(await client.page.evaluate(() => window.__ran), undefined);
    await client.context.close();
  });

  test('a failed or unusable manifest shows nothing and still counts as the check', CONCURRENT, async (t) => {
    const cases = {
      'no mac member': { windows: { version: '9.9.9' } },
      'mac entry without version': { mac: { url: '/download/' } },
      'mac entry that is text': { mac: '9.9.9' },
      'null document': null,
      'array document': [1, 2],
      'status 404': { status: 404, body: JSON.stringify(DEFAULT_MANIFEST) },
      'status 500': { status: 500, body: JSON.stringify(DEFAULT_MANIFEST) },
      'status 304 outside 2xx': { status: 304, body: '' },
      'invalid JSON': { status: 200, body: '{"mac": {"version": "9.9.9"' },
      'network error': 'network-error',
    };
    await Promise.all(Object.entries(cases).map(([name, manifest]) =>
      t.test(name, async () => {
        const client = await openClient({ manifest });
        await load(client);
        assert.equal(client.site.manifestRequests.length, 1);
        assert.equal(await toast(client.page), null);
        assert.equal(await lastCheck(client.page), String(T0));
        await client.context.close();
      })));
  });

  test('at most one request per six hours, measured from the stored time', async () => {
    const client = await openClient();
    const page = client.page;
    const requests = () => client.site.manifestRequests.length;
    // No frame is run here, so the clock stays exactly where it is put.
    const loadAt = async (time) => {
      if (time !== T0) await page.clock.pauseAt(time);
      await page.goto(PAGE);
      await settle(page);
    };

    await loadAt(T0);
    assert.equal(requests(), 1);
    assert.equal(await lastCheck(page), String(T0));
    await loadAt(T0 + SIX_HOURS - 1);
    assert.equal(requests(), 1);
    await loadAt(T0 + SIX_HOURS);
    assert.equal(requests(), 2);
    const t1 = T0 + SIX_HOURS;
    assert.equal(await lastCheck(page), String(t1));

    // A stored time in the future holds back checks until six hours after it.
    const future = t1 + 3 * SIX_HOURS;
    await page.evaluate((v) => localStorage.setItem('ql:update-last-check', v), String(future));
    await loadAt(t1 + 1000);
    await loadAt(future + SIX_HOURS - 1);
    assert.equal(requests(), 2);
    await loadAt(future + SIX_HOURS);
    assert.equal(requests(), 3);

    // A value that is not a number lets the check run and is replaced.
    await page.evaluate(() => localStorage.setItem('ql:update-last-check', 'soon'));
    await loadAt(future + SIX_HOURS + 1000);
    assert.equal(requests(), 4);
    assert.equal(await lastCheck(page), String(future + SIX_HOURS + 1000));
    await client.context.close();
  });

  test('with local storage throwing, every load checks and no toast is shown', async () => {
    const client = await openClient({ before: `(() => {
      const denied = () => { throw new DOMException('denied', 'SecurityError'); };
      Storage.prototype.getItem = denied;
      Storage.prototype.setItem = denied;
    })();` });
    await load(client);
    await load(client);
    assert.equal(client.site.manifestRequests.length, 2);
    assert.equal(await toast(client.page), null);
    assert.equal(await client.page.evaluate(() => document.getElementById('rss').style.display), 'none');
    await client.context.close();
  });

  test('a page outside http and https makes no request', async () => {
    const client = await openClient();
    const file = pathToFileURL(resolve(ROOT, 'tests/web/fixtures/site-page.html')).href;
    await client.context.route(file, (route) => route.continue());
    await load(client, file);
    assert.equal(await client.page.evaluate(() => document.getElementById('rss').style.display), 'none',
      'the script did run');
    assert.equal(await client.page.evaluate(() => window.__probe.fetches), 0);
    assert.equal(client.site.manifestRequests.length, 0);
    await client.context.close();
  });

  test('the user agent picks the manifest entry', CONCURRENT, async (t) => {
    const cases = [
      ['mac', UA.mac, '发现新版本 v1.0.2'],
      ['windows', UA.windows, '发现新版本 v1.0.3'],
      ['iPhone', UA.iphone, null],
      ['iPad', UA.ipad, null],
      ['Linux WebKit', UA.linuxWebKit, null],
    ];
    await Promise.all(cases.map(([name, userAgent, title]) =>
      t.test(name, async () => {
        const client = await openClient({ userAgent });
        await load(client);
        assert.equal((await toast(client.page))?.title ?? null, title);
        await client.context.close();
      })));
  });
});
