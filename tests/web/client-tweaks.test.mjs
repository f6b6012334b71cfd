// The client-tweaks page script in each engine of browser.mjs (Chromium and
// WebKitGTK), injected as the client injects it: the version line first,
// then the script, both at document start. The clock is fake and paused, so
// animation frames and timers run only when a test moves time on, and every
// request is answered by the test's site.
import assert from 'node:assert/strict';
import { after, describe, test } from 'node:test';
import { BOUND_MS, closeBrowser, openTab, pageScript, readProjectFile } from './browser.mjs';

const ORIGIN = 'https://quillon.test';
const PAGE = `${ORIGIN}/blog/article.html`;
const MANIFEST = `${ORIGIN}/download/client-manifest.json`;
const VERSION_SCRIPT = "window.__QL_APP_VERSION__='1.0.1';";
const FIXTURE = readProjectFile('tests/web/fixtures/site-page.html');
const FOOTER_IN_MAIN = readProjectFile('tests/web/fixtures/footer-in-main.html');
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
// (changeable between loads), clock paused at `time`.
async function openClient({ userAgent = UA.mac, manifest = DEFAULT_MANIFEST, versionScript = VERSION_SCRIPT,
  before, time = T0, html = FIXTURE, colorScheme } = {}) {
  const site = { manifest, manifestRequests: [], requests: [], navigations: [] };
  const tab = await openTab({
    userAgent,
    colorScheme,
    time,
    scripts: [before, PROBE, versionScript, SCRIPT, AFTER_SCRIPT].filter(Boolean),
    site: (request) => {
      if (!request.url.startsWith(`${ORIGIN}/`)) return 'fail';
      if (request.url === MANIFEST) {
        site.manifestRequests.push(request);
        const reply = manifestReply(site.manifest);
        if (reply.abort) return 'fail';
        return { status: reply.status, type: 'application/json', body: reply.body ?? '' };
      }
      site.requests.push(request.url);
      if (request.navigation) site.navigations.push(request.url);
      return { body: request.url === PAGE ? html : '<!doctype html><title>other</title><p>other page</p>' };
    },
  });
  return { tab, site };
}

