// The update-banner script in each engine of browser.mjs (Chromium and
// WebKitGTK), with the version put in as a string literal the way the client
// does it.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';
import { closeBrowser, openTab, readProjectFile } from './browser.mjs';

const TEMPLATE = readProjectFile('scripts/update-banner.js');
const SITE = 'https://quillon.test/';
const PAGE = `${SITE}articles/`;

function bannerScript(version) {
  return TEMPLATE.replace('__VER__', () => JSON.stringify(version));
}

after(closeBrowser);

async function openPage(html = '<!doctype html><html><body><h1>Articles</h1></body></html>') {
  const tab = await openTab({ site: ({ url }) => (url.startsWith(SITE) ? { body: html } : 'fail') });
  await tab.goto(PAGE);
  return tab;
}

function bannerState(tab) {
  return tab.evaluate(() => {
    const all = document.querySelectorAll('#ql-update-banner');
    return { count: all.length, html: all.length ? all[0].outerHTML : null, bodyChildren: document.body.children.length };
  });
}

test('a second run, or a page that already has the banner, changes nothing', async () => {
  const tab = await openPage();
  await tab.run(bannerScript('1.0.2'));
  const once = await bannerState(tab);
  assert.equal(once.count, 1);
  await tab.run(bannerScript('9.9.9'));
  assert.deepEqual(await bannerState(tab), once);

  await tab.evaluate(() => {
    document.getElementById('ql-update-banner').remove();
    const own = document.createElement('p');
    own.id = 'ql-update-banner';
    document.body.appendChild(own);
  });
  const before = await bannerState(tab);
  await tab.run(bannerScript('1.0.2'));
  assert.deepEqual(await bannerState(tab), before);
  await tab.close();
});

test('the close button removes the banner and the link opens the download page in place', async () => {
  const tab = await openPage();
  await tab.run(bannerScript('1.0.2'));
  await tab.click('#ql-ub-x');
  assert.equal((await bannerState(tab)).count, 0);

  await tab.run(bannerScript('1.0.2'));
  assert.equal(await tab.evaluate(() => document.querySelector('#ql-update-banner a').getAttribute('target')), null);
  await tab.click('#ql-update-banner a');
  await tab.waitForURL(`${SITE}download/`);
  assert.equal(await tab.windows(), 1);
  await tab.close();
});

test('a document without a body is left alone', async () => {
  const tab = await openPage();
  const result = await tab.evaluate((script) => {
    document.documentElement.removeChild(document.body);
    try {
      (0, eval)(script);
    } catch (e) {
      return { threw: String(e) };
    }
    return { banner: document.getElementById('ql-update-banner') !== null, html: document.documentElement.outerHTML };
  }, bannerScript('1.0.2'));
  assert.deepEqual(result, { banner: false, html: '<html><head></head></html>' });
  await tab.close();
});

test('a version holding markup shows as the literal text of the version line, and nothing of it runs', async () => {
  const tab = await openPage();
  const version = '2.0.0<b id="made">new</b><img src="x" onerror="window.__ran = true">&amp;';
  await tab.run(bannerScript(version));
  const seen = await tab.evaluate(() => {
    const line = document.querySelector('#ql-update-banner > span:nth-child(2)');
    return { text: line.textContent, elements: line.children.length, made: document.getElementById('made') !== null,
      images: document.images.length, ran: window.__ran === true };
  });
  assert.deepEqual(seen, { text: `Quillon ${version} 可用`, elements: 0, made: false, images: 0, ran: false });
  await tab.close();
});
