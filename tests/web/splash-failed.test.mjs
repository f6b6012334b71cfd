// The splash page in its failed-load mode (splash.html?failed=<address>),
// which the client opens when a load of the site fails after the splash has
// handed over: the error panel at once, no probe, and a retry that goes back
// to the failed address if, and only if, it is an address of the site.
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

after(closeBrowser);

async function until(what, check) {
  const end = Date.now() + BOUND_MS;
  while (!(await check())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 10));
  }
}

// Counts the page's fetches without changing them.
function countFetches() {
  window.__fetches = 0;
  const realFetch = window.fetch;
  window.fetch = function () { window.__fetches++; return realFetch.apply(this, arguments); };
}

// The splash page with `failed` in its query (none when null), on a paused
// clock. Requests are counted where they arrive, as probes or navigations
// of the site, or as strays; hold(url) keeps the site's answer to that
// address back until the returned function is called.
async function openFailed(failed) {
  return openAt(failed === null ? '' : `?failed=${encodeURIComponent(failed)}`);
}

async function openAt(query) {
  const html = readFileSync(resolve(BUILD_DIR, 'generated/pages/splash.html'), 'utf8');
  const stray = [];
  const navigations = [];
  const probes = [];
  const held = new Map();
  const page = await openTab({
    time: T0,
    scripts: [`(${countFetches})();`],
    site: ({ url, navigation }) => {
      if (url === `${PAGE_ORIGIN}/splash.html` || url.startsWith(`${PAGE_ORIGIN}/splash.html?`)) return { body: html };
      if (new URL(url).origin !== new URL(SITE).origin) {
        stray.push(url);
        return 'fail';
      }
      (navigation ? navigations : probes).push(url);
      const reply = { body: '<!doctype html><title>site</title>' };
      const release = held.get(url);
      return release ? release.then(() => reply) : reply;
    },
  });
  const hold = (url) => {
    let done;
    held.set(url, new Promise((r) => { done = r; }));
    return () => done();
  };
  await page.goto(`${PAGE_ORIGIN}/splash.html${query}`);
  return { page, stray, navigations, probes, hold };
}

function state(page) {
  return page.evaluate(() => ({
    status: document.getElementById('status').textContent,
    spinner: getComputedStyle(document.getElementById('spin-wrap')).display,
    error: getComputedStyle(document.getElementById('err')).display,
    fetches: window.__fetches,
  }));
}

describe('splash page, failed-load mode', () => {
  const cases = [
    ['an address of the site', 'https://quillon.test/articles/first-note.html?x=1&y=%20#top',
      'https://quillon.test/articles/first-note.html?x=1&y=%20#top'],
    ['the site root', SITE, SITE],
    ['another site', 'https://example.com/', SITE],
    ['a longer host', 'https://quillon.test.evil.example/', SITE],
    ['plain http', 'http://quillon.test/', SITE],
    ['another port', 'https://quillon.test:8443/', SITE],
    ['user information', 'https://user:pw@quillon.test/', SITE],
    ['a script address', 'javascript:alert(1)', SITE],
    ['markup', '<img src=x onerror=alert(1)>', SITE],
    ['nothing', '', SITE],
  ];
  for (const [name, failed, target] of cases) {
    test(`${name}: the panel at once, and retry loads ${target === SITE ? 'the site root' : 'that address'}`,
      async () => {
        const { page, stray, navigations, probes } = await openFailed(failed);
        assert.deepEqual(await state(page), { status: LOADING, spinner: 'none', error: 'flex', fetches: 0 });
        const panel = await page.evaluate(() => document.getElementById('err').innerText);
        assert.match(panel, /网络连接失败/);
        assert.match(panel, /无法访问 quillon\.test\n请检查网络后重试/);
        assert.equal(await page.evaluate(() => document.querySelectorAll('img').length), 0);
        // The panel waits for the user: no timer of its own.
        assert.deepEqual(await page.clock.pending(), []);
        const history = await page.evaluate(() => history.length);

        await page.click('#retry');
        await page.waitForURL(target);
        assert.equal(await page.evaluate(() => history.length), history, 'the panel entry was replaced');
        assert.deepEqual(navigations, [target.split('#')[0]]);
        assert.deepEqual(probes, []);
        assert.deepEqual(stray, []);
        await page.close();
      });
  }

  test('the retry shows the spinner while the address loads', async () => {
    const { page, hold } = await openFailed('https://quillon.test/slow');
    const release = hold('https://quillon.test/slow');
    // Read in the same task as the click: the page is on its way out.
    const after = await page.evaluate(() => {
      document.getElementById('retry').click();
      return {
        status: document.getElementById('status').textContent,
        spinner: getComputedStyle(document.getElementById('spin-wrap')).display,
        error: getComputedStyle(document.getElementById('err')).display,
      };
    });
    assert.deepEqual(after, { status: LOADING, spinner: 'flex', error: 'none' });
    release();
    await page.waitForURL('https://quillon.test/slow');
    await page.close();
  });

  test('without the query the page probes as ever', async () => {
    const { page, probes, navigations } = await openFailed(null);
    await until('the first probe', () => probes.length > 0);
    assert.equal((await state(page)).error, 'none');
    assert.deepEqual(probes, [SITE]);
    assert.deepEqual(navigations, []);
    await page.close();
  });
});

// splash.html?open=<address>: a launch that names a page. The splash probes
// the site root as ever, then goes to that page if, and only if, it is an
// address of the site.
describe('splash page, opening a named page', () => {
  const cases = [
    ['an address of the site', 'https://quillon.test/docs/start?tab=2#top', 'https://quillon.test/docs/start?tab=2#top'],
    ['another site', 'https://example.com/', SITE],
    ['a longer host', 'https://quillon.test.evil.example/', SITE],
    ['another port', 'https://quillon.test:8443/', SITE],
    ['user information', 'https://user:pw@quillon.test/', SITE],
    ['a script address', 'javascript:alert(1)', SITE],
    ['nothing', '', SITE],
  ];
  for (const [name, open, target] of cases) {
    test(`${name}: the root probed, then ${target === SITE ? 'the site root' : 'that address'}`, async () => {
      const { page, stray, navigations, probes } = await openAt(`?open=${encodeURIComponent(open)}`);
      await until('the probe answered', () => page.evaluate(() => document.body.classList.contains('ready')));
      await page.clock.runFor(260);
      await page.waitForURL(target);
      assert.deepEqual(probes, [SITE]);
      assert.deepEqual(navigations, [target.split('#')[0]]);
      assert.deepEqual(stray, []);
      await page.close();
    });
  }
});
