// Helpers of the interface tests: seeding through the headless command driver, page
// queries by visible text, and screenshots kept as artefacts of the build.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { BUILD_DIR, ROOT, eventually, findAppWindow } from './harness.mjs';

export const IPC = path.join(BUILD_DIR, 'tavrel-ipc');
export const ARTIFACTS = path.join(BUILD_DIR, 'artifacts', 'e2e');

// Runs `tavrel-ipc` on the given data folders; `send(cmd, args)` answers { ok } or { err }.
// Each command waits for its answer before the next is sent (sign-in sets the session).
export function ipcSession(folders) {
  const child = spawn(IPC, [], {
    env: { ...process.env, ...folders.env, ASAN_OPTIONS: 'detect_leaks=0' },
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const waiting = new Map();
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    const answer = JSON.parse(line);
    waiting.get(answer.id)?.(answer);
    waiting.delete(answer.id);
  });
  const exited = new Promise((resolve) => child.on('exit', (status) => resolve(status)));
  let next = 0;
  return {
    send(cmd, args = {}) {
      const id = ++next;
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`${cmd}: no answer\n${stderr}`)), 60_000);
        waiting.set(id, (answer) => { clearTimeout(timer); resolve(answer); });
        child.stdin.write(`${JSON.stringify({ id, cmd, args })}\n`);
      });
    },
    async end() {
      child.stdin.end();
      const status = await exited;
      if (status !== 0) throw new Error(`tavrel-ipc ended with ${status}\n${stderr}`);
    },
  };
}

export const ADMIN = { username: 'admin', password: 'motdepasse-admin', fullName: 'Salma Idrissi' };

export const SETUP_INPUT = {
  language: 'fr',
  companyName: 'Atlas SARL',
  city: 'Rabat',
  phone: '',
  email: 'rh@atlas.ma',
  fullName: ADMIN.fullName,
  username: ADMIN.username,
  password: ADMIN.password,
};

export async function expectOk(answer, what) {
  if (!('ok' in answer)) throw new Error(`${what} failed: ${JSON.stringify(answer.err)}`);
  return answer.ok;
}

// The visible text of the page.
export function bodyText(driver) {
  return driver.executeScript('return document.body.innerText;');
}

export function waitForText(driver, text, timeoutMs = 20_000) {
  return eventually(async () => (await bodyText(driver)).includes(text), { timeoutMs, what: `the text "${text}"` });
}

// Clicks the first button (or link) whose accessible text or label is `name`.
export async function clickNamed(driver, name, selector = 'button, a, [role="menuitem"]') {
  const clicked = await driver.executeScript(
    `const [name, selector] = arguments;
     const match = Array.from(document.querySelectorAll(selector)).find((element) =>
       (element.getAttribute('aria-label') || element.textContent || '').trim() === name);
     if (!match) return false;
     match.click();
     return true;`,
    name,
    selector,
  );
  if (!clicked) throw new Error(`Nothing named "${name}" to click`);
}

export async function typeInto(driver, id, text) {
  const { By } = await import('./interface_webdriver.mjs');
  const element = await driver.findElement(By.id(id));
  await element.clear();
  await element.sendKeys(text);
}

const CAPTURE = path.join(BUILD_DIR, 'tavrel-e2e-window-capture');
const CAPTURE_SOURCE = path.join(ROOT, 'tests', 'e2e', 'window_capture.cpp');

// The capture tool is compiled on first use (Xlib + Cairo, both already needed by the window).
function captureTool() {
  const stale = !fs.existsSync(CAPTURE) || fs.statSync(CAPTURE).mtimeMs < fs.statSync(CAPTURE_SOURCE).mtimeMs;
  if (stale) {
    const flags = execFileSync('pkg-config', ['--cflags', '--libs', 'cairo-xlib', 'x11'], { encoding: 'utf8' })
      .trim()
      .split(/\s+/);
    execFileSync('c++', ['-std=c++20', '-O1', '-Wall', '-Wextra', '-Werror', CAPTURE_SOURCE, '-o', CAPTURE, ...flags]);
  }
  return CAPTURE;
}

// A PNG of the application's window as X shows it, kept under the build folder.
export async function saveScreenshot(driver, name) {
  // Let the page finish drawing (fonts, theme) before the capture.
  await driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
  const window = await eventually(() => findAppWindow(), { what: 'the application window' });
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  const file = path.join(ARTIFACTS, `${name}.png`);
  execFileSync(captureTool(), [window.id, file]);
  return file;
}
