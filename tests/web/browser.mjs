// Shared set-up for the page-level tests: the system Chromium driven by
// Playwright, with every request answered by routes the test declares, so
// nothing leaves the machine.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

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

let browserPromise;
export function browser() {
  browserPromise ??= chromium.launch({
    executablePath: findChromium(),
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  return browserPromise;
}

export async function closeBrowser() {
  if (browserPromise) await (await browserPromise).close();
  browserPromise = undefined;
}

// A fresh context and page; every request that no test route answers fails,
// as it would with no network.
export async function newPage(options = {}) {
  const context = await (await browser()).newContext(options);
  await context.route('**/*', (route) => route.abort('internetdisconnected'));
  const page = await context.newPage();
  return { context, page };
}

export function readProjectFile(path) {
  return readFileSync(resolve(ROOT, path), 'utf8');
}

// The text of the page script as the client injects it.
export function pageScript() {
  return readProjectFile('scripts/client-tweaks.js');
}