// Waits until every fetch the script made, and the body it read, has
// settled and the script's handlers after them have run.
async function settle(tab) {
  await tab.evaluate(async () => {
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
  await client.tab.goto(url);
  await settle(client.tab);
  await client.tab.clock.runFor(FRAME);
}

function toast(tab) {
  return tab.evaluate(() => {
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

// The slide-in runs on the page's own timeline, not on the fake clock. A
// click is aimed at where the button is, so it waits until it stops moving.
async function toastSettled(tab) {
  const end = Date.now() + BOUND_MS;
  while (!(await tab.evaluate(() => {
    const style = getComputedStyle(document.getElementById('ql-update-toast'));
    return style.opacity === '1' && style.transform === 'none';
  }))) {
    assert.ok(Date.now() < end, 'the toast never finished sliding in');
    await new Promise((r) => setTimeout(r, 20));
  }
}

async function clickToast(tab, selector) {
  await toastSettled(tab);
  await tab.click(`#ql-update-toast ${selector}`);
}

function lastCheck(tab) {
  return tab.evaluate(() => localStorage.getItem('ql:update-last-check'));
}

after(closeBrowser);

describe('hiding footer entries', () => {
  const HIDDEN = ['rss', 'sitemap', 'client', 'old-rss', 'old-sitemap', 'old-download', 'copyright-sep'];

  function displays(tab) {
    return tab.evaluate(() => Object.fromEntries(
      [...document.querySelectorAll('[id]')].map((el) => [el.id, el.style.display])));
  }

  // Wherever the footer stands, its entries go; download links of the main
  // content (the download page's own buttons) stay.
  const LAYOUTS = {
    'footer after the main content': { html: FIXTURE, shown: ['about', 'share', 'body-sep', 'main-download'] },
    'footer inside <main>': { html: FOOTER_IN_MAIN, shown: ['about', 'body-sep', 'main-download', 'main-download-page'] },
    'footer inside [role=main]': {
      html: FOOTER_IN_MAIN.replace('<main>', '<div role="main">').replace('</main>', '</div>'),
      shown: ['about', 'body-sep', 'main-download', 'main-download-page'],
    },
  };

  test('each entry and the separator before the copyright get display none; nothing else changes', CONCURRENT, async (t) => {
    await Promise.all(Object.entries(LAYOUTS).map(([name, layout]) => t.test(name, async () => {
      const client = await openClient({ manifest: { status: 404 }, html: layout.html });
      await load(client);
      const shown = await displays(client.tab);
      for (const id of HIDDEN) assert.equal(shown[id], 'none', id);
      for (const id of layout.shown) assert.equal(shown[id], '', id);
      assert.equal(await client.tab.evaluate(() => document.querySelectorAll('footer a').length), 7,
        'nothing is removed');

      // A second run (here through the view-transition event) alters
      // nothing, not even an attribute.
      const changes = await client.tab.evaluate(() => {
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
      await client.tab.close();
    })));
  });

  test('content added later is hidden by one re-scan per frame, which looks only at what was added', async () => {
    const client = await openClient({ manifest: { status: 404 } });
    await load(client);
    const tab = client.tab;
    const scans = () => tab.evaluate(() => {
      const { scans, whole, looked } = window.__probe;
      return { scans, whole, looked };
    });
    assert.deepEqual(await scans(), { scans: 1, whole: 1, looked: 0 });

    await tab.evaluate(() => {
      const link = Object.assign(document.createElement('a'), { id: 'late', href: '/rss.xml' });
      document.querySelector('footer .links').append(link);
    });
    assert.equal(await tab.evaluate(() => document.getElementById('late').style.display), '',
      'hidden in the next frame, not synchronously');
    await tab.clock.runFor(FRAME);
    assert.equal(await tab.evaluate(() => document.getElementById('late').style.display), 'none');
    assert.deepEqual(await scans(), { scans: 2, whole: 1, looked: 1 });

    // 1,000 insertions spread over ten tasks, so the observer is notified
    // ten times before the frame comes.
    for (let batch = 0; batch < 10; batch++) {
      await tab.evaluate((batch) => {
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
    await tab.clock.runFor(FRAME);
    assert.deepEqual(await scans(), { scans: 3, whole: 1, looked: 1 + 2000 });
    const burst = await tab.evaluate(() => [...document.querySelectorAll('a.burst')].map(
      (a) => `${a.getAttribute('href').startsWith('/download') ? 'download' : 'other'}:${a.style.display}`));
    assert.equal(burst.filter((s) => s === 'download:none').length, 500);
    assert.equal(burst.filter((s) => s === 'other:').length, 500);
    await tab.clock.runFor(10 * FRAME);
    assert.equal((await scans()).scans, 3, 'no further re-scans once idle');

    // Attributes that no rule reads, styles and text cause no re-scan.
    await tab.evaluate(() => {
      const about = document.getElementById('about');
      about.setAttribute('data-x', '1');
      about.style.color = 'red';
      about.firstChild.data = '关于我们';
      document.body.dataset.theme = 'dark';
    });
    await tab.clock.runFor(5 * FRAME);
    assert.equal((await scans()).scans, 3);
    await client.tab.close();
  });

  test('an element that comes to match through a changed attribute is hidden; only it is looked at', async () => {
    const client = await openClient({ manifest: { status: 404 } });
    await load(client);
    const tab = client.tab;
    await tab.evaluate(() => {
      const link = Object.assign(document.createElement('a'), { id: 'plain', href: '/feeds' });
      document.querySelector('footer .links').append(link);
    });
    await tab.clock.runFor(FRAME);
    assert.equal(await tab.evaluate(() => document.getElementById('plain').style.display), '');
    const before = await tab.evaluate(() => window.__probe.looked);
    await tab.evaluate(() => {
      document.getElementById('about').setAttribute('href', '/download/old');
      document.getElementById('plain').className = 'footer-rss';
    });
    await tab.clock.runFor(FRAME);
    assert.deepEqual(await tab.evaluate(() => [
      document.getElementById('about').style.display,
      document.getElementById('plain').style.display,
      window.__probe.whole,
    ]), ['none', 'none', 1]);
    assert.equal(await tab.evaluate(() => window.__probe.looked) - before, 2);

    // A download link stops being spared when its container stops being
    // the main content.
    await tab.evaluate(() => {
      const area = document.createElement('div');
      area.setAttribute('role', 'main');
      area.innerHTML = '<p><a id="area-download" href="/download/">下载</a></p>';
      document.body.append(area);
    });
    await tab.clock.runFor(FRAME);
    assert.equal(await tab.evaluate(() => document.getElementById('area-download').style.display), '');
    await tab.evaluate(() => document.getElementById('area-download').closest('[role]').removeAttribute('role'));
    await tab.clock.runFor(FRAME);
    assert.equal(await tab.evaluate(() => document.getElementById('area-download').style.display), 'none');
    await client.tab.close();
  });

  test('the view-transition event re-applies at once to swapped-in content', async () => {
    const client = await openClient({ manifest: { status: 404 } });
    await load(client);
    const display = await client.tab.evaluate(() => {
      // Astro swaps in a new body and then fires the event.
      const body = document.createElement('body');
      body.innerHTML = '<footer><a id="swapped" class="footer-sitemap" href="/map">map</a></footer>';
      document.body.replaceWith(body);
      document.dispatchEvent(new Event('astro:page-load'));
      return document.getElementById('swapped').style.display;
    });
    assert.equal(display, 'none');
    await client.tab.close();
  });

  test('the native update banner keeps its download link, added later like the footer entry', async () => {
    const client = await openClient({ manifest: { status: 404 } });
    await load(client);
    await client.tab.evaluate(() => {
      const banner = document.createElement('div');
      banner.id = 'ql-update-banner';
      banner.innerHTML = '<span>Quillon 1.0.2 可用</span><a id="banner-link" href="/download/">前往更新</a>'
        + '<button id="ql-ub-x" aria-label="关闭">×</button>';
      document.body.append(banner);
      const late = Object.assign(document.createElement('a'), { id: 'late-download', href: '/download/' });
      document.querySelector('footer .links').append(late);
    });
    await client.tab.clock.runFor(FRAME);
    assert.deepEqual(await client.tab.evaluate(() => [
      document.getElementById('banner-link').style.display,
      document.getElementById('late-download').style.display,
    ]), ['', 'none']);
    await client.tab.close();
  });
});

describe('new-window links and window.open', () => {
  async function bubbled(tab) {
    return tab.evaluate(() => sessionStorage.getItem('bubbled'));
  }

  test('a click on an icon inside a _blank link navigates in place, unseen by the page', async () => {
    const client = await openClient({ manifest: { status: 404 } });
    await load(client);
    await client.tab.click('#share-icon');
    await client.tab.waitForURL(`${ORIGIN}/post/2?ref=share`);
    assert.equal(await client.tab.windows(), 1);
    assert.equal(await bubbled(client.tab), null, "the page's bubbling listener never saw the click");
    await client.tab.close();
  });

  test('a _blank link without address and an already prevented click are left to the page', async () => {
    const client = await openClient({ manifest: { status: 404 } });
    await load(client);
    await client.tab.click('#nohref-icon');
    await client.tab.click('#prevented');
    assert.equal(await bubbled(client.tab), 'nohref,prevented');
    await client.tab.evaluate(() => 0);
    assert.equal(await client.tab.url(), PAGE);
    assert.equal(await client.tab.windows(), 1);
    assert.ok(!client.site.requests.some((url) => url.endsWith('/prevented')));
    await client.tab.close();
  });

  test('window.open returns null: nothing without an address, in-place navigation with one', async () => {
    const client = await openClient({ manifest: { status: 404 } });
    await load(client);
    // An address the location rejects is swallowed too.
    assert.deepEqual(await client.tab.evaluate(() => {
      window.__sameDocument = true;
      return [window.open(), window.open(''), window.open(null), window.open('https://[not-a-host')];
    }), [null, null, null, null]);
    // None of them loaded the page again (an empty address is the page's
    // own): a navigation would have reached the site before a few requests
    // made after it have come back, and ended this document.
    assert.equal(await client.tab.evaluate(async () => {
      for (let i = 0; i < 5; i++) await (await fetch(`/after-open?${i}`)).text();
      return window.__sameDocument;
    }), true);
    assert.deepEqual(client.site.navigations, [PAGE]);
    assert.equal(await client.tab.url(), PAGE);

    const opened = await client.tab.evaluate(() => window.open('share?to=x', 'share', 'width=600,height=400'));
    await client.tab.waitForURL(`${ORIGIN}/blog/share?to=x`);
    assert.equal(opened, null);
    assert.equal(await client.tab.windows(), 1);
    await client.tab.close();
  });

  test('the script adds no global and replaces window.open only once the document is parsed', async () => {
    const client = await openClient({ manifest: { status: 404 } });
    await load(client);
    const seen = await client.tab.evaluate(() => {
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
    await client.tab.close();
  });
});

describe('update toast', () => {
  test('a newer mac version shows the toast, which slides in and leads to the download page', async () => {
    const client = await openClient();
    await client.tab.goto(PAGE);
    await settle(client.tab);
    const request = client.site.manifestRequests[0];
    assert.equal(client.site.manifestRequests.length, 1);
    assert.equal(request.method, 'GET');
    assert.equal(await client.tab.evaluate(() => window.__probe.fetchOptions?.cache), 'no-store',
      'the HTTP cache is bypassed both ways');

    const built = await client.tab.evaluate(() => {
      const el = document.getElementById('ql-update-toast');
      return {
        inBody: el.parentNode === document.body,
        shown: el.classList.contains('show'),
        markup: el.innerHTML,
        styles: document.head.querySelectorAll('style').length,
      };
    });
    assert.deepEqual(built, {
      inBody: true,
      shown: false,
      markup: '<div><p class="t-title">发现新版本 v1.0.2</p><p class="t-desc">当前 v1.0.1 · 点击立即更新</p></div>'
        + '<button type="button" data-act="go">去更新</button>'
        + '<button type="button" class="ghost" data-act="ignore">忽略</button>',
      styles: 1,
    });
    await client.tab.clock.runFor(FRAME);
    assert.equal((await toast(client.tab)).shown, true);

    await clickToast(client.tab, '.t-title');
    assert.equal(await client.tab.url(), PAGE, 'only the buttons react');
    await clickToast(client.tab, '[data-act="go"]');
    await client.tab.waitForURL(`${ORIGIN}/download/`);
    await client.tab.close();
  });

  // What the user sees of the style: where the card sits, that it starts
  // hidden and slides in, and its colours in either scheme.
  test('the toast is a card at the bottom right that slides in, in the colours of the scheme', CONCURRENT, async (t) => {
    const WHITE = 'rgb(255, 255, 255)';
    const schemes = {
      light: { card: WHITE, title: 'rgb(15, 23, 42)', desc: 'rgb(100, 116, 139)' },
      dark: { card: 'rgb(30, 41, 59)', title: 'rgb(241, 245, 249)', desc: 'rgb(148, 163, 184)' },
    };
    await Promise.all(Object.entries(schemes).map(([scheme, colours]) => t.test(scheme, async () => {
      const client = await openClient({ colorScheme: scheme });
      await client.tab.goto(PAGE);
      await settle(client.tab);
      const look = () => client.tab.evaluate(() => {
        const style = (selector) => getComputedStyle(document.querySelector(`#ql-update-toast${selector}`));
        const card = style('');
        const box = document.getElementById('ql-update-toast').getBoundingClientRect();
        return {
          position: card.position,
          fromRight: innerWidth - box.right,
          fromBottom: innerHeight - box.bottom,
          zIndex: card.zIndex,
          corner: card.borderTopLeftRadius,
          card: card.backgroundColor,
          opacity: card.opacity,
          transform: card.transform,
          transition: card.transitionDuration,
          title: style(' .t-title').color,
          titleSize: style(' .t-title').fontSize,
          desc: style(' .t-desc').color,
          go: [style(' [data-act="go"]').backgroundColor, style(' [data-act="go"]').color],
          ignore: [style(' .ghost').backgroundColor, style(' .ghost').color],
        };
      });
      const hidden = await look();
      assert.deepEqual(hidden, {
        position: 'fixed', fromRight: 20, fromBottom: 20 - 16, zIndex: '2147483000', corner: '14px',
        card: colours.card, opacity: '0', transform: 'matrix(1, 0, 0, 1, 0, 16)', transition: '0.3s',
        title: colours.title, titleSize: '13px', desc: colours.desc,
        go: ['rgb(37, 99, 235)', WHITE], ignore: ['rgba(0, 0, 0, 0)', 'rgb(148, 163, 184)'],
      });

      await client.tab.clock.runFor(FRAME);
      await toastSettled(client.tab);
      assert.equal((await look()).fromBottom, 20);
      await client.tab.close();
    })));
  });

  test('"忽略" slides the toast out, removes it 300 ms later and holds back only that version', async () => {
    const client = await openClient();
    const tab = client.tab;
    await load(client);
    await clickToast(tab, '[data-act="ignore"]');
    assert.deepEqual(await toast(tab), { shown: false, title: '发现新版本 v1.0.2',
      desc: '当前 v1.0.1 · 点击立即更新', elements: 5 });
    await tab.clock.runFor(299);
    assert.notEqual(await toast(tab), null);
    await tab.clock.runFor(1);
    assert.equal(await toast(tab), null);
    assert.equal(await tab.evaluate(() => document.head.querySelectorAll('style').length), 1, 'the style stays');
    assert.equal(await tab.evaluate(() => localStorage.getItem('ql:update-ignored')), '1.0.2');

    await tab.clock.pauseAt(T0 + SIX_HOURS);
    await load(client);
    assert.equal(client.site.manifestRequests.length, 2);
    assert.equal(await toast(tab), null, 'the ignored version is not offered again');

    client.site.manifest = { mac: { version: '1.0.3' } };
    await tab.clock.pauseAt(T0 + 2 * SIX_HOURS);
    await load(client);
    assert.equal((await toast(tab))?.title, '发现新版本 v1.0.3');
    await client.tab.close();
  });

  test('the toast still goes away when the ignored version cannot be stored', async () => {
    const client = await openClient();
    await load(client);
    await client.tab.evaluate(() => {
      Storage.prototype.setItem = () => { throw new DOMException('full', 'QuotaExceededError'); };
    });
    await clickToast(client.tab, '[data-act="ignore"]');
    await client.tab.clock.runFor(300);
    assert.equal(await toast(client.tab), null);
    await client.tab.close();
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
        const seen = await toast(client.tab);
        assert.equal(seen !== null, c.shown);
        if (c.title) assert.equal(seen.title, c.title);
        if (c.desc) assert.equal(seen.desc, c.desc);
        await client.tab.close();
      })));
  });

  test('a version holding markup is shown as literal text', async () => {
    const client = await openClient({ manifest: { mac: { version: '1.0.2<img src=x onerror="window.__ran=1">' } } });
    await load(client);
    assert.deepEqual(await toast(client.tab), { shown: true, title: '发现新版本 v1.0.2<img src=x onerror="window.__ran=1">',
      desc: '当前 v1.0.1 · 点击立即更新', elements: 5 });
    assert.equal(await client.tab.evaluate(() => window.__ran), undefined);
    await client.tab.close();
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
        assert.equal(await toast(client.tab), null);
        assert.equal(await lastCheck(client.tab), String(T0));
        await client.tab.close();
      })));
  });

  test('at most one request per six hours, measured from the stored time', async () => {
    const client = await openClient();
    const tab = client.tab;
    const requests = () => client.site.manifestRequests.length;
    // No frame is run here, so the clock stays exactly where it is put.
    const loadAt = async (time) => {
      if (time !== T0) await tab.clock.pauseAt(time);
      await tab.goto(PAGE);
      await settle(tab);
    };

    await loadAt(T0);
    assert.equal(requests(), 1);
    assert.equal(await lastCheck(tab), String(T0));
    await loadAt(T0 + SIX_HOURS - 1);
    assert.equal(requests(), 1);
    await loadAt(T0 + SIX_HOURS);
    assert.equal(requests(), 2);
    const t1 = T0 + SIX_HOURS;
    assert.equal(await lastCheck(tab), String(t1));

    // A stored time in the future holds back checks until six hours after it.
    const future = t1 + 3 * SIX_HOURS;
    await tab.evaluate((v) => localStorage.setItem('ql:update-last-check', v), String(future));
    await loadAt(t1 + 1000);
    await loadAt(future + SIX_HOURS - 1);
    assert.equal(requests(), 2);
    await loadAt(future + SIX_HOURS);
    assert.equal(requests(), 3);

    // A value that is not a number lets the check run and is replaced.
    await tab.evaluate(() => localStorage.setItem('ql:update-last-check', 'soon'));
    await loadAt(future + SIX_HOURS + 1000);
    assert.equal(requests(), 4);
    assert.equal(await lastCheck(tab), String(future + SIX_HOURS + 1000));
    await client.tab.close();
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
    assert.equal(await toast(client.tab), null);
    assert.equal(await client.tab.evaluate(() => document.getElementById('rss').style.display), 'none');
    await client.tab.close();
  });

  test('a page outside http and https makes no request', async () => {
    const client = await openClient();
    await client.tab.openFile(FIXTURE);
    await settle(client.tab);
    await client.tab.clock.runFor(FRAME);
    assert.match(await client.tab.url(), /^file:/);
    assert.equal(await client.tab.evaluate(() => document.getElementById('rss').style.display), 'none',
      'the script did run');
    assert.equal(await client.tab.evaluate(() => window.__probe.fetches), 0);
    assert.equal(client.site.manifestRequests.length, 0);
    await client.tab.close();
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
        assert.equal((await toast(client.tab))?.title ?? null, title);
        await client.tab.close();
      })));
  });
});

