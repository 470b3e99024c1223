// Keyboard and focus in the shared components, as a person meets them in the real window: the
// row menu driven by keys, the focus ring of dialogs opened with the mouse, messages that follow
// a language switch, and a sidebar that fits the default and the minimum window.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { freshFolders, removeFolders, eventually, leftoverProcesses } from './harness.mjs';
import {
  ADMIN, PREFERENCES, clickNamed, expectOk, focusNamed, goTo, openFromSidebar, press, saveScreenshot,
  setUpInstallation, signIn, text, typeInto, waitForLayout, waitForText, withApp,
} from './interface_support.mjs';
import { By, Key } from './interface_webdriver.mjs';

after(() => {
  assert.deepEqual(leftoverProcesses(), []);
});

const CLERK = { fullName: 'Nadia Berrada', username: 'nadia.b', password: 'premier-mot-de-passe' };
const MENU_LABEL = text('fr', 'ux.rowActions', { name: CLERK.fullName });

// An installation with the administrator and one more user, whose row has a menu.
async function installWithClerk(folders) {
  await setUpInstallation(folders, async (ipc) => {
    const roles = await expectOk(await ipc.send('get_roles', {}), 'roles');
    await expectOk(
      await ipc.send('create_user', { input: { ...CLERK, roleId: roles[0].id } }),
      'user',
    );
  });
}

// What has the focus: its tag, role, text or label, and whether a focus ring is drawn.
function focused(driver) {
  return driver.executeScript(`
    const element = document.activeElement;
    if (!element || element === document.body) return null;
    const style = getComputedStyle(element);
    return {
      tag: element.tagName.toLowerCase(),
      role: element.getAttribute('role'),
      name: (element.getAttribute('aria-label') || element.textContent || '').trim(),
      ring: (style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2) || style.boxShadow !== 'none',
    };`);
}

async function focusedIs(driver, expected, what) {
  return eventually(async () => {
    const now = await focused(driver);
    return now && Object.entries(expected).every(([key, value]) => now[key] === value) ? now : false;
  }, { what });
}

function menuShown(driver) {
  return driver.executeScript('return document.querySelector(\'body > [role="menu"]\') !== null;');
}

test('a row menu: Enter and the arrows open it on an item, arrows, Home and End move, Escape and Tab close to the trigger', async () => {
  const folders = freshFolders();
  try {
    await installWithClerk(folders);
    await withApp(folders, async (driver) => {
      await signIn(driver, ADMIN.username, ADMIN.password);
      await waitForLayout(driver);
      await openFromSidebar(driver, 'Utilisateurs');
      await waitForText(driver, `@${CLERK.username}`);
      const trigger = await driver.findElement(By.css(`button[aria-label="${MENU_LABEL}"]`));
      await driver.executeScript('arguments[0].focus();', trigger);

      const first = text('fr', 'users.resetPassword');
      const last = text('fr', 'users.deactivate');
      await press(driver, Key.ENTER);
      await focusedIs(driver, { role: 'menuitem', name: first }, 'the first item after Enter');
      assert.equal(await menuShown(driver), true);
      await saveScreenshot(driver, 'row-menu-keyboard-fr');
      const moves = [
        [Key.ARROW_DOWN, last],
        [Key.ARROW_DOWN, first],
        [Key.ARROW_UP, last],
        [Key.HOME, first],
        [Key.END, last],
      ];
      for (const [key, name] of moves) {
        await press(driver, key);
        await focusedIs(driver, { role: 'menuitem', name }, `${name} after a key`);
      }
      await press(driver, Key.ESCAPE);
      await focusedIs(driver, { name: MENU_LABEL }, 'the trigger after Escape');
      assert.equal(await menuShown(driver), false, 'Escape closes the menu');

      await press(driver, Key.ARROW_UP);
      await focusedIs(driver, { role: 'menuitem', name: last }, 'the last item after Arrow Up on the trigger');
      await press(driver, Key.TAB);
      await focusedIs(driver, { name: MENU_LABEL }, 'the trigger after Tab');
      assert.equal(await menuShown(driver), false, 'Tab closes the menu');

      // Choosing an item with Enter runs it: the reset dialog opens on its first field.
      await press(driver, Key.ARROW_DOWN, Key.ENTER);
      await waitForText(driver, `· @${CLERK.username}`);
      await focusedIs(driver, { tag: 'input' }, 'the first field of the reset dialog');
    });
  } finally {
    removeFolders(folders);
  }
});

