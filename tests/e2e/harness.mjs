// Starts the real application under WebKitWebDriver and drives it through selenium-webdriver.
// Each start gets fresh XDG folders (unless given), and every process it starts is ended by PID.
import { spawn, execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const ROOT = path.resolve(here, '../..');
const frontendDir = process.env.TAVREL_FRONTEND_DIR ?? path.join(ROOT, 'frontend');
const require = createRequire(path.join(frontendDir, 'package.json'));
const { Builder } = require('selenium-webdriver');

export const BUILD_DIR = path.resolve(process.env.TAVREL_BUILD_DIR ?? path.join(ROOT, 'build-test'));
export const APP = path.join(BUILD_DIR, 'tavrel-orvanta');
export const APP_ORIGIN = 'tavrel://localhost';
const SESSION_TIMEOUT_MS = 60_000;
const QUIT_TIMEOUT_MS = 10_000;

const started = new Set();

export function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Fresh XDG folders for one test: { root, env, state, cache, data, config }.
export function freshFolders() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrel-e2e-'));
  const folders = {
    root,
    data: path.join(root, 'data'),
    config: path.join(root, 'config'),
    cache: path.join(root, 'cache'),
    state: path.join(root, 'state'),
  };
  folders.env = {
    XDG_DATA_HOME: folders.data,
    XDG_CONFIG_HOME: folders.config,
    XDG_CACHE_HOME: folders.cache,
    XDG_STATE_HOME: folders.state,
  };
  folders.localData = path.join(folders.state, 'com.tavrel.orvanta');
  return folders;
}

/** The installation's database file. */
export function databaseFile(folders) {
  return path.join(folders.data, 'com.tavrel.orvanta', 'tavrel-orvanta.db');
}

/** SQL on the installation's database, beside the running window (sqlite3 waits out its locks). */
export function sql(folders, statements) {
  return execFileSync('sqlite3', ['-cmd', '.timeout 10000', databaseFile(folders), statements], { encoding: 'utf8' }).trim();
}

export function removeFolders(folders) {
  fs.rmSync(folders.root, { recursive: true, force: true });
}

