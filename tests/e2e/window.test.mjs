// The window as a person uses it: its size and frame, the page and the IPC bridge, the content
// policy, routes, navigation lock-down and the page scripts of the shell's services.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {
  APP_ORIGIN, startApp, freshFolders, removeFolders, invokeInPage, eventually, findAppWindow, xprop,
  leftoverProcesses, BUILD_DIR,
} from './harness.mjs';

const DRAG_SOURCE = path.join(BUILD_DIR, 'tavrel-e2e-drag-source');

let app;
let folders;
let dialogs;
let opened;
let refused;
let remote;
let remoteHits = 0;
let remoteUrl;

before(async () => {
  remote = http.createServer((request, response) => {
    remoteHits += 1;
    response.writeHead(200, { 'Content-Type': 'image/png', 'Access-Control-Allow-Origin': '*' });
    response.end();
  });
  await new Promise((resolve) => remote.listen(0, '127.0.0.1', resolve));
  remoteUrl = `http://127.0.0.1:${remote.address().port}`;

  folders = freshFolders();
  dialogs = path.join(folders.root, 'dialogs.jsonl');
  opened = path.join(folders.root, 'opened.txt');
  refused = path.join(folders.root, 'refused.txt');
  app = await startApp({ folders, env: { TAVREL_TEST_DIALOGS: dialogs, TAVREL_TEST_OPENED: opened, TAVREL_TEST_REFUSED: refused } });
});

after(async () => {
  if (app) await app.close();
  await new Promise((resolve) => remote.close(resolve));
  removeFolders(folders);
  assert.deepEqual(leftoverProcesses(), []);
});

function queueDialogs(...answers) {
  fs.writeFileSync(dialogs, answers.map((answer) => `${JSON.stringify(answer)}\n`).join(''));
}

function linesOf(file) {
  return fs.existsSync(file) ? fs.readFileSync(file, 'utf8').split('\n').filter(Boolean) : [];
}

function openedCalls() {
  return linesOf(opened);
}

// The addresses the window refused to go to, as it noted them.
function refusedCalls() {
  return linesOf(refused);
}

// Navigations are decided in the order they are made: once the window has refused one made
// after the others, every earlier one is decided too. (Local files never reach the window's
// rules: the engine refuses them itself, and notes nothing.)
let settles = 0;
async function settle() {
  const sentinel = `${remoteUrl}/settled-${++settles}.html`;
  await app.driver.executeScript('window.location.href = arguments[0];', sentinel);
  await eventually(() => refusedCalls().includes(sentinel), { what: `the refusal of ${sentinel}` });
}

async function home() {
  const { driver } = app;
  if ((await driver.getCurrentUrl()) !== `${APP_ORIGIN}/`) await driver.get(`${APP_ORIGIN}/`);
  await eventually(() => driver.executeScript('return !!window.__TAVREL__'), { what: 'the bridge' });
}

test('the window opens titled "Tavrel Orvanta" at 1366×768 with a minimum of 1100×650 and the brand icon', async () => {
  const window = await eventually(() => findAppWindow(), { what: 'the application window' });
  assert.equal(window.width, 1366);
  assert.equal(window.height, 768);
  const hints = xprop(window.id, 'WM_NORMAL_HINTS');
  assert.match(hints, /program specified minimum size: 1100 by 650/);
  assert.doesNotMatch(hints, /maximum size/);
  assert.match(xprop(window.id, '_NET_WM_NAME'), /"Tavrel Orvanta"/);
  assert.match(xprop(window.id, 'WM_CLASS'), /"tavrel-orvanta"/);
  assert.match(xprop(window.id, '_NET_WM_ICON'), /Icon \(32 x 32\)/);
});

test('the page starts the interface and its call to get_app_info answers the name and version', async () => {
  const { driver } = app;
  await home();
  // A fresh installation opens on the first-run wizard: the front end has run and reached the backend.
  await eventually(
    () => driver.executeScript('return !!document.querySelector(\'[data-testid="setup-forward"]\')'),
    { what: 'the first-run wizard' },
  );
  const answer = await invokeInPage(driver, 'get_app_info', {});
  assert.equal(answer.ok, true, JSON.stringify(answer));
  assert.deepEqual(answer.value, { name: 'Tavrel Orvanta', version: '1.0.0', environment: 'Production' });
});

