// Helpers of the interface tests: seeding through the headless command driver, page
// queries by visible text, and screenshots kept as artefacts of the build.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { APP_ORIGIN, BUILD_DIR, ROOT, eventually, findAppWindow, sleep, startApp } from './harness.mjs';
import { By } from './interface_webdriver.mjs';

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

export const SIGN_IN_TITLE = 'Connexion sécurisée';

export async function expectOk(answer, what) {
  if (!('ok' in answer)) throw new Error(`${what} failed: ${JSON.stringify(answer.err)}`);
  return answer.ok;
}

// Installs through the command driver and signs the administrator in there; `seed(ipc)` adds more.
// Answers { setup, seeded }: the setup's answer (with its recovery key) and what `seed` gave.
export async function setUpInstallation(folders, seed = async () => {}) {
  const ipc = ipcSession(folders);
  try {
    const setup = await expectOk(await ipc.send('complete_initial_setup', { input: SETUP_INPUT }), 'setup');
    assert.equal(setup.status, 'success');
    await expectOk(await ipc.send('login', { username: ADMIN.username, password: ADMIN.password, rememberMe: false }), 'login');
    const seeded = await seed(ipc);
    return { setup, seeded };
  } finally {
    await ipc.end();
  }
}

// Starts the window on `folders` (with `env` added), opens the first page and runs `body(driver)`.
export async function withApp(folders, body, { env = {} } = {}) {
  const app = await startApp({ folders, env });
  try {
    await app.driver.get(`${APP_ORIGIN}/`);
    await body(app.driver);
  } finally {
    await app.close();
  }
}

// A file of answers for the window's file dialogs (TAVREL_TEST_DIALOGS): `env` for withApp, and
// `queue(answers)` that replaces what is queued (a path, a list of paths, or null for a cancel).
export function dialogAnswers(folders) {
  const file = path.join(folders.root, 'dialogs.jsonl');
  fs.writeFileSync(file, '');
  return {
    env: { TAVREL_TEST_DIALOGS: file },
    queue(answers) {
      fs.writeFileSync(file, answers.map((answer) => `${JSON.stringify(answer)}\n`).join(''));
    },
  };
}

const TEXTS = {
  fr: JSON.parse(fs.readFileSync(path.join(ROOT, 'frontend/src/i18n/fr.json'), 'utf8')),
  ar: JSON.parse(fs.readFileSync(path.join(ROOT, 'frontend/src/i18n/ar.json'), 'utf8')),
};

// Today's date key in the company's zone (Africa/Casablanca), as the backend takes it: punches made
// today land there, and the day board and the timesheet open on it.
export function todayKey() {
  const parts = Object.fromEntries(
    new Intl.DateTimeFormat('en-GB', { timeZone: 'Africa/Casablanca', year: 'numeric', month: '2-digit', day: '2-digit' })
      .formatToParts(new Date())
      .map((part) => [part.type, part.value]),
  );
  return `${parts.year}-${parts.month}-${parts.day}`;
}

// The interface text of `key` ("a.b.c") in `language`, with {{name}} values filled in.
export function text(language, key, values = {}) {
  const found = key.split('.').reduce((node, part) => node?.[part], TEXTS[language]);
  if (typeof found !== 'string') throw new Error(`No text ${key} in ${language}`);
  return found.replace(/\{\{(\w+)\}\}/g, (_, name) => String(values[name]));
}

export const PREFERENCES = 'tavrel-orvanta-preferences';

// Stores the interface preferences entry (JSON text) and loads the page again.
export async function setPreferences(driver, entry) {
  await driver.executeScript(`localStorage.setItem(arguments[0], arguments[1]);`, PREFERENCES, entry);
  await driver.navigate().refresh();
}

// The visible text of the page.
export function bodyText(driver) {
  return driver.executeScript('return document.body.innerText;');
}

// Waits for `text` on the page; when it never comes, the failure says what the page showed
// instead (its address, text and the values of its controls), since a screenshot is not always kept.
export async function waitForText(driver, text, timeoutMs = 60_000) {
  try {
    return await eventually(async () => (await bodyText(driver)).includes(text), { timeoutMs, what: `the text "${text}"` });
  } catch (error) {
    if (!String(error?.message).startsWith('Timed out')) throw error;
    throw new Error(`${error.message}; the page showed: ${await pageSummary(driver)}`);
  }
}