function appEnv(extra) {
  const env = {
    ...process.env,
    WEBKIT_DISABLE_COMPOSITING_MODE: '1',
    // The sanitized build's leak report at exit is not what these tests look at.
    ASAN_OPTIONS: [process.env.ASAN_OPTIONS, 'detect_leaks=0'].filter(Boolean).join(':'),
    ...extra,
  };
  return env;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitForPort(port, child, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${child.exitCode}`);
    const open = await new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1');
      socket.once('connect', () => { socket.destroy(); resolve(true); });
      socket.once('error', () => resolve(false));
    });
    if (open) return;
    await sleep(50);
  }
  throw new Error('WebKitWebDriver did not listen in time');
}

export function processAlive(pid) {
  try {
    process.kill(pid, 0);
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return !/^\d+ \(.*\) Z /.test(stat);
  } catch {
    return false;
  }
}

function childrenOf(pid) {
  try {
    const tasks = fs.readdirSync(`/proc/${pid}/task`);
    return tasks.flatMap((task) => {
      try {
        return fs.readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').trim().split(/\s+/).filter(Boolean).map(Number);
      } catch {
        return [];
      }
    });
  } catch {
    return [];
  }
}

export async function waitForExit(pid, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (!processAlive(pid)) return true;
    await sleep(50);
  }
  return !processAlive(pid);
}

// Ends one process we started: SIGTERM, then SIGKILL.
export async function endProcess(pid) {
  if (!processAlive(pid)) return;
  try { process.kill(pid, 'SIGTERM'); } catch { return; }
  if (await waitForExit(pid, 3000)) return;
  try { process.kill(pid, 'SIGKILL'); } catch { /* gone */ }
  await waitForExit(pid, 3000);
}

function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`${what} timed out after ${ms} ms`)), ms); }),
  ]).finally(() => clearTimeout(timer));
}

// Starts WebKitWebDriver and, through it, `tavrel-orvanta --automation`.
// Returns { driver, appPid, folders, close() }.
export async function startApp({ folders = freshFolders(), env = {}, args = ['--automation'] } = {}) {
  const port = await freePort();
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: appEnv({ ...folders.env, ...env }),
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let driverLog = '';
  driverProcess.stderr.on('data', (chunk) => { driverLog += chunk; });
  started.add(driverProcess.pid);
  const session = { driver: null, appPid: null, folders, driverPid: driverProcess.pid };

  session.log = () => driverLog;
  const close = async () => {
    if (process.env.TAVREL_E2E_LOG) process.stderr.write(driverLog);
    if (session.driver) {
      await withTimeout(session.driver.quit(), QUIT_TIMEOUT_MS, 'Ending the WebDriver session').catch(() => {});
      session.driver = null;
    }
    if (session.appPid) {
      if (!(await waitForExit(session.appPid, 3000))) await endProcess(session.appPid);
      started.delete(session.appPid);
    }
    for (const pid of childrenOf(driverProcess.pid)) await endProcess(pid);
    await endProcess(driverProcess.pid);
    started.delete(driverProcess.pid);
  };
  session.close = close;

  try {
    await waitForPort(port, driverProcess, 10_000);
    const capabilities = {
      browserName: 'tavrel-orvanta',
      'webkitgtk:browserOptions': { binary: APP, args },
    };
    session.driver = await withTimeout(
      new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build(),
      SESSION_TIMEOUT_MS,
      'Creating the WebDriver session',
    );
    const children = childrenOf(driverProcess.pid);
    session.appPid = children.find((pid) => {
      try { return fs.readlinkSync(`/proc/${pid}/exe`) === APP; } catch { return false; }
    }) ?? children[0] ?? null;
    if (session.appPid) started.add(session.appPid);
    await session.driver.manage().setTimeouts({ script: 20_000, pageLoad: 20_000, implicit: 0 });
    return session;
  } catch (error) {
    await close();
    error.message += `\n${driverLog}`;
    throw error;
  }
}

// Runs the application directly (no WebDriver) and waits for it to end or for `timeoutMs`.
// Returns { status, signal, stderr, pid, timedOut }; a process still running is ended.
export async function runAppDirectly({ folders, env = {}, args = [], timeoutMs = 20_000, until } = {}) {
  const child = spawn(APP, args, { env: appEnv({ ...folders.env, ...env }), stdio: ['ignore', 'ignore', 'pipe'] });
  started.add(child.pid);
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const exited = new Promise((resolve) => child.on('exit', (status, signal) => resolve({ status, signal })));
  const deadline = Date.now() + timeoutMs;
  let result = null;
  try {
    while (Date.now() < deadline && result === null) {
      result = await Promise.race([exited, sleep(100).then(() => null)]);
      if (result === null && until && until()) break;
    }
  } finally {
    if (result === null) {
      await endProcess(child.pid);
      await Promise.race([exited, sleep(5000)]);
    }
    started.delete(child.pid);
  }
  const timedOut = result === null;
  if (timedOut) result = await Promise.race([exited, sleep(1000).then(() => ({ status: null, signal: 'SIGKILL' }))]);
  return { ...result, stderr, pid: child.pid, timedOut };
}

// Calls window.__TAVREL__.invoke in the page; gives { ok, value } or { ok: false, error }.
export async function invokeInPage(driver, cmd, args) {
  return driver.executeAsyncScript(
    `const [cmd, args, done] = arguments;
     if (!window.__TAVREL__) { done({ ok: false, error: 'no bridge' }); return; }
     window.__TAVREL__.invoke(cmd, args).then(
       (value) => done({ ok: true, value: value === undefined ? '__undefined__' : value }),
       (error) => done({ ok: false, error: error === undefined ? '__undefined__' : error }));`,
    cmd,
    args,
  );
}

// Waits until `check()` gives a truthy value. The bounds here are generous on purpose: on a two-core
// machine running the suites beside a build, a file flush may stall for many seconds.
export async function eventually(check, { timeoutMs = 30_000, intervalMs = 100, what = 'condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  let last;
  while (Date.now() < deadline) {
    last = await check();
    if (last) return last;
    await sleep(intervalMs);
  }
  throw new Error(`Timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
}

// The application's top-level window as X sees it: { id, width, height } (the GDK leader
// window shares the title, so the mapped one is picked).
export function findAppWindow(title = 'Tavrel Orvanta') {
  const tree = xcommand('xwininfo', ['-root', '-tree']);
  // A tooltip or popup of the application may carry its title too: the window is the largest one.
  let found = null;
  for (const line of tree.split('\n')) {
    const match = line.match(/^\s*(0x[0-9a-f]+) "([^"]*)".*?\s(\d+)x(\d+)[+-]/);
    if (!match || match[2] !== title) continue;
    const id = match[1];
    // A window may be gone by the time it is asked about.
    const info = xcommand('xwininfo', ['-id', id]);
    if (!/Map State: IsViewable/.test(info)) continue;
    const window = {
      id,
      width: Number(info.match(/Width: (\d+)/)[1]),
      height: Number(info.match(/Height: (\d+)/)[1]),
      info,
    };
    if (!found || window.width * window.height > found.width * found.height) found = window;
  }
  return found;
}

export function xprop(id, ...atoms) {
  return execFileSync('xprop', ['-id', id, ...atoms], { encoding: 'utf8', timeout: 10_000 });
}

// Runs an X client; its output, or '' when it fails.
function xcommand(program, args) {
  try {
    return execFileSync(program, args, { encoding: 'utf8', timeout: 10_000, stdio: ['ignore', 'pipe', 'ignore'] });
  } catch {
    return '';
  }
}

process.on('exit', () => {
  for (const pid of started) {
    try { process.kill(pid, 'SIGKILL'); } catch { /* already gone */ }
  }
});

// Every process this harness started is gone (asserted by the suite at the end).
export function leftoverProcesses() {
  return [...started].filter((pid) => processAlive(pid));
}
