// Leave and absences as a person meets them, in French and in Arabic: the leave page's counters, an
// entitlement set from the balances tab, a request approved then cancelled with its history, the
// balance and the day board following each decision; the absences page with its duration check,
// its unsaved-changes question and the justification; the profile's three leave tabs with the
// employee fixed, and the six tabs of a user who may read neither leave nor absences.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { freshFolders, removeFolders, eventually, leftoverProcesses, sql } from './harness.mjs';
import {
  ADMIN,
  bodyText,
  clickNamed,
  expectOk,
  openFromSidebar,
  saveScreenshot,
  setControl,
  setPreferences,
  setUpInstallation,
  signIn,
  text,
  waitForLayout,
  waitForText,
  withApp,
} from './interface_support.mjs';
import { accessibilityFindings } from './accessibility_check.mjs';

after(() => {
  assert.deepEqual(leftoverProcesses(), []);
});

// A Monday of the default schedule, and its year.
const DAY = '2025-06-16';
const YEAR = '2025';
const READER = { fullName: 'Nadia Berrada', username: 'nadia.dossiers', password: 'dossiers-sans-conges' };

// "1 h 05", Arabic "1 س 05 د", as the screens show durations.
function duration(language, minutes) {
  const text = `${Math.floor(minutes / 60)} ${language === 'ar' ? 'س' : 'h'} ${String(minutes % 60).padStart(2, '0')}`;
  return language === 'ar' ? `${text} د` : text;
}

// Moves inside the page's router, as a link would.
async function goTo(driver, address) {
  await driver.executeScript(
    `window.history.pushState({}, '', arguments[0]); window.dispatchEvent(new PopStateEvent('popstate'));`,
    address,
  );
}

// The number under a counter's caption, or null while it is not shown.
function counter(driver, label) {
  return driver.executeScript(
    `const caption = Array.from(document.querySelectorAll('main p')).find((p) => p.textContent === arguments[0]);
     return caption ? caption.nextElementSibling.textContent.trim() : null;`,
    label,
  );
}

// The text of the balance card that reads "Disponible", or null.
function balanceCard(driver, available) {
  return driver.executeScript(
    `const caption = Array.from(document.querySelectorAll('main li p')).find((p) => p.textContent === arguments[0]);
     return caption ? caption.closest('li').innerText : null;`,
    available,
  );
}

// Chooses the employee of the balances tab once its options have loaded.
async function chooseEmployee(driver, employeeId) {
  await eventually(async () => (await count(driver, `main select[name="employeeId"] option[value="${employeeId}"]`)) === 1, {
    what: 'the employee options',
  });
  await setControl(driver, 'main select[name="employeeId"]', employeeId);
}

// How many elements match; read in the page, so a list redrawn meanwhile is never a stale handle.
function count(driver, css) {
  return driver.executeScript('return document.querySelectorAll(arguments[0]).length;', css);
}

function dialogText(driver) {
  return driver.executeScript(`return document.querySelector('[role="dialog"]')?.innerText ?? '';`);
}

async function waitInDialog(driver, wanted, what = wanted) {
  await eventually(async () => (await dialogText(driver)).includes(wanted), { what, timeoutMs: 20_000 });
}

// The names of the profile's tab strip, in order.
function profileTabs(driver, firstTab) {
  return driver.executeScript(
    `const first = Array.from(document.querySelectorAll('main button')).find((b) => b.textContent.trim() === arguments[0]);
     return first ? Array.from(first.parentElement.querySelectorAll('button')).map((b) => b.textContent.trim()) : [];`,
    firstTab,
  );
}

// One employee with a pending one-day request and an absence marked unjustified; a user whose role
// only views employees.
async function seed(ipc) {
  const login = await expectOk(
    await ipc.send('login', { username: ADMIN.username, password: ADMIN.password, rememberMe: false }),
    'login',
  );
  const userId = login.user.id;
  const employee = await expectOk(
    await ipc.send('create_employee', { userId, input: { firstName: 'Amal', lastName: 'Bennani', hireDate: '2025-01-02' } }),
    'employee',
  );
  const requestId = await expectOk(
    await ipc.send('create_leave_request', {
      userId,
      input: { employeeId: employee.id, leaveTypeId: 'lt-annual', startDate: DAY, endDate: DAY, startPeriod: 'FULL', endPeriod: 'FULL', reason: 'Famille' },
    }),
    'request',
  );
  const request = await expectOk(await ipc.send('get_leave_request', { userId, requestId }), 'request detail');
  const absenceId = await expectOk(
    await ipc.send('create_absence', {
      userId,
      input: { employeeId: employee.id, absenceDate: '2025-05-05', durationMinutes: 120, absenceType: 'Retard', reason: '', notes: '', justificationRequired: true },
    }),
    'absence',
  );
  await expectOk(await ipc.send('justify_absence', { userId, absenceId, input: { justificationStatus: 'UNJUSTIFIED' } }), 'justify');
  const roleId = await expectOk(
    await ipc.send('mutate_role', {
      input: { operation: 'create', name: 'Dossiers seulement', description: '', permissions: ['employees.view'] },
    }),
    'role',
  );
  await expectOk(await ipc.send('create_user', { input: { ...READER, roleId } }), 'user');
  return { employeeId: employee.id, minutes: request.requestedMinutes };
}