test('dialogs opened with the mouse: the focused control shows its ring; a confirmation opens on its safe action', async () => {
  const folders = freshFolders();
  try {
    await installWithClerk(folders);
    await withApp(folders, async (driver) => {
      await signIn(driver, ADMIN.username, ADMIN.password);
      await waitForLayout(driver);
      await openFromSidebar(driver, 'Utilisateurs');
      await waitForText(driver, `@${CLERK.username}`);

      for (const theme of ['light', 'dark']) {
        await driver.executeScript('localStorage.setItem(arguments[0], arguments[1]);', PREFERENCES,
          JSON.stringify({ state: { theme, language: 'fr' }, version: 0 }));
        await driver.navigate().refresh();
        await waitForText(driver, `@${CLERK.username}`, 30_000);

        // A confirmation from the row menu, all with the mouse.
        await (await driver.findElement(By.css(`button[aria-label="${MENU_LABEL}"]`))).click();
        const item = await eventually(async () => (await driver.findElements(By.xpath(
          `//*[@role="menuitem"][normalize-space()="${text('fr', 'users.deactivate')}"]`)))[0], { what: 'the menu item' });
        await item.click();
        const cancel = await focusedIs(driver, { name: text('fr', 'common.cancel') }, 'the cancel button of the confirmation');
        assert.equal(cancel.ring, true, `the ring on the confirmation's cancel button (${theme})`);
        await saveScreenshot(driver, `confirm-focus-fr-${theme}`);
        await press(driver, Key.ESCAPE);
        const back = await focusedIs(driver, { name: MENU_LABEL }, 'the trigger after the confirmation');
        assert.equal(back.ring, true, `the ring on the trigger the focus came back to (${theme})`);

        // A form dialog: its first field, then the opening button again after Escape.
        await (await driver.findElement(By.xpath(`//button[normalize-space()="${text('fr', 'users.create')}"]`))).click();
        const field = await focusedIs(driver, { tag: 'input' }, 'the first field of the user dialog');
        assert.equal(field.ring, true, `the ring on the dialog's first field (${theme})`);
        await saveScreenshot(driver, `form-dialog-focus-fr-${theme}`);
        await press(driver, Key.ESCAPE);
        const opener = await focusedIs(driver, { name: text('fr', 'users.create') }, 'the opening button after Escape');
        assert.equal(opener.ring, true, `the ring on the opening button (${theme})`);
      }
    });
  } finally {
    removeFolders(folders);
  }
});

test('a language switch turns the sign-in error and a page notice into the new language', async () => {
  const folders = freshFolders();
  try {
    await installWithClerk(folders);
    await withApp(folders, async (driver) => {
      await signIn(driver, ADMIN.username, 'mauvais-mot-de-passe');
      await waitForText(driver, text('fr', 'auth.invalidLogin'));
      await clickNamed(driver, text('fr', 'common.languageArabic'));
      await waitForText(driver, text('ar', 'auth.invalidLogin'));
      await saveScreenshot(driver, 'sign-in-error-switched-ar');
      await clickNamed(driver, text('ar', 'common.languageFrench'));
      await waitForText(driver, text('fr', 'auth.invalidLogin'));

      await typeInto(driver, 'login-password', ADMIN.password);
      await clickNamed(driver, text('fr', 'auth.login'));
      await waitForLayout(driver);
      await openFromSidebar(driver, 'Utilisateurs');
      await waitForText(driver, `@${CLERK.username}`);
      await clickNamed(driver, MENU_LABEL);
      await clickNamed(driver, text('fr', 'users.deactivate'), '[role="menuitem"]');
      await clickNamed(driver, text('fr', 'users.deactivate'), '[role="dialog"] button');
      await waitForText(driver, text('fr', 'users.deactivated'));

      await (await driver.findElement(By.css(`header button[title="${text('fr', 'topbar.language')}"]`))).click();
      await clickNamed(driver, `🇲🇦 ${text('fr', 'common.languageArabic')}`, '[role="menuitemradio"]');
      await waitForText(driver, text('ar', 'users.deactivated'));
      await saveScreenshot(driver, 'users-notice-switched-ar');
    });
  } finally {
    removeFolders(folders);
  }
});

