// The focus keeper as a person meets it, by keyboard, in French and in Arabic: a list that reloads
// under the control in use (its page size, a row archived or restored from its menu, a day
// corrected on the timesheet) gives the focus back to that control or to the one that took its
// place, and a focus the keeper parked while it waited stays where the user goes on working.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { freshFolders, removeFolders, eventually, leftoverProcesses } from './harness.mjs';
import {
  ADMIN, PREFERENCES, controlValue, expectOk, focusNamed, goTo, press, saveScreenshot, setControl, setUpInstallation,
  signIn, text, todayKey, waitForLayout, waitForText, withApp,
} from './interface_support.mjs';
import { By, Key } from './interface_webdriver.mjs';

after(() => {
  assert.deepEqual(leftoverProcesses(), []);
});

// The key of `day` in the month before the current one (in the company's zone).
function previousMonthDay(day) {
  const [year, month] = todayKey().split('-').map(Number);
  const previous = month === 1 ? { year: year - 1, month: 12 } : { year, month: month - 1 };
  return `${previous.year}-${String(previous.month).padStart(2, '0')}-${String(day).padStart(2, '0')}`;
}
const CORRECTED_DAYS = [previousMonthDay(1), previousMonthDay(9)];

// 25 employees (two pages of 20), the first of them with two worked days last month: the 1st and the 9th.
async function installWithStaff(folders) {
  await setUpInstallation(folders, async (ipc) => {
    const login = await expectOk(await ipc.send('login', { username: ADMIN.username, password: ADMIN.password, rememberMe: false }), 'login');
    const userId = login.user.id;
    const first = await expectOk(await ipc.send('create_employee', {
      userId, input: { firstName: 'Amal', lastName: 'Bennani', hireDate: '2025-01-02' },
    }), 'employee');
    for (let index = 1; index < 25; index += 1) {
      await expectOk(await ipc.send('create_employee', {
        userId, input: { firstName: `Prénom${String(index).padStart(2, '0')}`, lastName: 'Zeroual', hireDate: '2025-01-02' },
      }), `employee ${index}`);
    }
    for (const day of CORRECTED_DAYS) {
      for (const [type, time] of [['CHECK_IN', '08:30'], ['CHECK_OUT', '17:30']]) {
        await expectOk(await ipc.send('record_attendance_event', {
          userId, payload: { employee_id: first.id, event_type: type, date_key: day, time_key: time },
        }), `punch of ${day}`);
      }
    }
  });
}

// The names of the list's rows, in order.
function rowNames(driver) {
  return driver.executeScript(
    `return Array.from(document.querySelectorAll('table tbody tr')).map((row) => row.cells[0].innerText.split('\\n')[0].trim());`,
  );
}

// The focused control: its tag, name attribute, label or text, whether it is in view, and the
// first cell of its table row.
function focusedControl(driver) {
  return driver.executeScript(`
    const element = document.activeElement;
    if (!element || element === document.body) return null;
    const rect = element.getBoundingClientRect();
    return {
      tag: element.tagName.toLowerCase(),
      field: element.getAttribute('name'),
      name: (element.getAttribute('aria-label') || element.textContent || '').trim(),
      inView: rect.top >= 0 && rect.bottom <= innerHeight && rect.height > 0,
      row: element.closest('tr')?.cells[0].innerText.trim() ?? null,
    };`);
}

async function controlFocused(driver, expected, what) {
  let last = null;
  try {
    return await eventually(async () => {
      last = await focusedControl(driver);
      return last && Object.entries(expected).every(([key, value]) => last[key] === value) ? last : false;
    }, { what, timeoutMs: 20_000 });
  } catch (error) {
    throw new Error(`${error.message}; the focus is on ${JSON.stringify(last)}`);
  }
}