async function dayStatus(driver, expected) {
  await goTo(driver, '/');
  await goTo(driver, `/attendance?date=${DAY}`);
  await eventually(
    async () =>
      driver.executeScript(
        `const row = Array.from(document.querySelectorAll('table tbody tr')).find((r) => r.innerText.includes('Amal Bennani'));
         return !!row && row.innerText.includes(arguments[0]);`,
        expected,
      ),
    { what: `the day board showing ${expected}`, timeoutMs: 20_000 },
  );
}

async function leaveFlow(driver, language, folders, seeded) {
  const t = (key, values) => text(language, key, values);
  const findings = {};
  const check = async (screen) => {
    const found = await accessibilityFindings(driver);
    if (found.length > 0) findings[screen] = found;
  };

  // The overview: one pending, none approved, one unjustified absence (the administrator reads absences).
  await goTo(driver, '/leaves/balances');
  await waitForText(driver, t('leave.upcoming'));
  await eventually(async () => (await counter(driver, t('leave.metrics.pending'))) === '1', { what: 'one pending' });
  assert.equal(await counter(driver, t('leave.metrics.approved')), '0');
  assert.equal(await counter(driver, t('leave.metrics.absences')), '1');
  await waitForText(driver, t('leave.selectEmployee'));
  await saveScreenshot(driver, `leave-overview-${language}`);
  await check('overview and balances');

  // Balances: the year 0 hides the entitlement button; 18 h for the annual leave.
  await chooseEmployee(driver, seeded.employeeId);
  await waitForText(driver, t('leave.empty.balances'));
  await setControl(driver, 'main input[type="number"][max="9999"]', '0');
  await eventually(async () => !(await bodyText(driver)).includes(t('leave.setEntitlement')), { what: 'no entitlement button' });
  await setControl(driver, 'main input[type="number"][max="9999"]', YEAR);
  await clickNamed(driver, t('leave.setEntitlement'));
  await waitInDialog(driver, t('leave.entitlementHint', { year: YEAR }));
  await eventually(async () => (await count(driver, '[role="dialog"] select[name="leaveTypeId"] option[value="lt-annual"]')) === 1, {
    what: 'the leave types',
  });
  await setControl(driver, '[role="dialog"] select[name="leaveTypeId"]', 'lt-annual');
  await setControl(driver, `[role="dialog"] input[aria-label="${t('targeted.time.entitledMinutes')} — ${t('targeted.time.hours')}"]`, '18');
  await saveScreenshot(driver, `leave-entitlement-dialog-${language}`);
  await check('entitlement dialog');
  await clickNamed(driver, t('leave.save'), '[role="dialog"] button[type="submit"]');
  await eventually(async () => (await count(driver, '[role="dialog"]')) === 0, { what: 'the dialog closed' });
  await eventually(async () => ((await balanceCard(driver, t('leave.fields.availableMinutes'))) ?? '').includes(duration(language, 1080)), {
    what: 'the 18-hour balance',
  });
  await saveScreenshot(driver, `leave-balances-${language}`);

  // The request: approved, the balance and the day follow.
  await goTo(driver, '/leaves');
  await waitForText(driver, 'Amal Bennani');
  await clickNamed(driver, `${t('leave.details')} · Amal Bennani`);
  await waitInDialog(driver, t('leave.empty.history'));
  await eventually(async () => (await dialogText(driver)).includes(t('leave.actions.approve')), { what: 'the decisions' });
  await clickNamed(driver, t('leave.actions.approve'), '[role="dialog"] button');
  await waitInDialog(driver, t('leave.confirmHint'));
  await clickNamed(driver, t('leave.confirm'), '[role="dialog"] button[type="submit"]');
  await waitInDialog(driver, t('leave.actions.cancel'), 'the cancel decision');
  assert.ok((await dialogText(driver)).includes(t('leave.status.APPROVED')));
  await eventually(async () => (await counter(driver, t('leave.metrics.approved'))) === '1', { what: 'one approved' });
  await saveScreenshot(driver, `leave-approved-${language}`);
  await check('request detail, approved');
  await clickNamed(driver, t('leave.close'), '[role="dialog"] button');
  await approvalFollowers(driver, language, seeded);

  // Cancelled with a comment: the history reads Approuvé › Annulé with the comment.
  await goTo(driver, '/leaves');
  await waitForText(driver, 'Amal Bennani');
  await clickNamed(driver, `${t('leave.details')} · Amal Bennani`);
  await waitInDialog(driver, t('leave.actions.cancel'), 'the cancel decision');
  await clickNamed(driver, t('leave.actions.cancel'), '[role="dialog"] button');
  await waitInDialog(driver, t('leave.cancelHint'));
  await setControl(driver, '[role="dialog"] textarea[name="comment"]', 'Mission maintenue');
  await check('cancel confirmation');
  await clickNamed(driver, t('leave.confirm'), '[role="dialog"] button[type="submit"]');
  await waitInDialog(driver, 'Mission maintenue');
  const history = await driver.executeScript(
    `return Array.from(document.querySelectorAll('[role="dialog"] ol li')).map((li) => li.innerText.replace(/\\s+/g, ' '));`,
  );
  assert.equal(history.length, 2);
  assert.ok(history[1].startsWith(`${t('leave.status.APPROVED')} › ${t('leave.status.CANCELLED')}`), history[1]);
  assert.ok(history[1].includes('Mission maintenue'));
  assert.ok(!history[0].includes('Mission'));
  await saveScreenshot(driver, `leave-cancelled-${language}`);
  await clickNamed(driver, t('leave.close'), '[role="dialog"] button');
  assert.equal(sql(folders, `SELECT status FROM leave_requests`), 'CANCELLED');
  await dayStatus(driver, t('attendance.status.absent'));

  // The balance is whole again.
  await goTo(driver, '/leaves/balances');
  await chooseEmployee(driver, seeded.employeeId);
  await setControl(driver, 'main input[type="number"][max="9999"]', YEAR);
  await eventually(async () => ((await balanceCard(driver, t('leave.fields.availableMinutes'))) ?? '').includes(duration(language, 1080)), {
    what: 'the balance after the cancellation',
  });
  assert.deepEqual(findings, {}, `serious or critical accessibility findings:\n${JSON.stringify(findings, null, 2)}`);
}