// A short account of the page for a failure message.
export async function pageSummary(driver) {
  try {
    return await driver.executeScript(
      `const controls = Array.from(document.querySelectorAll('input, select, textarea'))
         .filter((element) => element.type === 'checkbox' || element.type === 'radio' ? element.checked : element.value !== '' && element.type !== 'password')
         .map((element) => (element.name || element.type) + '=' + JSON.stringify(element.value));
       const squeeze = (element) => element.innerText.replace(/\\s+/g, ' ').trim();
       const alerts = Array.from(document.querySelectorAll('[role="alert"], [role="alertdialog"]')).map(squeeze).filter(Boolean);
       const dialogs = Array.from(document.querySelectorAll('[role="dialog"]')).map((element) => squeeze(element).slice(0, 1500));
       const main = document.querySelector('main') ?? document.body;
       return location.pathname + location.hash + ' | controls: ' + controls.join(', ') + ' | alerts: ' + alerts.join(' / ') +
         ' | dialogs: ' + dialogs.join(' / ') + ' | page: ' + squeeze(main).slice(0, 2500);`,
    );
  } catch (error) {
    return `(unreadable: ${error?.message})`;
  }
}

// Clicks the first button (or link) whose accessible text or label is `name`, once it is there and
// enabled: a control that waits for data or permissions may be drawn a moment after its dialog, and
// a disabled one (a form still loading, a command still running) ignores the click a person makes.
export async function clickNamed(driver, name, selector = 'button, a, [role="menuitem"]', timeoutMs = 30_000) {
  const clickIfReady = () =>
    driver.executeScript(
      `const [name, selector] = arguments;
       const match = Array.from(document.querySelectorAll(selector)).find((element) =>
         (element.getAttribute('aria-label') || element.textContent || '').trim() === name);
       if (!match) return false;
       if (match.disabled || match.getAttribute('aria-disabled') === 'true') return 'disabled';
       match.click();
       return true;`,
      name,
      selector,
    );
  let last = false;
  try {
    await eventually(async () => (last = await clickIfReady()) === true, { timeoutMs, what: name });
  } catch (error) {
    if (!String(error?.message).startsWith('Timed out')) throw error;
    throw new Error(last === 'disabled' ? `"${name}" stays disabled` : `Nothing named "${name}" to click`);
  }
}

// An impatient person's clicks on the control named `name` (found as clickNamed finds it): a double
// click whose two clicks land before the page can draw anything (one script), then one more click
// each time the control is drawn enabled again while it is still there, for `forMs` milliseconds
// (the page moving on after a success included). Answers how many clicks reached the control
// enabled; the page's answer to them is for the test to count.
export async function clickImpatiently(driver, name, selector = 'button', forMs = 2_000) {
  await eventually(
    () => driver.executeScript(
      `const [name, selector] = arguments;
       const match = Array.from(document.querySelectorAll(selector)).find((element) =>
         (element.getAttribute('aria-label') || element.textContent || '').trim() === name);
       return !!match && !match.matches(':disabled');`,
      name,
      selector,
    ),
    { what: `${name}, enabled` },
  );
  return driver.executeAsyncScript(
    `const [name, selector, forMs, done] = arguments;
     let clicks = 0;
     const click = () => {
       const match = Array.from(document.querySelectorAll(selector)).find((element) =>
         (element.getAttribute('aria-label') || element.textContent || '').trim() === name);
       if (!match || match.matches(':disabled')) return;
       match.click();
       clicks += 1;
     };
     click();
     click();
     const observer = new MutationObserver(click);
     observer.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['disabled'] });
     setTimeout(() => {
       observer.disconnect();
       done(clicks);
     }, forMs);`,
    name,
    selector,
    forMs,
  );
}

// Types into the field with the id `id`, once it is there: on a loaded machine a screen whose
// title has shown may still be drawn again before its fields can be found.
export async function typeInto(driver, id, value) {
  const element = await eventually(async () => (await driver.findElements(By.id(id)))[0], { what: `the field #${id}` });
  await element.clear();
  await element.sendKeys(value);
}

export async function signIn(driver, username, password, language = 'fr') {
  await waitForText(driver, text(language, 'auth.loginTitle'));
  await typeInto(driver, 'login-username', username);
  await typeInto(driver, 'login-password', password);
  await clickNamed(driver, text(language, 'auth.login'));
}

export async function waitForLayout(driver) {
  await eventually(async () => (await driver.findElements(By.css('nav#primary-navigation'))).length === 1, {
    timeoutMs: 30_000,
    what: 'the layout',
  });
}

export async function signOut(driver) {
  await clickNamed(driver, 'Profil utilisateur');
  await clickNamed(driver, 'Déconnexion');
  await waitForText(driver, SIGN_IN_TITLE);
}

