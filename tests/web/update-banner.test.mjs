// The update-banner script in a real browser, with the version put in as a
// string literal the way the client does it.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';
import { closeBrowser, newPage, readProjectFile } from './browser.mjs';

const TEMPLATE = readProjectFile('scripts/update-banner.js');
const PAGE = 'https://quillon.test/articles/';

function bannerScript(version) {
  return TEMPLATE.replace('__VER__', () => JSON.stringify(version));
}

after(closeBrowser);

async function openPage(html = '<!doctype html><html><body><h1>Articles</h1></body></html>') {
  const { context, page } = await newPage();
  await context.route('https://quillon.test/**', (route) =>
    route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: html }));
  await page.goto(PAGE);
  return { context, page };
}

function bannerState(page) {
  return page.evaluate(() => {
    const all = document.querySelectorAll('#ql-update-banner');
    return { count: all.length, html: all.length ? all[0].outerHTML : null, bodyChildren: document.body.children.length };
  });
}

test('a second run, or a page that already has the banner, changes nothing', async () => {
  const { context, page } = await openPage();
  await page.evaluate(bannerScript('1.0.2'));
  const once = await bannerState(page);
  assert.equal(once.count, 1);
  await page.evaluate(bannerScript('9.9.9'));
  assert.deepEqual(await bannerState(page), once);

  await page.evaluate(() => {
    document.getElementById('ql-update-banner').remove();
    const own = document.createElement('p');
    own.id = 'ql-update-banner';
    document.body.appendChild(own);
  });
  const before = await bannerState(page);
  await page.evaluate(bannerScript('1.0.2'));
  assert.deepEqual(await bannerState(page), before);
  await context.close();
});

test('the close button removes the banner and the link opens the download page in place', async () => {
  const { context, page } = await openPage();
  await page.evaluate(bannerScript('1.0.2'));
  await page.click('#ql-ub-x');
  assert.equal((await bannerState(page)).count, 0);

  await page.evaluate(bannerScript('1.0.2'));
  assert.equal(await page.getAttribute('#ql-update-banner a', 'target'), null);
  await Promise.all([page.waitForURL('https://quillon.test/download/'), page.click('#ql-update-banner a')]);
  assert.equal(context.pages().length, 1);
  await context.close();
});

test('a document without a body is left alone', async () => {
  const { context, page } = await openPage();
  const result = await page.evaluate((script) => {
    document.documentElement.removeChild(document.body);
    try {
      (0, eval)(script);
    } catch (e) {
      return { threw: String(e) };
    }
    return { banner: document.getElementById('ql-update-banner') !== null, html: document.documentElement.outerHTML };
  }, bannerScript('1.0.2'));
  assert.deepEqual(result, { banner: false, html: '<html><head></head></html>' });
  await context.close();
});