// Approval moves the day to "on leave" and takes the request's minutes off the balance.
async function approvalFollowers(driver, language, seeded) {
  const t = (key, values) => text(language, key, values);
  await dayStatus(driver, t('attendance.status.onLeave'));
  await goTo(driver, '/leaves/balances');
  await chooseEmployee(driver, seeded.employeeId);
  await setControl(driver, 'main input[type="number"][max="9999"]', YEAR);
  await eventually(
    async () => ((await balanceCard(driver, t('leave.fields.availableMinutes'))) ?? '').includes(duration(language, 1080 - seeded.minutes)),
    { what: 'the balance after the approval' },
  );
}

async function absencesFlow(driver, language, folders, seeded) {
  const t = (key, values) => text(language, key, values);
  const findings = {};
  const check = async (screen) => {
    const found = await accessibilityFindings(driver);
    if (found.length > 0) findings[screen] = found;
  };
  await openFromSidebar(driver, t('navigation.absences'));
  await waitForText(driver, t('leave.absenceHint'));
  await waitForText(driver, 'Retard');
  await check('absences list');

  // A changed create dialog asks before closing.
  await clickNamed(driver, t('leave.newAbsence'));
  await waitInDialog(driver, t('workflow.singleDay'));
  await setControl(driver, '[role="dialog"] input[name="absenceType"]', 'Maladie');
  await clickNamed(driver, t('leave.close'), '[role="dialog"] button');
  await waitForText(driver, t('suite.dirtyTitle'));
  await saveScreenshot(driver, `absence-dirty-${language}`);
  await clickNamed(driver, t('suite.leave'), '[role="dialog"] button');
  await eventually(async () => (await count(driver, '[role="dialog"]')) === 0, { what: 'no dialog' });

  // The duration left untouched is refused by its input and nothing is sent.
  await clickNamed(driver, t('leave.newAbsence'));
  await waitInDialog(driver, t('workflow.singleDay'));
  await eventually(async () => (await count(driver, `[role="dialog"] select[name="employeeId"] option[value="${seeded.employeeId}"]`)) === 1, {
    what: 'the employees',
  });
  await setControl(driver, '[role="dialog"] select[name="employeeId"]', seeded.employeeId);
  await setControl(driver, '[role="dialog"] input[name="absenceDate"]', '2025-06-18');
  await setControl(driver, '[role="dialog"] input[name="absenceType"]', 'Maladie');
  await clickNamed(driver, t('leave.save'), '[role="dialog"] button[type="submit"]');
  await waitInDialog(driver, t('targeted.time.range'));
  assert.equal(sql(folders, 'SELECT COUNT(*) FROM absence_records'), '1');
  await saveScreenshot(driver, `absence-duration-refused-${language}`);
  await check('absence dialog with its refusal');
  await setControl(driver, `[role="dialog"] input[aria-label="${t('targeted.time.durationMinutes')} — ${t('targeted.time.hours')}"]`, '2');
  await clickNamed(driver, t('leave.save'), '[role="dialog"] button[type="submit"]');
  await eventually(async () => (await count(driver, '[role="dialog"]')) === 0, { what: 'the dialog closed' });
  await waitForText(driver, 'Maladie');
  assert.ok((await bodyText(driver)).includes(t('leave.status.RECORDED')));
  assert.equal(sql(folders, `SELECT status || '|' || duration_minutes FROM absence_records WHERE absence_type = 'Maladie'`), 'RECORDED|120');
  await saveScreenshot(driver, `absences-list-${language}`);

  // Justified from its detail.
  await driver.executeScript(
    `const row = Array.from(document.querySelectorAll('main table tbody tr')).find((r) => r.innerText.includes('Maladie'));
     row.querySelector('button').click();`,
  );
  await waitInDialog(driver, t('workflow.recordDetails'));
  await clickNamed(driver, t('leave.justify'), '[role="dialog"] button');
  await setControl(driver, '[role="dialog"] select[name="justificationStatus"]', 'JUSTIFIED');
  await check('absence detail with the justification form');
  await clickNamed(driver, t('leave.save'), '[role="dialog"] button[type="submit"]');
  await eventually(async () => (await count(driver, '[role="dialog"] select[name="justificationStatus"]')) === 0, {
    what: 'the justification saved',
  });
  await waitInDialog(driver, t('leave.status.JUSTIFIED'));
  await saveScreenshot(driver, `absence-justified-${language}`);
  await clickNamed(driver, t('leave.close'), '[role="dialog"] button');
  assert.equal(sql(folders, `SELECT status || '|' || justification_status FROM absence_records WHERE absence_type = 'Maladie'`), 'JUSTIFIED|JUSTIFIED');
  assert.deepEqual(findings, {}, `serious or critical accessibility findings:\n${JSON.stringify(findings, null, 2)}`);
}