// Where the sidebar stands: every link inside the navigation's visible box, and the layout itself (the
// page's own content set aside, since a long page scrolls as pages do) as tall as the window.
function sidebarFit(driver) {
  return driver.executeScript(`
    const main = document.querySelector('#main-content');
    const shown = main.style.display;
    main.style.display = 'none';
    const pageHeight = document.documentElement.scrollHeight;
    main.style.display = shown;
    const nav = document.querySelector('#primary-navigation');
    const box = nav.getBoundingClientRect();
    const links = Array.from(nav.querySelectorAll('a'));
    const outside = links.filter((link) => {
      const rect = link.getBoundingClientRect();
      return rect.top < box.top - 0.5 || rect.bottom > box.bottom + 0.5;
    }).map((link) => link.title);
    const active = nav.querySelector('a[aria-current="page"]');
    const activeRect = active && active.getBoundingClientRect();
    return {
      links: links.length,
      outside,
      scrolls: nav.scrollHeight > nav.clientHeight,
      pageHeight,
      windowHeight: innerHeight,
      activeShown: !!activeRect && activeRect.top >= box.top - 0.5 && activeRect.bottom <= box.bottom + 0.5,
    };`);
}

async function resizeTo(driver, width, height) {
  await driver.manage().window().setRect({ width, height });
  await eventually(async () => {
    const size = await driver.executeScript('return [innerWidth, innerHeight];');
    return size[0] === width && size[1] === height;
  }, { what: `the window at ${width}×${height}` });
}

test('the sidebar: every entry without scrolling at 1366×768 and, collapsed, at 1100×650; the active entry in view', async () => {
  const folders = freshFolders();
  try {
    await setUpInstallation(folders);
    await withApp(folders, async (driver) => {
      await signIn(driver, ADMIN.username, ADMIN.password);
      await waitForLayout(driver);
      await eventually(async () => (await sidebarFit(driver)).links === 14, { what: 'the 14 entries of the administrator' });
      for (const language of ['fr', 'ar']) {
        for (const theme of ['light', 'dark']) {
          await driver.executeScript('localStorage.setItem(arguments[0], arguments[1]);', PREFERENCES,
            JSON.stringify({ state: { theme, language }, version: 0 }));
          await resizeTo(driver, 1366, 768);
          await driver.navigate().refresh();
          await waitForLayout(driver);
          await eventually(async () => (await sidebarFit(driver)).links === 14, { what: 'the entries after the reload' });
          const wide = await sidebarFit(driver);
          assert.deepEqual(wide.outside, [], `every entry in view at 1366×768 (${language}, ${theme})`);
          assert.equal(wide.scrolls, false);
          assert.ok(wide.pageHeight <= wide.windowHeight, `the page is the window's height (${wide.pageHeight})`);
          await saveScreenshot(driver, `sidebar-1366x768-${language}-${theme}`);

          await (await driver.findElement(By.css('button[aria-controls="primary-navigation"]'))).click();
          await resizeTo(driver, 1100, 650);
          const narrow = await eventually(async () => {
            const fit = await sidebarFit(driver);
            return fit.windowHeight === 650 ? fit : null;
          }, { what: 'the collapsed sidebar at the minimum size' });
          assert.deepEqual(narrow.outside, [], `every entry in view collapsed at 1100×650 (${language}, ${theme})`);
          assert.ok(narrow.pageHeight <= narrow.windowHeight, `the page is the window's height collapsed (${narrow.pageHeight})`);
          await saveScreenshot(driver, `sidebar-1100x650-collapsed-${language}-${theme}`);

          // Expanded at the minimum size every entry fits (the short-window packing), and the active entry is in view.
          await (await driver.findElement(By.css('button[aria-controls="primary-navigation"]'))).click();
          const lastTitle = text(language, 'navigation.backup');
          await driver.executeScript(`document.querySelector('#primary-navigation a[title="' + arguments[0] + '"]').click();`, lastTitle);
          await eventually(async () => (await sidebarFit(driver)).activeShown, { what: `the active entry in view (${language})` });
          const expanded = await sidebarFit(driver);
          assert.ok(expanded.pageHeight <= expanded.windowHeight, `the page is the window's height expanded (${expanded.pageHeight})`);
          await saveScreenshot(driver, `sidebar-1100x650-active-last-${language}-${theme}`);
        }
      }
    });
  } finally {
    removeFolders(folders);
  }
});

