// Shared set-up for the page-level tests. A test file runs in the engine that
// QUILLON_WEB_ENGINE names:
//   chromium  the system Chromium, driven by Playwright;
//   webkit    WebKitGTK, the engine the client runs pages in, driven over
//             WebDriver (WebKitWebDriver and the MiniBrowser that ships with
//             the library) on a private Xvfb display.
// Both are driven through the same Tab, and everything around the engine is
// the same in both: every request goes to the test's own site handler
// (through Playwright's routes in Chromium, through a proxy in this process
// for WebKit), so nothing leaves the machine; scripts a test asks for and the
// fake clock are put at the start of every document the handler serves.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const ENGINE = process.env.QUILLON_WEB_ENGINE;
const ENGINES = ['chromium', 'webkit'];
if (!ENGINES.includes(ENGINE)) {
  throw new Error(`set QUILLON_WEB_ENGINE to one of ${ENGINES.join(', ')} (npm run test:web runs both)`);
}

// Waits are bounded; the bounds are far above what a loaded machine needs,
// so reaching one means the awaited thing never happens.
export const BOUND_MS = 30_000;

// Rejects when promise has not settled within the bound.
export function deadline(what, promise, ms = BOUND_MS) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} took longer than ${ms} ms`)), ms);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

export function readProjectFile(path) {
  return readFileSync(resolve(ROOT, path), 'utf8');
}

// The text of the page script as the client injects it.
export function pageScript() {
  return readProjectFile('scripts/client-tweaks.js');
}

const CLOCK = readProjectFile('tests/web/fake-clock.js');

// The scripts go first in the document, each in an element of its own as
// separate init scripts would be, and take their elements away again once
// they have run, so the page's own document is as it was served.
function documentStart(tab) {
  const scripts = [];
  if (tab.time !== undefined) scripts.push(`${CLOCK}(${tab.time});`);
  scripts.push(...tab.scripts);
  if (scripts.length === 0) return '';
  scripts.push("document.querySelectorAll('script[data-test-start]').forEach((s) => s.remove());");
  return scripts.map((text) => {
    if (/<\/script/i.test(text)) throw new Error('a start script may not contain "</script"');
    return `<script data-test-start>${text}\n</script>`;
  }).join('');
}

function withStart(html, start) {
  const doctype = /^\s*<!doctype[^>]*>/i.exec(html);
  return doctype ? doctype[0] + start + html.slice(doctype[0].length) : start + html;
}

// A site handler gets { url, method, navigation } and returns
// { status = 200, type = 'text/html; charset=utf-8', body = '' }, 'fail'
// (the network is down) or nothing (the same), or a promise of one.
// Browsers ask for a favicon on their own; the pages name none, so that
// request never reaches the handler.
async function answer(tab, request) {
  if (new URL(request.url).pathname === '/favicon.ico') return { status: 404, type: 'text/plain', body: '' };
  const reply = await tab.site(request);
  if (!reply || reply === 'fail') return null;
  const type = reply.type ?? 'text/html; charset=utf-8';
  let body = reply.body ?? '';
  // The scripts put in front of the page push its charset declaration out
  // of the first kilobyte, so the header has to name it.
  if (/^text\/html/i.test(type)) body = withStart(body, documentStart(tab));
  return { status: reply.status ?? 200, type: /^text\/html\s*$/i.test(type) ? `${type}; charset=utf-8` : type, body };
}

// The page side of Tab.evaluate: its value or its error, as JSON text, which
// both drivers hand back unchanged.
function pageCall(fn, arg) {
  return `(async () => {
    try {
      return JSON.stringify({ value: await (${fn})(${JSON.stringify(arg)}) });
    } catch (e) {
      return JSON.stringify({ error: String((e && e.stack) || e) });
    }
  })()`;
}

const open = new Set();

export class Tab {
  #page;
  #dir;

  constructor(options) {
    this.site = options.site ?? (() => 'fail');
    this.scripts = options.scripts ?? [];
    this.time = options.time;
    this.clock = {
      // Moves the page's clock on by ms, running what falls due. A document
      // that a timer opens starts at the new time.
      runFor: (ms) => this.#runFor(ms),
      pauseAt: (time) => {
        if (this.time === undefined || time < this.time) throw new Error('the clock only moves forward');
        return this.#runFor(time - this.time);
      },
      pending: () => this.evaluate(() => window.__qlClock.pending()),
    };
  }

  async start(options) {
    this.#page = await (ENGINE === 'webkit' ? openWebKit : openChromium)(options, (request) => answer(this, request));
    open.add(this);
    return this;
  }

  async #runFor(ms) {
    this.time += ms;
    const before = await this.#page.url();
    try {
      await this.evaluate((step) => window.__qlClock && window.__qlClock.runFor(step), ms);
    } catch (e) {
      // A timer that navigates ends the document the call ran in. The
      // driver can report the lost call before it has taken in the new
      // address, so the address is waited for; an error the page's own
      // script raised is the test's to see.
      if (e.inPage || !(await this.#leaves(before))) throw e;
    }
  }

  async #leaves(from) {
    const end = Date.now() + BOUND_MS;
    while ((await this.#page.url()) === from) {
      if (Date.now() > end) return false;
      await new Promise((r) => setTimeout(r, 20));
    }
    return true;
  }

  goto(url) {
    return this.#page.goto(url);
  }

  // Loads html from a file of its own, with the same start scripts.
  openFile(html) {
    this.#dir ??= mkdtempSync(join(tmpdir(), 'quillon-web-'));
    const path = join(this.#dir, 'page.html');
    writeFileSync(path, withStart(html, documentStart(this)));
    return this.goto(pathToFileURL(path).href);
  }

  async evaluate(fn, arg) {
    const out = JSON.parse(await deadline('a script in the page', this.#page.evaluate(pageCall(fn, arg))));
    if ('error' in out) throw Object.assign(new Error(`in the page: ${out.error}`), { inPage: true });
    return out.value;
  }

  // Runs text as a classic script of the page.
  run(text) {
    return this.evaluate((script) => { (0, eval)(script); }, text);
  }

  click(selector) {
    return this.#page.click(selector);
  }

  url() {
    return this.#page.url();
  }

  async waitForURL(url) {
    const end = Date.now() + BOUND_MS;
    while ((await this.url()) !== url) {
      if (Date.now() > end) throw new Error(`the page did not reach ${url}; it is at ${await this.url()}`);
      await new Promise((r) => setTimeout(r, 20));
    }
    await this.#page.loaded();
  }

  // Top-level windows of this tab's browser, the tab's own included.
  windows() {
    return this.#page.windows();
  }

  async close() {
    open.delete(this);
    if (this.#dir) rmSync(this.#dir, { recursive: true, force: true });
    await this.#page.close();
  }
}

// options: site, scripts, time (the fake clock, paused there), userAgent,
// viewport { width, height } (1280 x 720 unless given), colorScheme.
export function openTab(options = {}) {
  return new Tab(options).start({ viewport: { width: 1280, height: 720 }, ...options });
}

export async function closeBrowser() {
  await Promise.all([...open].map((tab) => tab.close().catch(() => {})));
  await (ENGINE === 'webkit' ? closeWebKit() : closeChromium());
}

// ---------------------------------------------------------------- Chromium

function findChromium() {
  if (process.env.QUILLON_CHROMIUM) return process.env.QUILLON_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // try the next name
    }
  }
  throw new Error('no Chromium on PATH (set QUILLON_CHROMIUM)');
}

let chromiumPromise;
async function chromiumBrowser() {
  const { chromium } = await import('playwright-core');
  chromiumPromise ??= chromium.launch({
    executablePath: findChromium(),
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  return chromiumPromise;
}

async function closeChromium() {
  if (chromiumPromise) await (await chromiumPromise).close();
  chromiumPromise = undefined;
}

async function openChromium({ userAgent, viewport, colorScheme }, serve) {
  const context = await (await chromiumBrowser()).newContext({ userAgent, viewport, colorScheme });
  let closed = false;
  await context.route('**/*', async (route) => {
    const request = route.request();
    if (!/^https?:/.test(request.url())) return route.continue();
    let reply = null;
    try {
      reply = await serve({ url: request.url(), method: request.method(), navigation: request.isNavigationRequest() });
    } catch (e) {
      process.emitWarning(`site handler failed for ${request.url()}: ${e.stack || e}`);
    }
    try {
      if (!reply) return await route.abort('internetdisconnected');
      return await route.fulfill({ status: reply.status, contentType: reply.type, body: reply.body,
        headers: { 'cache-control': 'no-store' } });
    } catch (e) {
      // A reply held past the end of the test has nowhere to go.
      if (!closed) throw e;
    }
  });
  const page = await context.newPage();
  return {
    goto: (url) => page.goto(url),
    evaluate: (code) => page.evaluate(code),
    click: (selector) => page.click(selector),
    url: () => page.url(),
    loaded: () => page.waitForLoadState('load', { timeout: BOUND_MS }),
    windows: () => context.pages().length,
    close: () => { closed = true; return context.close(); },
  };
}

// ------------------------------------------------------------------ WebKit

let webkit;
const openWebKit = (...args) => (webkit ??= import('./webkit.mjs')).then((m) => m.openWebKit(...args));
const closeWebKit = () => (webkit ? webkit.then((m) => m.closeWebKit()) : undefined);