describe('the Badging API', () => {
  // The page API's badge as the bridge answers it: each count is recorded,
  // and the client's own limit refuses what is over it.
  const FAKE_SHELL = `window.__SHELL__ = { app: { setBadge: (count) => {
    (window.__badges = window.__badges || []).push(count);
    return count > 999999 ? Promise.reject(new Error('over the limit')) : Promise.resolve(null);
  } } };`;

  test('counts reach the client as whole numbers; clearing sends 0; bad counts are refused here', async () => {
    const client = await openClient({ manifest: { status: 404 }, before: FAKE_SHELL });
    await load(client);
    const seen = await client.tab.evaluate(async () => {
      const outcome = (promise) => promise.then((v) => ({ ok: v === undefined ? 'undefined' : v }),
        (e) => ({ error: e.name }));
      const results = [];
      for (const args of [[3], [2.7], ['5'], [], [-1], [NaN], ['x'], [Infinity], [1e7]]) {
        results.push(await outcome(navigator.setAppBadge(...args)));
      }
      results.push(await outcome(navigator.clearAppBadge()));
      return { results, sent: window.__badges };
    });
    assert.deepEqual(seen.results, [
      { ok: 'undefined' }, { ok: 'undefined' }, { ok: 'undefined' }, { ok: 'undefined' },
      { error: 'TypeError' }, { error: 'TypeError' }, { error: 'TypeError' }, { error: 'TypeError' },
      { error: 'Error' }, { ok: 'undefined' },
    ]);
    assert.deepEqual(seen.sent, [3, 2, 5, 10000000, 0]);
    await client.tab.close();
  });

  test('without the bridge the promises reject and the page goes on', async () => {
    const client = await openClient({ manifest: { status: 404 } });
    await load(client);
    const seen = await client.tab.evaluate(() => navigator.setAppBadge(1).then(() => 'resolved', (e) => e.name));
    assert.equal(seen, 'NotSupportedError');
    await client.tab.close();
  });
});