test('by keyboard in French and Arabic: the page size, a row menu, a user typing where the focus waits, a corrected day', async () => {
  const folders = freshFolders();
  try {
    await installWithStaff(folders);
    await withApp(folders, async (driver) => {
      await signIn(driver, ADMIN.username, ADMIN.password);
      await waitForLayout(driver);
      for (const language of ['fr', 'ar']) {
        const t = (key, values) => text(language, key, values);
        await driver.executeScript('localStorage.setItem(arguments[0], arguments[1]);', PREFERENCES,
          JSON.stringify({ state: { language }, version: 0 }));
        await goTo(driver, '/employees');
        await driver.navigate().refresh();
        await waitForText(driver, 'Amal Bennani', 30_000);

        // 20 → 50 rows by the page-size select: the list reloads under it, the select keeps the focus.
        await eventually(() => driver.executeScript(
          `const select = document.querySelector('nav select');
           if (!select) return false;
           select.scrollIntoView({ block: 'center' });
           select.focus();
           return document.activeElement === select;`), { what: 'the page-size select' });
        await press(driver, Key.ARROW_DOWN);
        await eventually(async () => (await rowNames(driver)).length > 20, { what: 'the rows of a 50-row page' });
        // The window brings a focused control into view a moment after the focus lands on it.
        await controlFocused(driver, { tag: 'select', inView: true }, 'the page-size select, in view, after 50 rows');
        assert.equal(await controlValue(driver, 'nav select'), '50');

        // Archive from a row menu: the row leaves the active list, the next row's menu takes the focus.
        let names = await rowNames(driver);
        const archived = names[1];
        const next = names[2];
        await focusNamed(driver, t('ux.rowActions', { name: archived }));
        await press(driver, Key.ENTER);
        await controlFocused(driver, { name: t('common.edit') }, 'the first entry of the row menu');
        await press(driver, Key.ARROW_DOWN);
        await controlFocused(driver, { name: t('common.archive') }, 'the archive entry');
        await press(driver, Key.ENTER);
        await controlFocused(driver, { name: t('common.cancel') }, 'the confirmation on its safe action');
        await press(driver, Key.TAB);
        await controlFocused(driver, { name: t('common.archive') }, 'the confirm button');
        await press(driver, Key.ENTER);
        await waitForText(driver, t('employees.archivedSuccess'));
        await eventually(async () => !(await rowNames(driver)).includes(archived), { what: `${archived} gone from the list` });
        await controlFocused(driver, { name: t('ux.rowActions', { name: next }) }, 'the menu of the next row');

        // Restore with every status listed: the row stays, its own menu keeps the focus.
        await setControl(driver, 'select[name="status"]', '');
        await eventually(async () => (await rowNames(driver)).includes(archived), { what: `${archived} listed again` });
        await focusNamed(driver, t('ux.rowActions', { name: archived }));
        await press(driver, Key.ENTER);
        await controlFocused(driver, { name: t('common.edit') }, 'the first entry of the row menu');
        await press(driver, Key.ARROW_DOWN);
        await controlFocused(driver, { name: t('common.restore') }, 'the restore entry');
        await press(driver, Key.ENTER);
        await controlFocused(driver, { name: t('common.cancel') }, 'the confirmation on its safe action');
        await press(driver, Key.TAB);
        await controlFocused(driver, { name: t('common.restore') }, 'the confirm button');
        await press(driver, Key.ENTER);
        await waitForText(driver, t('employees.restoredSuccess'));
        await controlFocused(driver, { name: t('ux.rowActions', { name: archived }) }, 'the menu of the restored row');

        // The filters reset with Enter: their button goes, the focus waits on the status list beside
        // it. The user chooses another status there with the keys: the button comes back, the focus
        // stays in the list, and the next key chooses again.
        await setControl(driver, 'select[name="status"]', 'active');
        await (await driver.findElement(By.css('input[type="search"]'))).sendKeys('Zeroual');
        await focusNamed(driver, t('common.resetFilters'));
        await press(driver, Key.ENTER);
        await controlFocused(driver, { field: 'status' }, 'the status list beside the reset button');
        await press(driver, Key.ARROW_DOWN);
        await eventually(() => driver.executeScript(
          `return Array.from(document.querySelectorAll('button')).some((button) => button.textContent.trim() === arguments[0]);`,
          t('common.resetFilters')), { what: 'the reset button back' });
        await waitForText(driver, t('suite.noResultsBody'));
        await controlFocused(driver, { field: 'status' }, 'the status list, still');
        const chosen = await controlValue(driver, 'select[name="status"]');
        await press(driver, Key.ARROW_DOWN);
        await eventually(async () => (await controlValue(driver, 'select[name="status"]')) !== chosen, { what: 'another status chosen by key' });
        await saveScreenshot(driver, `focus-kept-status-${language}`);

        // A day corrected on the timesheet: the focus returns to that day's button, not the first day's.
        await goTo(driver, '/attendance/timesheet');
        await focusNamed(driver, t('polish.previousMonth'));
        await press(driver, Key.ENTER);
        await eventually(async () => JSON.stringify(await driver.executeScript(
          `return Array.from(document.querySelectorAll('table tbody tr')).map((row) => row.cells[0].innerText.split('\\n')[0].trim());`,
        )) === JSON.stringify(CORRECTED_DAYS), { what: `the days ${CORRECTED_DAYS}` });
        await eventually(() => driver.executeScript(
          `const row = Array.from(document.querySelectorAll('table tbody tr')).find((candidate) => candidate.cells[0].innerText.startsWith(arguments[0]));
           const button = row && row.querySelector('button');
           if (!button) return false;
           button.scrollIntoView({ block: 'center' });
           button.focus();
           return document.activeElement === button;`, CORRECTED_DAYS[1]), { what: `the button of ${CORRECTED_DAYS[1]}` });
        await press(driver, Key.ENTER);
        const reason = await eventually(async () => (await driver.findElements(By.css('[role="dialog"] textarea')))[0], { what: 'the correction dialog' });
        await reason.sendKeys(`Justificatif ${language}`);
        await focusNamed(driver, t('polish.validateAdjustment'), '[role="dialog"] button');
        await press(driver, Key.ENTER);
        await eventually(async () => (await driver.findElements(By.css('[role="dialog"]'))).length === 0, { what: 'the dialog closed' });
        const corrected = await controlFocused(driver, { name: t('polish.adjust') }, 'an adjust button after the correction');
        assert.match(corrected.row, new RegExp(`^${CORRECTED_DAYS[1]}`), `the corrected day's button: ${JSON.stringify(corrected)}`);
        await saveScreenshot(driver, `focus-corrected-day-${language}`);
      }
    });
  } finally {
    removeFolders(folders);
  }
});
