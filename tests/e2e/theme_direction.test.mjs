// The theme and the writing direction as a person meets them in the real window: shared buttons
// and native controls drawn with the theme's tokens in both themes, table cells that break
// lines between words, Latin digits on Arabic screens, dialog and filter fields at full width,
// the top bar's menus from the keyboard, and names typed in their own direction.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { freshFolders, removeFolders, eventually, leftoverProcesses } from './harness.mjs';
import {
  ADMIN, PREFERENCES, clickNamed, expectOk, openFromSidebar, saveScreenshot, setUpInstallation, signIn, text,
  waitForLayout, waitForText, withApp,
} from './interface_support.mjs';
import { By, Key } from './interface_webdriver.mjs';

after(() => {
  assert.deepEqual(leftoverProcesses(), []);
});

const CLERK = { fullName: 'Nadia Berrada', username: 'nadia.b', password: 'premier-mot-de-passe' };
const LONG_NAME = 'Direction administrative des ressources humaines et des relations sociales';
const ARABIC_NAME = 'مديرية الموارد البشرية والعلاقات الاجتماعية والشؤون الإدارية';
const ACTION_BLUE = 'rgb(37, 99, 235)';
const CONTROL_BORDER = { light: 'rgb(100, 116, 139)', dark: 'rgb(148, 163, 184)' };

async function install(folders) {
  await setUpInstallation(folders, async (ipc) => {
    const session = await expectOk(await ipc.send('login', { username: ADMIN.username, password: ADMIN.password, rememberMe: false }), 'login');
    const roles = await expectOk(await ipc.send('get_roles', {}), 'roles');
    await expectOk(await ipc.send('create_user', { input: { ...CLERK, roleId: roles[0].id } }), 'user');
    for (const name of [LONG_NAME, ARABIC_NAME]) {
      await expectOk(await ipc.send('create_department', { userId: session.user.id, input: { name, description: null } }), 'department');
    }
  });
}

async function usePreferences(driver, language, theme, waitFor) {
  await driver.executeScript('localStorage.setItem(arguments[0], arguments[1]);', PREFERENCES,
    JSON.stringify({ state: { theme, language }, version: 0 }));
  await driver.navigate().refresh();
  await waitForLayout(driver);
  if (waitFor) await waitForText(driver, waitFor, 30_000);
}

// Computed style values of the first element matching `css` (inside the last dialog when `inDialog`).
function styleOf(driver, css, properties) {
  return driver.executeScript(`
    const [css, properties] = arguments;
    const element = document.querySelector(css);
    if (!element) return null;
    const style = getComputedStyle(element);
    return Object.fromEntries(properties.map((name) => [name, style.getPropertyValue(name)]));`, css, properties);
}

function buttonNamed(driver, name) {
  return driver.executeScript(`
    const button = Array.from(document.querySelectorAll('button')).find((b) => b.textContent.trim() === arguments[0]);
    if (!button) return null;
    const style = getComputedStyle(button);
    return { background: style.backgroundColor, color: style.color };`, name);
}

test('dark and light: primary buttons are the action blue, selects and check boxes wear the theme', async () => {
  const folders = freshFolders();
  try {
    await install(folders);
    await withApp(folders, async (driver) => {
      await signIn(driver, ADMIN.username, ADMIN.password);
      await waitForLayout(driver);
      for (const theme of ['dark', 'light']) {
        await usePreferences(driver, 'fr', theme);
        await openFromSidebar(driver, text('fr', 'navigation.users'));
        await waitForText(driver, `@${CLERK.username}`);
        const create = await eventually(() => buttonNamed(driver, text('fr', 'users.create')), { what: 'the create button' });
        assert.deepEqual(create, { background: ACTION_BLUE, color: 'rgb(255, 255, 255)' }, `users page, ${theme}`);

        // The edit dialog: the role select and the active check box.
        await driver.executeScript(`
          const row = Array.from(document.querySelectorAll('tr')).find((tr) => tr.textContent.includes(arguments[0]));
          Array.from(row.querySelectorAll('button')).find((b) => b.textContent.trim() === arguments[1]).click();`,
        `@${CLERK.username}`, text('fr', 'users.edit'));
        await waitForText(driver, text('fr', 'users.editTitle'));
        const select = await styleOf(driver, '[role="dialog"] select',
          ['height', 'border-top-color', 'border-top-left-radius', '-webkit-appearance', 'background-color']);
        assert.equal(select.height, '38px');
        assert.equal(select['border-top-color'], CONTROL_BORDER[theme]);
        assert.equal(select['border-top-left-radius'], '7px');
        assert.equal(select['-webkit-appearance'], 'none');
        const box = await styleOf(driver, '[role="dialog"] input[type="checkbox"]',
          ['-webkit-appearance', 'background-color', 'border-top-color']);
        assert.equal(box['-webkit-appearance'], 'none');
        assert.equal(box['background-color'], ACTION_BLUE, `a ticked box is filled with the action blue (${theme})`);
        await saveScreenshot(driver, `user-dialog-controls-fr-${theme}`);
        await driver.actions().sendKeys(Key.ESCAPE).perform();

        await openFromSidebar(driver, text('fr', 'rbac.title'));
        const role = await eventually(() => buttonNamed(driver, text('fr', 'rbac.create')), { what: 'the create role button' });
        assert.deepEqual(role, { background: ACTION_BLUE, color: 'rgb(255, 255, 255)' }, `roles page, ${theme}`);
        await saveScreenshot(driver, `roles-fr-${theme}`);
      }
    });
  } finally {
    removeFolders(folders);
  }
});