test('error values reach the page unchanged', async () => {
  const { driver } = app;
  await home();
  const cases = [
    { name: 'a refused shell command rejects with a text', cmd: 'plugin:window|set_title', args: { title: 'x' },
      error: 'window.set_title not allowed' },
    { name: 'another shell plug-in is refused too', cmd: 'plugin:opener|open_url', args: { url: 'https://example.org' },
      error: 'opener.open_url not allowed' },
    { name: 'a gated command without a session rejects with exactly {code}', cmd: 'list_employees', args: {},
      error: { code: 'FORBIDDEN' } },
    { name: 'a raw byte body is refused by the session gate', cmd: 'list_employees', args: 'RAW',
      error: { code: 'FORBIDDEN' } },
  ];
  for (const c of cases) {
    const answer = c.args === 'RAW'
      ? await driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
          window.__TAVREL__.invoke(${JSON.stringify(c.cmd)}, new Uint8Array([1, 2, 3])).then(
            (value) => done({ ok: true, value }), (error) => done({ ok: false, error }));`)
      : await invokeInPage(driver, c.cmd, c.args);
    assert.deepEqual(answer, { ok: false, error: c.error }, c.name);
  }
});

test('the file dialogs answer through the automation seam, without a session', async () => {
  const { driver } = app;
  await home();
  const csv = { name: 'CSV', extensions: ['csv'] };
  queueDialogs('/tmp/import.csv', null, '/tmp/rapport', ['/tmp/a.pdf', '/tmp/b.pdf']);
  const cases = [
    { name: 'open answers the queued path', cmd: 'plugin:dialog|open',
      args: { options: { multiple: false, directory: false, filters: [csv] } }, value: '/tmp/import.csv' },
    { name: 'cancelled answers null', cmd: 'plugin:dialog|open', args: { options: { multiple: false } }, value: null },
    { name: 'save adds the filter extension to a name without one', cmd: 'plugin:dialog|save',
      args: { options: { defaultPath: 'rapport.csv', filters: [csv] } }, value: '/tmp/rapport.csv' },
    { name: 'open with multiple answers a list', cmd: 'plugin:dialog|open', args: { options: { multiple: true } },
      value: ['/tmp/a.pdf', '/tmp/b.pdf'] },
    { name: 'an empty queue cancels', cmd: 'plugin:dialog|save', args: { options: {} }, value: null },
  ];
  for (const c of cases) {
    assert.deepEqual(await invokeInPage(driver, c.cmd, c.args), { ok: true, value: c.value }, c.name);
  }
  const refused = await invokeInPage(driver, 'plugin:dialog|open', { options: { multiple: 'yes' } });
  assert.equal(refused.ok, false);
  assert.equal(typeof refused.error, 'string');
});

test('the content policy blocks remote images and requests and lets data: images show', async () => {
  const { driver } = app;
  await home();
  const result = await driver.executeAsyncScript(`
    const [remote, done] = arguments;
    const violations = [];
    document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
    const load = (src) => new Promise((resolve) => {
      const img = new Image();
      img.onload = () => resolve({ loaded: true, width: img.naturalWidth });
      img.onerror = () => resolve({ loaded: false });
      img.src = src;
      document.body.appendChild(img);
    });
    const pixel = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';
    Promise.all([
      load(remote + '/image.png'),
      load(pixel),
      fetch(remote + '/data.json').then(() => 'fetched', (e) => 'blocked: ' + e.name),
    ]).then(([remoteImage, dataImage, request]) => {
      // The reports of both refusals follow them: the answer waits for them (or the script times out).
      const reported = () => ['img-src', 'connect-src'].every((d) => violations.some((v) => v.startsWith(d)));
      const finish = () => (reported() ? done({ remoteImage, dataImage, request, violations }) : setTimeout(finish, 20));
      finish();
    });
  `, remoteUrl);
  assert.deepEqual(result.remoteImage, { loaded: false });
  assert.deepEqual(result.dataImage, { loaded: true, width: 1 });
  assert.match(result.request, /^blocked/);
  assert.ok(result.violations.some((d) => d.startsWith('img-src')), JSON.stringify(result.violations));
  assert.ok(result.violations.some((d) => d.startsWith('connect-src')), JSON.stringify(result.violations));
  assert.equal(remoteHits, 0, 'the remote server was never asked');
});

test('a reload on a deep path serves the application', async () => {
  const { driver } = app;
  await driver.get(`${APP_ORIGIN}/employees`);
  await driver.navigate().refresh();
  assert.equal(await driver.getCurrentUrl(), `${APP_ORIGIN}/employees`);
  await eventually(() => driver.executeScript('return !!document.querySelector(\'#root\')?.childElementCount'),
    { what: 'the application on /employees' });
  assert.equal(await driver.executeScript('return typeof window.__TAVREL__.invoke'), 'function');
  await driver.get(`${APP_ORIGIN}/`);
});

test('navigation and new windows leave the application origin never', async () => {
  const { driver } = app;
  await home();
  await driver.executeScript('window.__marker = 42;');
  const attempts = ['file:///etc/hostname', `${remoteUrl}/page.html`, 'about:blank', 'data:text/html,<p>x</p>'];
  for (const target of attempts) {
    await driver.executeScript('window.location.href = arguments[0];', target);
    await settle();
    assert.equal(await driver.getCurrentUrl(), `${APP_ORIGIN}/`, target);
    assert.equal(await driver.executeScript('return window.__marker'), 42, target);
    assert.equal(refusedCalls().includes(target), !target.startsWith('file:'), `${target} refused by the window`);
  }
  await driver.executeScript('window.open(arguments[0]);', `${remoteUrl}/popup.html`);
  await settle();
  assert.equal((await driver.getAllWindowHandles()).length, 1);
  assert.equal(remoteHits, 0);
});

test('links to the web open with the default application only as the link rules say', async () => {
  const { driver } = app;
  await home();
  fs.rmSync(opened, { force: true });
  await driver.executeScript(`
    const links = [
      ['blank-https', 'https://example.org/guide', '_blank'],
      ['blank-mailto', 'mailto:rh@example.org', '_blank'],
      ['plain-https', 'https://example.org/plain', ''],
      ['blank-file', 'file:///tmp/report.pdf', '_blank'],
      ['handled', 'https://example.org/handled', '_blank'],
      ['settled', 'https://example.org/settled', '_blank'],
    ];
    for (const [id, href, target] of links) {
      const a = document.createElement('a');
      a.id = id; a.href = href; a.target = target; a.textContent = id;
      a.style.display = 'block';
      document.body.prepend(a);
    }
    document.getElementById('handled').addEventListener('click', (e) => e.preventDefault());
    window.__marker = 7;`);
  for (const id of ['blank-https', 'blank-mailto', 'plain-https', 'blank-file', 'handled']) {
    await driver.findElement({ id }).click();
  }
  await settle();
  assert.ok(refusedCalls().includes('https://example.org/plain'), 'the plain link is refused by the window');
  // Links go to the default application in the order of the clicks: once the last one is
  // there, every earlier click has had its chance.
  await driver.findElement({ id: 'settled' }).click();
  await eventually(() => openedCalls().includes('https://example.org/settled'), { what: 'the opened links' });
  assert.deepEqual(openedCalls(), ['https://example.org/guide', 'mailto:rh@example.org', 'https://example.org/settled']);
  assert.equal(await driver.getCurrentUrl(), `${APP_ORIGIN}/`);
  assert.equal(await driver.executeScript('return window.__marker'), 7);
});

test('alert returns at once and confirm returns a promise', async () => {
  const { driver } = app;
  await home();
  const result = await driver.executeScript(`
    const started = performance.now();
    const alerted = window.alert('Enregistré');
    const asked = window.confirm('Continuer ?');
    return { alerted: alerted === undefined, promise: asked instanceof Promise, fast: performance.now() - started < 1000 };`);
  assert.deepEqual(result, { alerted: true, promise: true, fast: true });
  // The native boxes are windows of their own, titled like the application.
  await eventually(() => {
    const tree = execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8', timeout: 10_000 });
    return (tree.match(/"Tavrel Orvanta"/g) ?? []).length >= 3;
  }, { what: 'the native message boxes' });
});

test('dropping a file on the window does not navigate', async () => {
  const { driver } = app;
  await home();
  const dropped = path.join(folders.root, 'dropped.html');
  fs.writeFileSync(dropped, '<p id="dropped">replaced</p>');
  await driver.executeScript(`
    window.__marker = 'kept';
    window.__dragEvents = [];
    for (const type of ['dragenter', 'dragover', 'drop']) {
      document.addEventListener(type, () => { if (!window.__dragEvents.includes(type)) window.__dragEvents.push(type); });
    }`);
  execFileSync(DRAG_SOURCE, [`file://${dropped}`, '600', '400'], { timeout: 30_000, env: { ...process.env, ASAN_OPTIONS: 'detect_leaks=0' } });
  await settle();
  const events = await driver.executeScript('return window.__dragEvents ?? null');
  assert.notEqual(events, null, 'the page was replaced by the dropped file');
  assert.ok(events.includes('dragenter'), `the drag reached the page: ${JSON.stringify(events)}`);
  assert.equal(await driver.getCurrentUrl(), `${APP_ORIGIN}/`);
  assert.equal(await driver.executeScript('return window.__marker'), 'kept');
  assert.equal(await driver.executeScript('return document.getElementById("dropped")'), null);
});
