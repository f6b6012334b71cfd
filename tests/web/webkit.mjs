// WebKitGTK for the page-level tests: the MiniBrowser that ships with the
// WebKitGTK library, driven by Debian's WebKitWebDriver, on an Xvfb display
// of this process's own.
//
// The driver speaks plain WebDriver, which can neither route requests nor add
// scripts to documents, so each tab gets a proxy in this process that answers
// every request from the test's site handler (see browser.mjs), the https
// ones through a tunnel with a throwaway certificate that the session accepts.
// Pages keep their real addresses, as in the client. The proxy is given to
// the browser the way GLib takes it from a desktop: in the environment.
//
// A driver holds one session, and a session one browser whose storage lives
// in its home folder, so every tab has a driver, a proxy and a home of its
// own and shares no state with another tab.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import tls from 'node:tls';
import { By, Capabilities, WebDriver } from 'selenium-webdriver';
import { Executor, HttpClient } from 'selenium-webdriver/http/index.js';
import { BOUND_MS, deadline } from './browser.mjs';

// Browsers starting at once in one test process. Starting one is most of
// what a browser costs; a few at a time keep a two-core machine from being
// swamped when many cases start together. Only the start is limited, so a
// test that fails before closing its tab holds up no other.
const MAX_STARTING = 3;

function findMiniBrowser() {
  if (process.env.QUILLON_MINIBROWSER) return process.env.QUILLON_MINIBROWSER;
  for (const lib of ['/usr/lib', '/usr/lib64', '/usr/libexec']) {
    const dirs = existsSync(lib) ? ['', ...readdirSync(lib)] : [];
    for (const dir of dirs) {
      const path = join(lib, dir, 'webkit2gtk-4.1', 'MiniBrowser');
      if (existsSync(path)) return path;
    }
  }
  throw new Error('no WebKitGTK 4.1 MiniBrowser found (set QUILLON_MINIBROWSER)');
}

// The display and the drivers end with this process however it ends, even
// killed outright by a test runner's timeout; the browsers go with the
// display.
function spawnTied(command, args, options) {
  return spawn('setpriv', ['--pdeathsig', 'KILL', '--', command, ...args], options);
}

// ---------------------------------------------------------------- display

let xvfb;
let displayPromise;

// Xvfb writes its display number to the descriptor once it accepts
// connections: that line is the signal, however long a loaded machine takes.
function display() {
  displayPromise ??= new Promise((resolve, reject) => {
    xvfb = spawnTied('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1200x24', '-nolisten', 'tcp'],
      { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
    let number = '';
    let errors = '';
    xvfb.stderr.on('data', (chunk) => { errors += chunk; });
    xvfb.stdio[3].on('data', (chunk) => {
      number += chunk;
      if (number.includes('\n')) resolve(`:${number.trim()}`);
    });
    xvfb.on('error', reject);
    xvfb.on('exit', (code) => reject(new Error(`Xvfb ended (${code}) before it was ready: ${errors.trim()}`)));
  });
  // Xvfb compiles its keymap at start, which a crowded machine can slow a lot.
  return deadline('starting Xvfb', displayPromise, 2 * BOUND_MS);
}

const drivers = new Set();
process.on('exit', () => {
  for (const driver of drivers) driver.kill('SIGKILL');
  xvfb?.kill('SIGKILL');
  if (root) removeHome(root);
});
// Without these, a signal would end the process without the clean-up above.
for (const [signal, number] of [['SIGTERM', 15], ['SIGINT', 2], ['SIGHUP', 1]]) {
  process.once(signal, () => process.exit(128 + number));
}

// ---------------------------------------------------------------- proxy

let identity;
function tlsIdentity() {
  if (!identity) {
    const dir = mkdtempSync(join(tmpdir(), 'quillon-web-tls-'));
    try {
      execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
        '-keyout', join(dir, 'key.pem'), '-out', join(dir, 'cert.pem'), '-days', '2', '-subj', '/CN=quillon.test'],
      { stdio: 'ignore' });
      identity = { key: readFileSync(join(dir, 'key.pem')), cert: readFileSync(join(dir, 'cert.pem')) };
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  }
  return identity;
}

function listen(server, host = '127.0.0.1') {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, host, () => resolve(server.address().port));
  });
}

