// The splash page in its failed-load mode (splash.html?failed=<address>),
// which the client opens when a load of the site fails after the splash has
// handed over: the error panel at once, no probe, and a retry that goes back
// to the failed address if, and only if, it is an address of the site.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { after, describe, test } from 'node:test';
import { ROOT, closeBrowser, newPage } from './browser.mjs';

const BUILD_DIR = process.env.QUILLON_BUILD_DIR ?? resolve(ROOT, 'build');
const SITE = 'https://quillon.test/';
const PAGE_ORIGIN = 'https://app.localhost';

after(closeBrowser);

async function openFailed(failed) {
  const { context, page } = await newPage();
  const html = readFileSync(resolve(BUILD_DIR, 'generated/pages/splash.html'), 'utf8');
  const stray = [];
  const navigations = [];
  const probes = [];
  await context.route('**/*', (route) => {
    if (!route.request().url().endsWith('/favicon.ico')) stray.push(route.request().url());
    return route.abort('internetdisconnected');
  });
  await context.route((url) => url.pathname === '/splash.html' && url.origin === PAGE_ORIGIN, (route) =>
    route.fulfill({ body: html, contentType: 'text/html; charset=utf-8' }));
  await context.route((url) => url.hostname === 'quillon.test', (route) => {
    (route.request().isNavigationRequest() ? navigations : probes).push(route.request().url());
    return route.fulfill({ body: '<!doctype html><title>site</title>', contentType: 'text/html' });
  });
  await page.addInitScript(() => {
    window.__fetches = 0;
    const realFetch = window.fetch;
    window.fetch = function () { window.__fetches++; return realFetch.apply(this, arguments); };
  });
  const query = failed === null ? '' : `?failed=${encodeURIComponent(failed)}`;
  await page.goto(`${PAGE_ORIGIN}/splash.html${query}`);
  return { context, page, stray, navigations, probes };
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
        const { context, page, stray, navigations, probes } = await openFailed(failed);
        assert.deepEqual(await state(page), { status: '正在加载页面资源…', spinner: 'none', error: 'flex', fetches: 0 });
        const panel = await page.locator('#err').innerText();
        assert.match(panel, /网络连接失败/);
        assert.match(panel, /无法访问 quillon\.test\n请检查网络后重试/);
        assert.equal(await page.locator('img').count(), 0);
        const history = await page.evaluate(() => history.length);

        await page.click('#retry');
        await page.waitForURL(target, { timeout: 5000 });
        assert.equal(await page.evaluate(() => history.length), history, 'the panel entry was replaced');
        assert.deepEqual(navigations, [target.split('#')[0]]);
        assert.deepEqual(probes, []);
        assert.deepEqual(stray, []);
        await context.close();
      });
  }

  test('the retry shows the spinner while the address loads', async () => {
    const { context, page } = await openFailed('https://quillon.test/slow');
    // Hold the navigation, to look at the page meanwhile.
    let held;
    const reached = new Promise((resolve) => { held = resolve; });
    await context.route('https://quillon.test/slow', (route) => { held(route); });
    // Read in the same task as the click: the page is on its way out.
    const after = await page.evaluate(() => {
      document.getElementById('retry').click();
      return {
        status: document.getElementById('status').textContent,
        spinner: getComputedStyle(document.getElementById('spin-wrap')).display,
        error: getComputedStyle(document.getElementById('err')).display,
      };
    });
    assert.deepEqual(after, { status: '正在加载页面资源…', spinner: 'flex', error: 'none' });
    await (await reached).fulfill({ body: '<title>site</title>', contentType: 'text/html' });
    await page.waitForURL('https://quillon.test/slow', { timeout: 5000 });
    await context.close();
  });

  test('without the query the page probes as ever', async () => {
    const { context, page, probes } = await openFailed(null);
    assert.equal((await state(page)).error, 'none');
    // Counted here, not in the page: once answered, the page moves on to the site.
    const deadline = Date.now() + 10000;
    while (probes.length === 0) {
      assert.ok(Date.now() < deadline, 'no probe');
      await new Promise((r) => setTimeout(r, 10));
    }
    assert.deepEqual(probes, [SITE]);
    await context.close();
  });
});