// The focused element's id, whether it is marked invalid, and the boxed alert shown, if any.
function focusAndAlert(driver) {
  return driver.executeScript(`
    const element = document.activeElement;
    const alert = document.querySelector('[role="alert"]');
    return {
      id: element && element.id,
      pressed: element && element.getAttribute('aria-pressed'),
      heading: element && element.tagName === 'H1',
      invalid: element && element.getAttribute('aria-invalid') === 'true',
      alert: alert ? alert.textContent : null,
      boxed: !!alert && getComputedStyle(alert).borderTopStyle !== 'none' && parseFloat(getComputedStyle(alert).borderTopWidth) > 0,
    };`);
}

async function focusOn(driver, expected, what) {
  return eventually(async () => {
    const now = await focusAndAlert(driver);
    return Object.entries(expected).every(([key, value]) => now[key] === value) ? now : false;
  }, { what });
}

test('the wizard: each step opens on its first control, Enter goes forward, an error takes the focus', async () => {
  const folders = freshFolders();
  try {
    await withApp(folders, async (driver) => {
      await waitForText(driver, 'Bienvenue dans Tavrel Orvanta');
      await focusOn(driver, { pressed: 'true' }, 'the chosen language on the first step');
      await clickNamed(driver, text('fr', 'setup.continue'));
      await focusOn(driver, { id: 'setup-company' }, 'the company name on the second step');
      await press(driver, 'Atlas SARL', Key.TAB, 'Rabat', Key.ENTER);
      // Neither a telephone nor an e-mail: the boxed contact error takes the focus.
      const contact = await focusOn(driver, { alert: text('fr', 'recovery.errors.SETUP_CONTACT') }, 'the contact error');
      assert.equal(contact.boxed, true);
      await (await driver.findElement(By.id('setup-email'))).sendKeys('rh@atlas.ma', Key.ENTER);
      await focusOn(driver, { id: 'setup-fullname' }, 'the full name on the third step');
      await press(driver, ADMIN.fullName, Key.TAB, ADMIN.username, Key.TAB, ADMIN.password);
      await (await driver.findElement(By.id('setup-confirm'))).sendKeys(ADMIN.password, Key.ENTER);
      await focusOn(driver, { heading: true }, 'the review heading on the last step');
      await saveScreenshot(driver, 'setup-review-keyboard-fr');
    });
  } finally {
    removeFolders(folders);
  }
});