async function profileFlow(driver, language, seeded) {
  const t = (key, values) => text(language, key, values);
  await goTo(driver, `/employees/${seeded.employeeId}`);
  await eventually(async () => (await profileTabs(driver, t('employees.tabPersonal'))).length === 9, { what: 'nine tabs' });
  const tabs = await profileTabs(driver, t('employees.tabPersonal'));
  assert.deepEqual(tabs.slice(5), [t('leave.requests'), t('leave.balances'), t('leave.absences'), t('employees.tabHistory')]);
  for (const [tab, shown] of [
    [t('leave.requests'), t('leave.status.CANCELLED')],
    [t('leave.balances'), t('leave.fields.availableMinutes')],
    [t('leave.absences'), 'Maladie'],
  ]) {
    await clickNamed(driver, tab, 'main button');
    if (tab === t('leave.balances')) {
      await waitForText(driver, t('leave.fields.periodYear'));
      await setControl(driver, 'main input[type="number"][max="9999"]', YEAR);
    }
    await waitForText(driver, shown);
    // The panel belongs to the employee: no employee choice.
    assert.equal((await count(driver, 'main select[name="employeeId"]')), 0, tab);
  }
  await saveScreenshot(driver, `profile-absences-tab-${language}`);
}

async function signOutIn(driver, language) {
  await clickNamed(driver, text(language, 'topbar.profile'));
  await clickNamed(driver, text(language, 'topbar.logout'));
  await waitForText(driver, text(language, 'auth.loginTitle'));
}

for (const language of ['fr', 'ar']) {
  test(`leave and absences in ${language === 'fr' ? 'French' : 'Arabic'}: overview, decisions, balances, absences, profile tabs`, async () => {
    const folders = freshFolders();
    try {
      const { seeded } = await setUpInstallation(folders, seed);
      await withApp(folders, async (driver) => {
        if (language === 'ar') await setPreferences(driver, JSON.stringify({ state: { language: 'ar' }, version: 0 }));
        await signIn(driver, ADMIN.username, ADMIN.password, language);
        await waitForLayout(driver);
        await leaveFlow(driver, language, folders, seeded);
        await absencesFlow(driver, language, folders, seeded);
        await profileFlow(driver, language, seeded);
        await signOutIn(driver, language);
        await signIn(driver, READER.username, READER.password, language);
        await waitForLayout(driver);
        await goTo(driver, `/employees/${seeded.employeeId}`);
        await eventually(async () => (await profileTabs(driver, text(language, 'employees.tabPersonal'))).length === 6, { what: 'six tabs' });
        await saveScreenshot(driver, `profile-six-tabs-${language}`);
      });
    } finally {
      removeFolders(folders);
    }
  });
}