export async function openFromSidebar(driver, title) {
  const link = await eventually(async () => (await driver.findElements(By.css(`#primary-navigation a[title="${title}"]`)))[0], {
    what: `the sidebar link ${title}`,
  });
  await link.click();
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
    // Test files run side by side: each compiles to a name of its own and renames it into place,
    // so that no one runs a tool another is still writing.
    const building = `${CAPTURE}.${process.pid}`;
    execFileSync('c++', ['-std=c++20', '-O1', '-Wall', '-Wextra', '-Werror', CAPTURE_SOURCE, '-o', building, ...flags]);
    fs.renameSync(building, CAPTURE);
  }
  return CAPTURE;
}

// A PNG of the application's window as X shows it, taken without the page (a window whose
// WebDriver session is gone, after a restart in place).
export async function captureWindow(name) {
  const window = await eventually(() => findAppWindow(), { what: 'the application window' });
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  const file = path.join(ARTIFACTS, `${name}.png`);
  execFileSync(captureTool(), [window.id, file]);
  return file;
}

// Waits until the application's window shows a screen other than the one in `previous` (a PNG of
// it), drawn (more than a few colours) and the same in two captures in a row; keeps it as `name`.
export async function waitForRedrawnWindow(previous, name, { timeoutMs = 120_000 } = {}) {
  const before = fs.readFileSync(previous);
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  const file = path.join(ARTIFACTS, `${name}.png`);
  let last = null;
  return eventually(() => {
    const window = findAppWindow();
    let colours = 0;
    try {
      if (window) colours = Number(execFileSync(captureTool(), [window.id, file, '--colours'], { encoding: 'utf8' }).trim());
    } catch {
      colours = 0; // the window went away between the two calls
    }
    if (!window || colours === 0) {
      last = null;
      return null;
    }
    const image = fs.readFileSync(file);
    const steady = last !== null && image.equals(last);
    last = image;
    return steady && colours >= 16 && !image.equals(before) ? file : null;
  }, { timeoutMs, intervalMs: 500, what: `the window drawn anew (${name})` });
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

// Sets a control's value the way a person's choice does, so React sees the change. On a loaded
// two-core machine the value a script sets is, now and then, gone again by the time its input
// event is handled (the field reads as before and React never hears of the new value), so a
// change undone that way is made again, a few times at most; a value the page itself turns
// into another (capitals, a refused character) is left as the page made it.
export async function setControl(driver, css, value) {
  for (let attempt = 1; ; attempt += 1) {
    const outcome = await driver.executeScript(
      `const [css, value] = arguments;
       const element = document.querySelector(css);
       if (!element) return 'missing';
       const prototype = element.tagName === 'SELECT' ? HTMLSelectElement.prototype
         : element.tagName === 'TEXTAREA' ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
       const before = element.value;
       Object.getOwnPropertyDescriptor(prototype, 'value').set.call(element, value);
       const taken = element.value === value;
       element.dispatchEvent(new Event(element.tagName === 'SELECT' ? 'change' : 'input', { bubbles: true }));
       return taken && before !== value && element.value === before ? 'undone' : 'set';`,
      css,
      value,
    );
    if (outcome === 'missing') throw new Error(`No control ${css}`);
    if (outcome === 'set' || attempt === 5) return;
    await sleep(200);
  }
}

// The value of the control `css` selects, or null when there is none.
export function controlValue(driver, css) {
  return driver.executeScript('return document.querySelector(arguments[0])?.value ?? null;', css);
}

// Sends each of `keys` as a person presses them, one after the other, to the focused control.
export async function press(driver, ...keys) {
  for (const key of keys) await driver.actions().sendKeys(key).perform();
}

// Moves the router to `address` as a link inside the window would, without reloading the page.
export function goTo(driver, address) {
  return driver.executeScript(
    `window.history.pushState({}, '', arguments[0]); window.dispatchEvent(new PopStateEvent('popstate'));`,
    address,
  );
}

// Puts the focus on the enabled control named `name` (its label or text), as Tab would.
export function focusNamed(driver, name, selector = 'button') {
  return eventually(() => driver.executeScript(
    `const [name, selector] = arguments;
     const match = Array.from(document.querySelectorAll(selector)).find((element) =>
       (element.getAttribute('aria-label') || element.textContent || '').trim() === name && !element.disabled);
     if (!match) return false;
     match.scrollIntoView({ block: 'center' });
     match.focus();
     return document.activeElement === match;`, name, selector), { what: `the control ${name}` });
}