test('recovery and the forced change open on their first field; their errors are boxed, mark the field and take the focus', async () => {
  const folders = freshFolders();
  const temporary = 'temporaire-2026';
  try {
    await setUpInstallation(folders, async (ipc) => {
      const roles = await expectOk(await ipc.send('get_roles', {}), 'roles');
      const created = await expectOk(await ipc.send('create_user', { input: { ...CLERK, roleId: roles[0].id } }), 'user');
      const users = await expectOk(await ipc.send('list_users', {}), 'users');
      const clerk = users.find((user) => user.username === CLERK.username) ?? created;
      await expectOk(await ipc.send('reset_user_password', { id: clerk.id, newPassword: temporary }), 'reset');
    });
    await withApp(folders, async (driver) => {
      for (const language of ['fr', 'ar']) {
        await driver.executeScript('localStorage.setItem(arguments[0], arguments[1]);', PREFERENCES,
          JSON.stringify({ state: { theme: language === 'fr' ? 'light' : 'dark', language }, version: 0 }));
        await driver.navigate().refresh();
        await waitForText(driver, text(language, 'auth.loginTitle'));
        await clickNamed(driver, text(language, 'recovery.forgot'));
        await focusOn(driver, { id: 'recovery-owner-key' }, 'the owner key field');
        await press(driver, 'CLE-INCONNUE', Key.TAB, 'court');
        await (await driver.findElement(By.id('recovery-confirm'))).sendKeys('court', Key.ENTER);
        const policy = await focusOn(driver, { id: 'recovery-new-password', invalid: true }, 'the new password, marked invalid');
        assert.equal(policy.alert, text(language, 'recovery.errors.PASSWORD_POLICY'));
        assert.equal(policy.boxed, true, 'the error is the boxed alert');
        await saveScreenshot(driver, `recovery-error-${language}`);
        if (language === 'ar') {
          // The file type keeps its dot before its name, and the rule's full stop ends the Arabic sentence.
          await (await driver.findElement(By.id('recovery-support'))).click();
          await waitForText(driver, '.tavrel-recovery');
          const sides = await driver.executeScript(`
            const at = (node, offset) => { const range = document.createRange(); range.setStart(node, offset); range.setEnd(node, offset + 1); return range.getBoundingClientRect(); };
            const find = (root, needle) => { const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
              for (let node = walker.nextNode(); node; node = walker.nextNode()) if (node.data.includes(needle)) return node; return null; };
            const code = find(document.body, '.tavrel-recovery');
            const rule = document.getElementById('recovery-password-rule');
            const stop = find(rule, '.');
            const last = stop.data.lastIndexOf('.');
            const whole = document.createRange();
            whole.selectNodeContents(rule);
            const ruleBox = whole.getBoundingClientRect();
            return { dot: at(code, code.data.indexOf('.')).left, name: at(code, code.data.indexOf('t')).left,
                     stop: at(stop, last).left, ruleLeft: ruleBox.left, ruleText: rule.textContent };`);
          assert.ok(sides.dot < sides.name, 'the dot is on the left of "tavrel-recovery"');
          assert.ok(sides.stop - sides.ruleLeft < 2, `the full stop ends the line on the left: ${JSON.stringify(sides)}`);
          await saveScreenshot(driver, 'recovery-support-codes-ar');
        }
        await clickNamed(driver, text(language, 'recovery.back'));
      }

      await waitForText(driver, text('ar', 'auth.loginTitle'));
      await typeInto(driver, 'login-username', CLERK.username);
      await typeInto(driver, 'login-password', temporary);
      await clickNamed(driver, text('ar', 'auth.login'));
      await waitForText(driver, text('ar', 'recovery.forced'), 30_000);
      await focusOn(driver, { id: 'forced-new-password' }, 'the new password of the forced change');
      await press(driver, 'un-nouveau-secret');
      await (await driver.findElement(By.id('forced-confirm'))).sendKeys('un-autre-secret', Key.ENTER);
      const mismatch = await focusOn(driver, { id: 'forced-confirm', invalid: true }, 'the confirmation, marked invalid');
      assert.equal(mismatch.alert, text('ar', 'recovery.errors.MISMATCH'));
      assert.equal(mismatch.boxed, true);
      await saveScreenshot(driver, 'forced-change-error-ar-dark');
    });
  } finally {
    removeFolders(folders);
  }
});