test('Arabic and French lists: cells break between words, counts in Latin digits, the whole search hint shows', async () => {
  const folders = freshFolders();
  try {
    await install(folders);
    await withApp(folders, async (driver) => {
      await signIn(driver, ADMIN.username, ADMIN.password);
      await waitForLayout(driver);
      for (const [language, theme] of [['ar', 'light'], ['fr', 'dark']]) {
        await usePreferences(driver, language, theme);
        await openFromSidebar(driver, text(language, 'navigation.departments'));
        await waitForText(driver, ARABIC_NAME, 30_000);
        const page = await driver.executeScript(`
          // Words of the two long names that are drawn on more than one line.
          const split = [];
          let mostLines = 0;
          for (const cell of document.querySelectorAll('td')) {
            const cellLines = new Set();
            const walker = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT);
            for (let node = walker.nextNode(); node; node = walker.nextNode()) {
              for (const match of node.data.matchAll(/\\S+/g)) {
                const range = document.createRange();
                range.setStart(node, match.index);
                range.setEnd(node, match.index + match[0].length);
                const lines = new Set(Array.from(range.getClientRects()).map((rect) => Math.round(rect.top)));
                if (lines.size > 1) split.push(match[0]);
                lines.forEach((top) => cellLines.add(top));
              }
            }
            mostLines = Math.max(mostLines, cellLines.size);
          }
          const search = document.querySelector('input[type="search"]');
          const style = getComputedStyle(search);
          const context = document.createElement('canvas').getContext('2d');
          context.font = style.font;
          const room = search.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
          return {
            split,
            mostLines,
            indicDigits: (document.body.innerText.match(/[\\u0660-\\u0669\\u06F0-\\u06F9]/g) || []).length,
            hint: search.placeholder,
            hintWidth: context.measureText(search.placeholder).width,
            room,
          };`);
        assert.ok(page.mostLines >= 2, `a long name wraps in its 320 px cell (${language})`);
        assert.deepEqual(page.split, [], `no word is cut across lines (${language})`);
        assert.equal(page.indicDigits, 0, `no Arabic-Indic digit on the page (${language})`);
        assert.ok(page.hintWidth <= page.room, `the search hint fits: ${JSON.stringify(page)}`);
        await saveScreenshot(driver, `departments-${language}-${theme}`);
      }
      // The results line of the Arabic list reads its count in Latin digits.
      await usePreferences(driver, 'ar', 'light');
      await openFromSidebar(driver, text('ar', 'navigation.departments'));
      await waitForText(driver, ARABIC_NAME, 30_000);
      const results = await driver.executeScript('return document.querySelector("main section[data-density] p").textContent;');
      assert.match(results, /(^|\D)2(\D|$)/, `the count reads 2: ${results}`);
    });
  } finally {
    removeFolders(folders);
  }
});

test('the user dialog uses its width; the top bar menus move with the arrows; names are typed in their own direction', async () => {
  const folders = freshFolders();
  try {
    await install(folders);
    await withApp(folders, async (driver) => {
      await signIn(driver, ADMIN.username, ADMIN.password);
      await waitForLayout(driver);
      await openFromSidebar(driver, text('fr', 'navigation.users'));
      await waitForText(driver, `@${CLERK.username}`);
      await clickNamed(driver, text('fr', 'users.create'));
      await waitForText(driver, text('fr', 'users.createTitle'));
      const name = await driver.findElement(By.css('[role="dialog"] input'));
      await name.sendKeys('سلمى الإدريسي');
      const layout = await driver.executeScript(`
        const dialog = document.querySelector('[role="dialog"]');
        const input = dialog.querySelector('input');
        const section = dialog.querySelector('section');
        return { input: input.getBoundingClientRect().width, section: section.clientWidth, dir: input.getAttribute('dir'),
                 rtl: input.matches(':dir(rtl)'), align: getComputedStyle(input).direction };`);
      assert.ok(layout.input >= layout.section * 0.85, `the field spans the dialog: ${JSON.stringify(layout)}`);
      assert.equal(layout.dir, 'auto');
      assert.equal(layout.rtl, true, 'an Arabic name reads right to left on the French screen');
      await saveScreenshot(driver, 'user-dialog-arabic-name-fr');
      await driver.actions().sendKeys(Key.ESCAPE).perform();
      // The dialog asks before dropping the typed name.
      await clickNamed(driver, text('fr', 'suite.leave'), '[role="dialog"] button');

      // The language menu from the keyboard.
      const trigger = await driver.findElement(By.css(`header button[title="${text('fr', 'topbar.language')}"]`));
      await driver.executeScript('arguments[0].focus();', trigger);
      const focusedName = () => driver.executeScript(
        'const e = document.activeElement; return e ? (e.getAttribute("aria-label") || e.textContent).trim() : null;');
      const french = `🇫🇷 ${text('fr', 'common.languageFrench')}`;
      const arabic = `🇲🇦 ${text('fr', 'common.languageArabic')}`;
      await driver.actions().sendKeys(Key.ARROW_DOWN).perform();
      await eventually(async () => (await focusedName()).startsWith(french), { what: 'the first language item' });
      for (const [key, expected] of [[Key.ARROW_DOWN, arabic], [Key.ARROW_DOWN, french], [Key.END, arabic], [Key.HOME, french]]) {
        await driver.actions().sendKeys(key).perform();
        await eventually(async () => (await focusedName()).startsWith(expected), { what: `${expected} after a key` });
      }
      await driver.actions().sendKeys(Key.ESCAPE).perform();
      await eventually(async () => (await focusedName()) === `${text('fr', 'topbar.language')} FR`, { what: 'the trigger after Escape' });
    });
  } finally {
    removeFolders(folders);
  }
});