async function startProxy(serve) {
  const sockets = new Set();
  const track = (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
    socket.on('error', () => {});
  };
  const handle = async (req, res, url) => {
    let reply = null;
    try {
      reply = await serve({ url, method: req.method, navigation: req.headers['sec-fetch-mode'] === 'navigate' });
    } catch (e) {
      process.emitWarning(`site handler failed for ${url}: ${e.stack || e}`);
    }
    // A connection that ends without an answer is a network error to the
    // page. Every answer closes its connection, so a failed request is
    // always the first on its connection and never quietly sent again.
    if (!reply) {
      req.socket.destroy();
      return;
    }
    res.writeHead(reply.status, { 'content-type': reply.type, 'cache-control': 'no-store', connection: 'close' });
    res.end(reply.body);
  };
  const { key, cert } = tlsIdentity();
  const site = http.createServer((req, res) => handle(req, res, `https://${req.headers.host}${req.url}`));
  const proxy = http.createServer((req, res) => handle(req, res, req.url));
  proxy.on('connection', track);
  proxy.on('connect', (req, socket) => {
    socket.write('HTTP/1.1 200 Connection Established\r\n\r\n');
    const inner = new tls.TLSSocket(socket, { isServer: true, key, cert });
    track(inner);
    site.emit('connection', inner);
  });
  const port = await listen(proxy);
  return {
    port,
    close: () => {
      for (const socket of sockets) socket.destroy();
      proxy.close();
    },
  };
}

// ---------------------------------------------------------------- browsers

let starting = 0;
const queue = [];
async function startSlot() {
  if (starting < MAX_STARTING) {
    starting++;
    return;
  }
  await new Promise((resolve) => queue.push(resolve));
}
function freeStartSlot() {
  const next = queue.shift();
  if (next) next(); else starting--;
}

// The driver takes its port on the command line, so the port is found free
// first and then given to it. On an address of loopback's own range picked
// at random, another program taking that same address and port in between is
// as good as impossible.
async function freeAddress() {
  const byte = () => 1 + Math.floor(Math.random() * 254);
  const host = `127.${byte()}.${byte()}.${byte()}`;
  const server = net.createServer();
  const port = await listen(server, host);
  await new Promise((resolve) => server.close(resolve));
  return { host, port };
}

// What the browser sees of this machine's environment: the display, the
// proxy, a home and storage of its own, and nothing that would make GLib read the
// proxy from a desktop's settings instead. The driver reaches the browser
// on 127.0.0.1, which stays direct.
function browserEnvironment(displayName, proxyPort, home) {
  const env = { ...process.env };
  for (const name of Object.keys(env)) {
    if (/^(XDG_|GNOME_|KDE_|DESKTOP_SESSION|WAYLAND_DISPLAY|DBUS_SESSION_BUS_ADDRESS|[a-z]+_proxy$|[A-Z]+_PROXY$)/.test(name)) {
      delete env[name];
    }
  }
  const proxy = `http://127.0.0.1:${proxyPort}`;
  return {
    ...env,
    DISPLAY: displayName,
    GDK_BACKEND: 'x11',
    NO_AT_BRIDGE: '1',
    MESA_SHADER_CACHE_DISABLE: 'true',
    GIO_USE_PROXY_RESOLVER: 'libproxy',
    http_proxy: proxy,
    https_proxy: proxy,
    no_proxy: '127.0.0.1',
    HOME: home,
    XDG_DATA_HOME: join(home, 'data'),
    // Caches are shared within the process: GStreamer would otherwise scan
    // all its plugins again for every tab.
    XDG_CACHE_HOME: join(root, 'cache'),
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_RUNTIME_DIR: home,
  };
}