// Where the focus is after an action: the element's tag, label or text, whether it is inside a
// dialog, whether it is marked invalid or is the error box, and whether it is inside the window.
function focusPlace(driver) {
  return driver.executeScript(`
    const element = document.activeElement;
    if (!element || element === document.body || element === document.documentElement) return null;
    const rect = element.getBoundingClientRect();
    return {
      tag: element.tagName.toLowerCase(),
      type: element.getAttribute('type'),
      name: (element.getAttribute('aria-label') || element.textContent || '').trim(),
      id: element.id,
      inDialog: !!element.closest('[role="dialog"]'),
      invalid: element.getAttribute('aria-invalid') === 'true',
      alert: element.getAttribute('role') === 'alert',
      inView: rect.bottom > 0 && rect.top < innerHeight && rect.height > 0,
    };`);
}

async function focusPlaceIs(driver, expected, what) {
  return eventually(async () => {
    const now = await focusPlace(driver);
    return now && Object.entries(expected).every(([key, value]) => now[key] === value) ? now : false;
  }, { what });
}

const DUPLICATE_CIN = 'AB123456';
const LEAVE_DAY = '2025-06-16';

// 45 employees (three pages of the list), the first with a CIN and a pending one-day leave request.
async function installWithStaff(folders) {
  await setUpInstallation(folders, async (ipc) => {
    const login = await expectOk(await ipc.send('login', { username: ADMIN.username, password: ADMIN.password, rememberMe: false }), 'login');
    const userId = login.user.id;
    const first = await expectOk(await ipc.send('create_employee', {
      userId, input: { firstName: 'Amal', lastName: 'Bennani', cin: DUPLICATE_CIN, hireDate: '2025-01-02' },
    }), 'employee');
    for (let index = 1; index < 45; index += 1) {
      await expectOk(await ipc.send('create_employee', {
        userId, input: { firstName: `Prénom${String(index).padStart(2, '0')}`, lastName: 'Zeroual', hireDate: '2025-01-02' },
      }), `employee ${index}`);
    }
    await expectOk(await ipc.send('upsert_leave_entitlement', {
      userId, input: { employeeId: first.id, leaveTypeId: 'lt-annual', periodYear: 2025, entitledMinutes: 1080 },
    }), 'entitlement');
    await expectOk(await ipc.send('create_leave_request', {
      userId,
      input: { employeeId: first.id, leaveTypeId: 'lt-annual', startDate: LEAVE_DAY, endDate: LEAVE_DAY, startPeriod: 'FULL', endPeriod: 'FULL', reason: 'Famille' },
    }), 'leave request');
  });
}

