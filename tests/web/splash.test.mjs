// The splash and fallback pages as the build generates them, in each engine
// of browser.mjs (Chromium and WebKitGTK) with a paused fake clock. The page
// is served from an origin of its own, so that its probe of the site is
// cross-origin as it is in the client.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { after, describe, test } from 'node:test';
import { BOUND_MS, ROOT, closeBrowser, openTab } from './browser.mjs';

const BUILD_DIR = process.env.QUILLON_BUILD_DIR ?? resolve(ROOT, 'build');
const SITE = 'https://quillon.test/';
const PAGE_ORIGIN = 'https://app.localhost';
const T0 = Date.parse('2030-01-01T00:00:00Z');
const LOADING = '正在加载页面资源…';
const SLOW = '网络较慢，仍在尝试…';
const DONE = '加载完成';

function generated(name) {
  return readFileSync(resolve(BUILD_DIR, 'generated/pages', name), 'utf8');
}

after(closeBrowser);

// Runs before the page's own script: watches fetch without changing it, so
// the test knows when a probe has settled (and so when the page has armed its
// next timer), and keeps every text the status line shows.
function spyOnPage() {
  window.__probes = [];
  window.__statusLog = [];
  const realFetch = window.fetch;
  window.fetch = function (input, init) {
    const request = new Request(input, init);
    const entry = { at: Date.now(), url: request.url, cache: request.cache, mode: request.mode, settled: false };
    window.__probes.push(entry);
    const answer = realFetch.apply(this, arguments);
    answer.then(() => { entry.settled = true; }, () => { entry.settled = true; });
    return answer;
  };
  new MutationObserver(() => {
    const status = document.getElementById('status');
    const text = status ? status.textContent : null;
    // The parser may hand over the status element before its text, when it
    // is slow; that moment shows nothing and is not a status of its own.
    if (text && window.__statusLog.at(-1) !== text) window.__statusLog.push(text);
  }).observe(document, { subtree: true, childList: true, characterData: true });
}

async function until(what, check, timeoutMs = BOUND_MS) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 10));
  }
}

// One splash page whose probes are answered by `answer(n)` (n counts from 1):
// 'fail' (no network), 'hold' (kept open until release()), or an HTTP status.
async function openSplash(answer, options = {}) {
  const stray = [];
  const held = [];
  const html = generated('splash.html');
  const answerWith = (reply) => (reply === 'fail' ? 'fail' : { status: reply, type: 'text/plain', body: `site says ${reply}` });
  let probes = 0;
  let navigations = 0;
  const page = await openTab({
    ...options,
    time: T0 + 1000,
    scripts: [`(${spyOnPage})();`],
    site: (request) => {
      if (request.url === `${PAGE_ORIGIN}/splash.html`) return { body: html };
      if (request.url !== SITE) {
        stray.push(request.url);
        return 'fail';
      }
      if (request.navigation) {
        navigations++;
        return { body: '<!doctype html><title>site</title>' };
      }
      const reply = answer(++probes);
      if (reply === 'hold') return new Promise((done) => held.push((late) => done(answerWith(late))));
      return answerWith(reply);
    },
  });
  await page.goto(`${PAGE_ORIGIN}/splash.html`);

  const splash = {
    page,
    stray,
    navigations: () => navigations,
    probes: () => page.evaluate(() => window.__probes),
    statusLog: () => page.evaluate(() => window.__statusLog),
    state: () => page.evaluate(() => ({
      status: document.getElementById('status').textContent,
      ready: document.body.classList.contains('ready'),
      spinner: getComputedStyle(document.getElementById('spin-wrap')).display,
      error: getComputedStyle(document.getElementById('err')).display,
    })),
    // Waits (in real time) until probe n has been sent and has settled.
    settled: (n) => until(`probe ${n} to settle`, async () => {
      const list = await splash.probes();
      return list.length >= n && list[n - 1].settled;
    }),
    sent: (n) => until(`probe ${n}`, async () => (await splash.probes()).length >= n),
    release: async (reply) => {
      await until('the held probe to reach the route', () => held.length > 0);
      held.shift()(reply);
    },
    run: (ms) => page.clock.runFor(ms),
    close: () => page.close(),
    now: () => page.evaluate(() => Date.now()),
  };
  return splash;
}