async function startDriver(env) {
  const { host, port } = await freeAddress();
  const url = `http://${host}:${port}`;
  const driver = spawnTied('WebKitWebDriver', [`--host=${host}`, `--port=${port}`], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  drivers.add(driver);
  driver.once('exit', () => drivers.delete(driver));
  let errors = '';
  driver.stderr.on('data', (chunk) => { errors += chunk; });
  const ended = new Promise((_, reject) => driver.once('exit', (code) =>
    reject(new Error(`WebKitWebDriver ended (${code}): ${errors.trim()}`))));
  ended.catch(() => {});
  let waiting = true;
  const ready = (async () => {
    while (waiting) {
      try {
        const status = await fetch(`${url}/status`);
        if ((await status.json()).value?.ready) return;
      } catch {
        // not listening yet
      }
      await new Promise((r) => setTimeout(r, 20));
    }
  })();
  try {
    await deadline('starting WebKitWebDriver', Promise.race([ready, ended]));
  } finally {
    waiting = false;
  }
  return { process: driver, url, ended };
}

// The browser's helper processes may still be writing their caches for a
// moment after the session ends; what they leave goes with the process root.
function removeHome(home) {
  try {
    rmSync(home, { recursive: true, force: true });
  } catch {
    // removed with the root at the end
  }
}

let root;
function newHome() {
  root ??= mkdtempSync(join(tmpdir(), 'quillon-webkit-'));
  return mkdtempSync(join(root, 'tab-'));
}

export async function openWebKit(options, serve) {
  await startSlot();
  try {
    return await startBrowser(options, serve);
  } finally {
    freeStartSlot();
  }
}

async function startBrowser({ userAgent, viewport, colorScheme }, serve) {
  let home;
  let proxy;
  let driver;
  let session;
  const close = async () => {
    try {
      if (session) await deadline('ending the WebKit session', session.quit()).catch(() => {});
      if (driver) {
        driver.process.kill();
        await driver.ended.catch(() => {});
      }
      proxy?.close();
    } finally {
      if (home) removeHome(home);
    }
  };
  try {
    home = newHome();
    const displayName = await display();
    proxy = await startProxy(serve);
    driver = await startDriver(browserEnvironment(displayName, proxy.port, home));
    const args = ['--automation'];
    if (userAgent) args.push(`--user-agent=${userAgent}`);
    if (colorScheme === 'dark') args.push('--dark-mode');
    const capabilities = new Capabilities({
      acceptInsecureCerts: true,
      // A script timeout is a timer in the page, which the page's fake clock
      // would hold and fire: the bound on a script is kept here instead.
      timeouts: { script: null, pageLoad: BOUND_MS, implicit: 0 },
      'webkitgtk:browserOptions': { binary: findMiniBrowser(), args },
    });
    const created = WebDriver.createSession(new Executor(new HttpClient(driver.url)), capabilities);
    await deadline('opening a WebKit session', Promise.race([created.getSession(), driver.ended]));
    session = created;
    await fitViewport(session, viewport);
  } catch (e) {
    await close();
    throw e;
  }
  const until = async (what, check) => {
    const end = Date.now() + BOUND_MS;
    while (!(await check())) {
      if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
      await new Promise((r) => setTimeout(r, 20));
    }
  };
  return {
    goto: (url) => session.get(url),
    evaluate: (code) => session.executeAsyncScript(`const done = arguments[arguments.length - 1]; ${code}.then(done);`),
    click: async (selector) => (await session.findElement(By.css(selector))).click(),
    url: () => session.getCurrentUrl(),
    loaded: () => until('the page to load', async () => (await session.executeScript('return document.readyState')) === 'complete'),
    windows: async () => (await session.getAllWindowHandles()).length,
    close,
  };
}

// The window's own bar takes part of its height: size the window so that
// the page gets exactly the viewport asked for.
async function fitViewport(session, { width, height }) {
  const size = () => session.executeScript('return [outerWidth, outerHeight, innerWidth, innerHeight]');
  const [outerWidth, outerHeight, innerWidth, innerHeight] = await size();
  await session.manage().window().setRect({ x: 0, y: 0,
    width: width + outerWidth - innerWidth, height: height + outerHeight - innerHeight });
  const end = Date.now() + BOUND_MS;
  for (;;) {
    const [, , w, h] = await size();
    if (w === width && h === height) return;
    if (Date.now() > end) throw new Error(`the page got ${w} x ${h}, not ${width} x ${height}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

export async function closeWebKit() {
  if (xvfb && xvfb.exitCode === null && xvfb.signalCode === null) {
    const ended = new Promise((resolve) => xvfb.once('exit', resolve));
    xvfb.kill();
    await ended;
  }
  xvfb = undefined;
  displayPromise = undefined;
  if (root) removeHome(root);
  root = undefined;
}