test('after an action the focus stays where the user works: paging, the punch dialog, leave decisions, a refused save', async () => {
  const folders = freshFolders();
  try {
    await installWithStaff(folders);
    await withApp(folders, async (driver) => {
      await signIn(driver, ADMIN.username, ADMIN.password);
      await waitForLayout(driver);

      // Paging with the keyboard: the list reloads under the pager, the focus stays on "Suivant".
      await openFromSidebar(driver, text('fr', 'navigation.employees'));
      await waitForText(driver, 'Amal Bennani');
      const next = text('fr', 'pagination.next');
      await focusNamed(driver, next);
      await press(driver, Key.ENTER);
      await eventually(async () => /^\s*2\s*\/\s*3\s*$/.test(await driver.executeScript(
        `return document.querySelector('[data-testid="pagination-indicator"]')?.textContent ?? '';`)), { what: 'the second page' });
      await focusPlaceIs(driver, { tag: 'button', name: next }, 'the focus on "Suivant" after paging');
      await press(driver, Key.ENTER);
      await focusPlaceIs(driver, { tag: 'button', name: text('fr', 'pagination.previous') }, 'the focus on "Précédent" once "Suivant" is off on the last page');

      // The quick-punch dialog opens with the focus inside, and Escape closes it.
      await goTo(driver, '/attendance');
      const punch = `${text('fr', 'attendance.quickPunch')} · Amal Bennani`;
      await focusNamed(driver, punch);
      await press(driver, Key.ENTER);
      await eventually(() => driver.executeScript(
        `const search = document.querySelector('[role="dialog"] input[type="search"]'); return !!search && !search.disabled;`),
      { what: 'the punch dialog loaded' });
      await focusPlaceIs(driver, { inDialog: true }, 'the focus inside the punch dialog');
      await saveScreenshot(driver, 'quick-punch-focus-fr');
      await press(driver, Key.ESCAPE);
      await eventually(async () => (await driver.findElements(By.css('[role="dialog"]'))).length === 0, { what: 'the punch dialog closed by Escape' });

      // Leave detail: Approuver, then Confirmer, with Enter; the focus stays in the modal and Escape closes it.
      await goTo(driver, '/leaves');
      await waitForText(driver, 'Amal Bennani');
      await clickNamed(driver, `${text('fr', 'leave.details')} · Amal Bennani`);
      await focusNamed(driver, text('fr', 'leave.actions.approve'), '[role="dialog"] button');
      await press(driver, Key.ENTER);
      await focusPlaceIs(driver, { inDialog: true, type: 'submit', name: text('fr', 'leave.confirm') }, 'the confirm button');
      await press(driver, Key.ENTER);
      await waitForText(driver, text('fr', 'leave.actions.cancel'));
      await focusPlaceIs(driver, { inDialog: true, name: text('fr', 'leave.close') }, 'the close button after the decision');
      await saveScreenshot(driver, 'leave-decided-focus-fr');
      await press(driver, Key.ESCAPE);
      await eventually(async () => (await driver.findElements(By.css('[role="dialog"]'))).length === 0, { what: 'the detail closed by Escape' });

      // A duplicate CIN refused from the bottom of the long form: the error in view, with the focus.
      await goTo(driver, '/employees/new');
      await (await eventually(async () => (await driver.findElements(By.css('input[name="firstName"]')))[0], { what: 'the form' })).sendKeys('Nora');
      await (await driver.findElement(By.css('input[name="lastName"]'))).sendKeys('Tazi');
      await (await driver.findElement(By.css('input[name="cin"]'))).sendKeys(DUPLICATE_CIN);
      await focusNamed(driver, text('fr', 'employees.saveEmployee'), 'form button[type="submit"]');
      await press(driver, Key.ENTER);
      const refused = await eventually(async () => {
        const now = await focusPlace(driver);
        return now && (now.invalid || now.alert) ? now : false;
      }, { what: 'the first error, focused' });
      assert.equal(refused.inView, true, `the focused error is in the window: ${JSON.stringify(refused)}`);
      await saveScreenshot(driver, 'employee-duplicate-cin-focus-fr');

      // The refusal follows a switch to Arabic: the box says it in the language of the moment.
      const duplicate = text('fr', 'common.errors.duplicate');
      assert.equal(await driver.executeScript(`return document.getElementById('employee-form-error')?.textContent;`), duplicate);
      await (await driver.findElement(By.css(`header button[title="${text('fr', 'topbar.language')}"]`))).click();
      await clickNamed(driver, `🇲🇦 ${text('fr', 'common.languageArabic')}`, '[role="menuitemradio"]');
      await eventually(async () => (await driver.executeScript(
        `return document.getElementById('employee-form-error')?.textContent;`)) === text('ar', 'common.errors.duplicate'),
      { what: 'the refusal in Arabic' });
      await saveScreenshot(driver, 'employee-duplicate-cin-switched-ar');
    });
  } finally {
    removeFolders(folders);
  }
});