// Probe times relative to the first one.
async function probeOffsets(splash) {
  const list = await splash.probes();
  return list.map((p) => p.at - list[0].at);
}

// Steps the clock from one failed probe to the next attempt until the error
// panel shows.
async function runCycleToError(splash, firstProbe) {
  for (let n = firstProbe; ; n++) {
    await splash.settled(n);
    await splash.run(2500);
    if ((await splash.state()).error === 'flex') return;
    assert.ok(n < firstProbe + 10, 'the error panel never showed');
  }
}

describe('splash page', () => {
  for (const status of [200, 404, 500]) {
    test(`leaves for the site 260 ms after a probe answered ${status}, replacing itself`, async () => {
      const splash = await openSplash(() => status);
      const { page } = splash;
      const historyAtSplash = await page.evaluate(() => history.length);
      await splash.settled(1);
      assert.deepEqual(await splash.state(), { status: DONE, ready: true, spinner: 'flex', error: 'none' });

      await splash.run(259);
      assert.deepEqual(await page.clock.pending(), [1], 'only the leave timer is left, due in 1 ms');
      assert.equal(splash.navigations(), 0, 'left before 260 ms');
      assert.equal(await page.url(), `${PAGE_ORIGIN}/splash.html`);
      await splash.run(1);
      await page.waitForURL(SITE);
      assert.equal(await page.evaluate(() => history.length), historyAtSplash, 'the splash entry was replaced');
      assert.deepEqual(splash.stray, []);
      await splash.close();
    });
  }

  test('fades the card out once the site answers', async () => {
    const splash = await openSplash(() => 200);
    await splash.settled(1);
    // The transition runs on the page's own timeline, not on the fake clock.
    const look = await until('the fade to end', () => splash.page.evaluate(() => {
      const card = getComputedStyle(document.querySelector('.card'));
      return card.opacity === '0' ? card.transform : null;
    }));
    assert.equal(look, 'matrix(1.05, 0, 0, 1.05, 0, 0)');
    await splash.close();
  });

  // The same card in either appearance of the desktop, its colours turned
  // for a dark one; the error panel's too.
  for (const [scheme, look] of [
    ['light', { body: 'rgb(255, 255, 255)', wordmark: 'rgb(15, 23, 42)', title: 'rgb(51, 65, 85)', logo: 'splash-logo' }],
    ['dark', { body: 'rgb(15, 23, 42)', wordmark: 'rgb(241, 245, 249)', title: 'rgb(226, 232, 240)', logo: 'dark' }],
  ]) {
    test(`shows its ${scheme} look in a ${scheme} appearance`, async () => {
      const splash = await openSplash(() => 'hold', { colorScheme: scheme });
      await splash.sent(1);
      const got = await splash.page.evaluate(() => {
        const style = (selector) => getComputedStyle(document.querySelector(selector));
        return {
          body: style('body').backgroundColor,
          wordmark: style('.wordmark').color,
          title: style('#err .title').color,
          logo: style('.logo').backgroundImage,
          logoBox: [style('.logo').width, style('.logo').height],
          gap: style('.card').rowGap,
        };
      });
      // The dark look's logo is a picture of its own, drawn on its background.
      const darkLogo = generated('splash.html').match(/prefers-color-scheme: dark[\s\S]*?base64,([A-Za-z0-9+/=]+)\)/)[1].slice(-40);
      assert.equal(got.body, look.body);
      assert.equal(got.wordmark, look.wordmark);
      assert.equal(got.title, look.title);
      assert.equal(got.logo.includes(darkLogo), scheme === 'dark', got.logo.slice(0, 80));
      assert.deepEqual(got.logoBox, ['90px', '90px']);
      assert.equal(got.gap, '20px');
      await splash.close();
    });
  }

  test('offline: five probes 2.5 s apart, then the error panel at 12.5 s and nothing more', async () => {
    const splash = await openSplash(() => 'fail');
    const started = await splash.now();
    await runCycleToError(splash, 1);
    assert.deepEqual(await probeOffsets(splash), [0, 2500, 5000, 7500, 10000]);
    assert.equal((await splash.now()) - started, 12500);

    const state = await splash.state();
    assert.equal(state.spinner, 'none');
    assert.equal(state.error, 'flex');
    const panel = await splash.page.evaluate(() => document.getElementById('err').innerText);
    assert.match(panel, /网络连接失败/);
    assert.match(panel, /无法访问 quillon\.test\n请检查网络后重试/);
    assert.equal(await splash.page.evaluate(() => document.getElementById('retry').innerText), '重 试');
    // The injected scripts share this window; the page keeps its state to itself.
    assert.deepEqual(await splash.page.evaluate(() =>
      ['SITE', 'started', 'attempts', 'probe', 'showError', 'reset', 'attempt'].filter((name) => name in window)), []);

    // The error state makes no attempt of its own.
    await splash.run(60000);
    assert.equal((await splash.probes()).length, 5);
    assert.deepEqual(await splash.statusLog(), [LOADING, SLOW]);
    assert.deepEqual(splash.stray, []);
    await splash.close();
  });

  test('retry while still offline runs a whole new cycle', async () => {
    const splash = await openSplash(() => 'fail');
    await runCycleToError(splash, 1);
    await splash.page.evaluate(() => { window.__statusLog = []; });

    await splash.page.click('#retry');
    const clicked = await splash.now();
    await splash.sent(6);
    const afterClick = await splash.state();
    assert.equal(afterClick.error, 'none');
    assert.equal(afterClick.spinner, 'flex');
    assert.equal(afterClick.status, LOADING);

    await runCycleToError(splash, 6);
    const offsets = (await splash.probes()).slice(5).map((p) => p.at - clicked);
    assert.deepEqual(offsets, [0, 2500, 5000, 7500, 10000]);
    assert.equal((await splash.now()) - clicked, 12500);
    assert.deepEqual(await splash.statusLog(), [LOADING, SLOW]);
    await splash.close();
  });

  test('network back before the limit: leaves 260 ms after the next probe', async () => {
    const splash = await openSplash((n) => (n < 4 ? 'fail' : 204));
    for (let n = 1; n <= 3; n++) {
      await splash.settled(n);
      await splash.run(2500);
    }
    await splash.settled(4);
    assert.deepEqual(await probeOffsets(splash), [0, 2500, 5000, 7500]);
    assert.equal((await splash.state()).status, DONE);
    await splash.run(260);
    await splash.page.waitForURL(SITE);
    await splash.close();
  });

  for (const [late, outcome] of [[200, 'leaves'], ['fail', 'shows the error panel']]) {
    test(`a slow probe pushes the schedule back; one still out at the limit is awaited and ${outcome}`, async () => {
      // The first probe takes 2 s to fail, which moves the fifth to exactly
      // 12 s: not more than the limit, so it still goes out, with one
      // attempt's worth of time. It is held for 2 s past the limit and
      // answers late, within that time.
      const splash = await openSplash((n) => (n === 1 || n === 5 ? 'hold' : 'fail'));
      await splash.sent(1);
      await splash.run(2000);
      await splash.release('fail');
      for (let n = 1; n <= 4; n++) {
        await splash.settled(n);
        await splash.run(2500);
      }
      await splash.sent(5);
      assert.deepEqual(await probeOffsets(splash), [0, 4500, 7000, 9500, 12000]);
      await splash.run(2000);
      assert.deepEqual(await splash.state(), { status: SLOW, ready: false, spinner: 'flex', error: 'none' });
      assert.deepEqual(await splash.page.clock.pending(), [500], 'the probe still has 500 ms');

      await splash.release(late);
      await splash.settled(5);
      if (late === 200) {
        assert.equal((await splash.state()).status, DONE);
        assert.deepEqual(await splash.page.clock.pending(), [260], 'only the leave timer is left');
        await splash.run(260);
        await splash.page.waitForURL(SITE);
      } else {
        await splash.run(2499);
        assert.equal((await splash.state()).error, 'none');
        await splash.run(1);
        assert.equal((await splash.state()).error, 'flex');
        assert.equal((await splash.probes()).length, 5);
      }
      await splash.close();
    });
  }

  // A probe may take what is left of the 12 s, and at least 2.5 s. The held
  // probe is either never answered, so the bound cuts it and the panel shows
  // at that moment, or answered 1 ms before the bound, and the page leaves.
  const bounds = [
    ['the first probe', 1, 12000],
    ['a probe sent at 10 s', 5, 2500],
  ];
  for (const [which, held, bound] of bounds) {
    for (const answered of [false, true]) {
      test(`${which} is bounded at ${bound} ms: ${answered ? 'an answer just before the bound leaves'
        : 'one never answered is cut there and the panel shows at once'}`, async () => {
        const splash = await openSplash((n) => (n === held ? 'hold' : 'fail'));
        for (let n = 1; n < held; n++) {
          await splash.settled(n);
          await splash.run(2500);
        }
        await splash.sent(held);
        assert.equal((await probeOffsets(splash)).at(-1), 2500 * (held - 1));
        await splash.run(bound - 1);
        assert.deepEqual(await splash.state(), { status: held === 1 ? LOADING : SLOW, ready: false, spinner: 'flex',
          error: 'none' });
        assert.equal((await splash.probes())[held - 1].settled, false, 'the probe is still out');
        assert.deepEqual(await splash.page.clock.pending(), [1]);

        if (answered) {
          await splash.release(204);
          await splash.settled(held);
          assert.equal((await splash.state()).status, DONE);
          assert.deepEqual(await splash.page.clock.pending(), [260], 'the bound went with the answer');
          await splash.run(260);
          await splash.page.waitForURL(SITE);
        } else {
          await splash.run(1);
          assert.deepEqual(await splash.state(), { status: held === 1 ? LOADING : SLOW, ready: false, spinner: 'none',
            error: 'flex' });
          assert.equal((await splash.probes())[held - 1].settled, true, 'the probe was given up');
          assert.deepEqual(await splash.page.clock.pending(), []);
          await splash.run(60000);
          assert.equal((await splash.probes()).length, held);
          assert.equal(splash.navigations(), 0);
        }
        await splash.close();
      });
    }
  }

  test('retry after a probe was cut starts a whole new 12 s', async () => {
    const splash = await openSplash(() => 'hold');
    await splash.sent(1);
    await splash.run(12000);
    assert.equal((await splash.state()).error, 'flex');
    await splash.run(5000);

    await splash.page.click('#retry');
    const clicked = await splash.now();
    await splash.sent(2);
    assert.equal((await splash.probes())[1].at, clicked);
    assert.deepEqual(await splash.state(), { status: LOADING, ready: false, spinner: 'flex', error: 'none' });
    await splash.run(11999);
    assert.equal((await splash.state()).error, 'none', 'the new probe has the whole 12 s');
    await splash.run(1);
    assert.equal((await splash.state()).error, 'flex');
    assert.equal((await splash.probes()).length, 2);
    await splash.close();
  });

  test('every probe is a no-cors request that bypasses the cache', async () => {
    const splash = await openSplash((n) => (n < 3 ? 'fail' : 200));
    for (let n = 1; n <= 2; n++) {
      await splash.settled(n);
      await splash.run(2500);
    }
    await splash.settled(3);
    const probes = await splash.probes();
    assert.equal(probes.length, 3);
    for (const p of probes) assert.deepEqual([p.url, p.mode, p.cache], [SITE, 'no-cors', 'no-store']);
    await splash.close();
  });

  for (const [height, logo, gap] of [[560, 64, '12px'], [561, 90, '20px']]) {
    test(`a viewport ${height} px high shows a ${logo} px logo and a ${gap} gap`, async () => {
      const splash = await openSplash(() => 'hold', { viewport: { width: 1000, height } });
      const box = await splash.page.evaluate(() => {
        const { width, height } = document.querySelector('.logo').getBoundingClientRect();
        return [width, height];
      });
      assert.deepEqual(box, [logo, logo]);
      assert.equal(await splash.page.evaluate(() => getComputedStyle(document.querySelector('.card')).rowGap), gap);
      await splash.close();
    });
  }
});

describe('fallback page', () => {
  test('leaves for the site at once and fetches nothing else', async () => {
    const stray = [];
    const page = await openTab({
      site: ({ url }) => {
        if (url === `${PAGE_ORIGIN}/index.html`) return { body: generated('index.html') };
        if (url === SITE) return { body: '<title>site</title>' };
        stray.push(url);
        return 'fail';
      },
    });
    await page.goto(`${PAGE_ORIGIN}/index.html`);
    await page.waitForURL(SITE);
    assert.deepEqual(stray, []);
    await page.close();
  });
});
