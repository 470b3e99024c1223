// The attendance office's screens in the real window, in French and in Arabic: a clock file
// imported from the day board (its preview, its count, the refused lines), a day corrected and
// locked on the monthly timesheet, the work schedules with an assignment, and overtime declared,
// approved and rejected.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { freshFolders, removeFolders, eventually, leftoverProcesses } from './harness.mjs';
import {
  ADMIN,
  bodyText,
  clickNamed,
  dialogAnswers,
  expectOk,
  openFromSidebar,
  saveScreenshot,
  setControl,
  setPreferences,
  setUpInstallation,
  signIn,
  text,
  todayKey,
  waitForLayout,
  waitForText,
  withApp,
} from './interface_support.mjs';
import { accessibilityFindings } from './accessibility_check.mjs';

after(() => {
  assert.deepEqual(leftoverProcesses(), []);
});

const DAY = todayKey();

// Two employees; answers their matricules.
async function seedStaff(ipc) {
  const login = await expectOk(await ipc.send('login', { username: ADMIN.username, password: ADMIN.password, rememberMe: false }), 'login');
  const userId = login.user.id;
  const matricules = [];
  for (const [firstName, lastName] of [['Amal', 'Bennani'], ['Badr', 'Chraibi']]) {
    const created = await expectOk(
      await ipc.send('create_employee', { userId, input: { firstName, lastName, hireDate: '2025-01-02' } }),
      'employee',
    );
    const employee = await expectOk(await ipc.send('get_employee', { userId, id: created.id }), 'read employee');
    matricules.push(employee.matricule);
  }
  return matricules;
}

// Replaces window.alert with a recorder, so the page's alerts can be read back.
async function recordAlerts(driver) {
  await driver.executeScript('window.__alerts = []; window.alert = (message) => window.__alerts.push(String(message));');
}

function lastAlert(driver) {
  return driver.executeScript('return (window.__alerts || []).at(-1) ?? null;');
}

async function noFindings(driver, what) {
  assert.deepEqual(await accessibilityFindings(driver), [], what);
}

async function importFlow(driver, language, folders, dialogs, matricules) {
  const t = (key, values) => text(language, key, values);
  const [first, second] = matricules;
  const good = path.join(folders.root, 'pointeuse-1.csv');
  fs.writeFileSync(
    good,
    [
      'Matricule;Date;Heure;Type',
      `${first};${DAY};08:30;0`,
      `${first};${DAY};17:45;1`,
      `${second},${DAY},09:10`,
      `${second.toLowerCase()};${DAY};12:00;1`,
      `${first};${DAY};12:00;2`,
    ].join('\r\n'),
  );
  const bad = path.join(folders.root, 'pointeuse-2.txt');
  fs.writeFileSync(bad, Array.from({ length: 7 }, (_, index) => `EMP-9999${index};${DAY};08:00;0`).join('\n'));

  await openFromSidebar(driver, t('navigation.attendance'));
  await waitForText(driver, t('attendance.title'));
  await clickNamed(driver, t('attendance.importBtn'), 'header button');
  await waitForText(driver, t('attendance.importBiometricTitle'));
  await noFindings(driver, 'the empty import dialog');

  dialogs.queue([good]);
  await clickNamed(driver, t('attendance.uploadFile'), '[role="dialog"] button');
  await waitForText(driver, `${t('attendance.previewRows')} (5 ${t('attendance.records')})`);
  await waitForText(driver, 'pointeuse-1.csv');
  await saveScreenshot(driver, `attendance-import-preview-${language}`);
  await noFindings(driver, 'the import preview');
  await clickNamed(driver, `${t('attendance.importAction')} (5)`, '[role="dialog"] button');
  await waitForText(driver, `3 ${t('attendance.importedSuccess')}`);
  const body = await bodyText(driver);
  assert.ok(body.includes(`⚠️ 2 ${t('attendance.skippedRows')}`), 'two refused lines');
  assert.ok(body.includes(`• Ligne 4: Matricule '${second.toLowerCase()}' introuvable`), 'the wrong-case matricule');
  assert.ok(body.includes('• Ligne 5: type invalide'), 'the unknown type');
  await saveScreenshot(driver, `attendance-import-result-${language}`);

  dialogs.queue([bad]);
  await clickNamed(driver, t('attendance.uploadFile'), '[role="dialog"] button');
  await waitForText(driver, `${t('attendance.importAction')} (7)`);
  await clickNamed(driver, `${t('attendance.importAction')} (7)`, '[role="dialog"] button');
  await waitForText(driver, `0 ${t('attendance.importedSuccess')}`);
  const refused = await driver.executeScript(
    `return Array.from(document.querySelectorAll('[role="dialog"] [role="status"] li')).map((item) => item.textContent);`,
  );
  assert.equal(refused.length, 6);
  assert.ok(refused.slice(0, 5).every((line) => line.startsWith('• Ligne ')), JSON.stringify(refused));
  assert.equal(refused[5], `... et 2 ${t('polish.otherErrors')}`);
  await saveScreenshot(driver, `attendance-import-seven-errors-${language}`);
  await clickNamed(driver, t('common.close'), '[role="dialog"] button');
}

async function timesheetFlow(driver, language) {
  const t = (key, values) => text(language, key, values);
  await clickNamed(driver, t('attendance.timesheetLink'));
  await waitForText(driver, t('attendance.timesheetTitle'));
  await eventually(async () => (await bodyText(driver)).includes(DAY), { timeoutMs: 20_000, what: 'the imported day' });
  await saveScreenshot(driver, `attendance-timesheet-${language}`);
  await noFindings(driver, 'the timesheet');
  await recordAlerts(driver);

  await clickNamed(driver, t('polish.adjust'));
  await waitForText(driver, t('polish.adjustmentReason'));
  await setControl(driver, '[role="dialog"] textarea', '   ');
  await clickNamed(driver, t('polish.validateAdjustment'), '[role="dialog"] button');
  await eventually(async () => (await lastAlert(driver)) === t('attendance.reasonRequired'), { what: 'the blank reason alert' });

  const hours = `[role="dialog"] input[aria-label="${t('targeted.time.worked')} — ${t('targeted.time.hours')}"]`;
  const minutes = `[role="dialog"] input[aria-label="${t('targeted.time.worked')} — ${t('targeted.time.minutes')}"]`;
  await setControl(driver, hours, '25');
  await setControl(driver, minutes, '0');
  await setControl(driver, '[role="dialog"] textarea', 'Mission extérieure');
  await saveScreenshot(driver, `attendance-timesheet-adjust-${language}`);
  await noFindings(driver, 'the correction dialog');
  await clickNamed(driver, t('polish.validateAdjustment'), '[role="dialog"] button');
  await eventually(async () => (await lastAlert(driver)) === t('common.errors.validation'), { what: 'the refused correction' });
  assert.ok((await bodyText(driver)).includes(t('polish.adjustmentReason')), 'the dialog stays open');

  await setControl(driver, hours, '8');
  await setControl(driver, '[role="dialog"] select', 'PRESENT');
  await clickNamed(driver, t('polish.validateAdjustment'), '[role="dialog"] button');
  await waitForText(driver, t('polish.locked'));
  assert.equal(
    await driver.executeScript(`return document.querySelector('tr[data-locked] [title]')?.getAttribute('title');`),
    'Mission extérieure',
  );
  await saveScreenshot(driver, `attendance-timesheet-locked-${language}`);
  await clickNamed(driver, t('workflow.backAttendance'));
  await waitForText(driver, t('attendance.title'));
}

async function schedulesFlow(driver, language, matricules) {
  const t = (key, values) => text(language, key, values);
  await clickNamed(driver, t('attendance.schedulesLink'));
  await waitForText(driver, t('attendance.schedulesTitle'));
  await waitForText(driver, t('polish.default'));
  // The chips are flex boxes: their parts read on separate lines.
  const body = (await bodyText(driver)).replace(/\s+/g, ' ');
  assert.ok(body.includes(language === 'ar' ? '⏳ 44 س 00 د' : '⏳ 44 h 00'), `the weekly volume in ${body}`);
  assert.ok(body.includes(t('polish.weeklyRest')), 'Sunday off');
  await saveScreenshot(driver, `attendance-schedules-${language}`);
  await noFindings(driver, 'the schedules');

  await clickNamed(driver, t('attendance.newScheduleBtn'));
  await waitForText(driver, t('attendance.newSchedule'));
  await saveScreenshot(driver, `attendance-schedule-form-${language}`);
  await noFindings(driver, 'the schedule form');
  await clickNamed(driver, t('common.cancel'), '[role="dialog"] button');

  const assign = await driver.executeScript(
    `return Array.from(document.querySelectorAll('article button')).find((b) => b.textContent.trim() === arguments[0])?.getAttribute('aria-label');`,
    t('polish.assign'),
  );
  await clickNamed(driver, assign);
  await waitForText(driver, t('polish.assignTitle'));
  const employeeId = await driver.executeScript(
    `return Array.from(document.querySelectorAll('[role="dialog"] select option')).find((o) => o.textContent.startsWith(arguments[0]))?.value;`,
    matricules[0],
  );
  await setControl(driver, '[role="dialog"] select', employeeId);
  await setControl(driver, '[role="dialog"] input[type="date"]', '2025-06-01');
  await noFindings(driver, 'the assign dialog');
  await clickNamed(driver, t('polish.validate'), '[role="dialog"] button');
  await waitForText(driver, t('polish.scheduleAssigned'));
  await saveScreenshot(driver, `attendance-schedule-assigned-${language}`);
  await eventually(async () => !(await bodyText(driver)).includes(t('polish.assignTitle')), { what: 'the dialog closed' });
}

async function overtimeFlow(driver, language, matricules) {
  const t = (key, values) => text(language, key, values);
  const duration = (text) => (language === 'ar' ? text.replace(' h ', ' س ') + ' د' : text);
  await openFromSidebar(driver, t('navigation.overtime'));
  await waitForText(driver, t('polish.overtimeNew'));
  await waitForText(driver, t('polish.overtimeEmpty'));
  const employeeId = await driver.executeScript(
    `return Array.from(document.querySelectorAll('form select option')).find((o) => o.textContent.startsWith(arguments[0]))?.value;`,
    matricules[1],
  );
  await setControl(driver, 'form select', employeeId);
  const hours = `form input[aria-label="${t('targeted.time.duration')} — ${t('targeted.time.hours')}"]`;
  const minutes = `form input[aria-label="${t('targeted.time.duration')} — ${t('targeted.time.minutes')}"]`;
  await setControl(driver, hours, '0');
  await setControl(driver, minutes, '0');
  await waitForText(driver, t('targeted.time.range'));
  await saveScreenshot(driver, `overtime-out-of-range-${language}`);

  await setControl(driver, hours, '1');
  await setControl(driver, minutes, '30');
  await setControl(driver, 'form input[type="text"]', 'Inventaire annuel');
  await clickNamed(driver, t('common.save'), 'form button');
  await waitForText(driver, t('leave.status.PENDING'));
  await clickNamed(driver, t('leave.actions.approve'), 'table button');
  await waitForText(driver, t('leave.status.APPROVED'));
  await eventually(
    async () => (await bodyText(driver)).includes(`${t('personnel.overtimeTotal')} : ${duration('1 h 30')}`),
    { what: 'the approved total' },
  );
  await saveScreenshot(driver, `overtime-approved-${language}`);
  await noFindings(driver, 'the overtime page');

  await setControl(driver, hours, '0');
  await setControl(driver, minutes, '45');
  await setControl(driver, 'form input[type="text"]', 'Clôture');
  await clickNamed(driver, t('common.save'), 'form button');
  await waitForText(driver, t('leave.status.PENDING'));
  await clickNamed(driver, t('ux.rowActions', { name: 'Chraibi Badr' }));
  await clickNamed(driver, t('lists.reject'), '[role="menuitem"]');
  await waitForText(driver, t('lists.confirmRecord', { name: 'Chraibi Badr' }));
  await saveScreenshot(driver, `overtime-reject-confirm-${language}`);
  await noFindings(driver, 'the reject confirmation');
  await clickNamed(driver, t('lists.reject'), '[role="dialog"] button');
  await waitForText(driver, t('leave.status.REJECTED'));
  assert.ok((await bodyText(driver)).includes(`${t('personnel.overtimeTotal')} : ${duration('1 h 30')}`), 'the total keeps approved only');
}

// Two employees, and for the first a day of punches on the timesheet's month.
async function seedStaffWithDay(ipc) {
  const matricules = await seedStaff(ipc);
  const login = await expectOk(await ipc.send('login', { username: ADMIN.username, password: ADMIN.password, rememberMe: false }), 'login');
  const userId = login.user.id;
  const employees = await expectOk(await ipc.send('get_employees_dropdown', {}), 'employees');
  const first = employees.find((employee) => employee.matricule === matricules[0]);
  for (const [type, time] of [['CHECK_IN', '08:30'], ['CHECK_OUT', '17:45']]) {
    await expectOk(
      await ipc.send('record_attendance_event', { userId, payload: { employee_id: first.id, event_type: type, date_key: DAY, time_key: time } }),
      'punch',
    );
  }
  return matricules;
}

async function inWindow(language, seed, body) {
  const folders = freshFolders();
  try {
    const { seeded: matricules } = await setUpInstallation(folders, seed);
    const dialogs = dialogAnswers(folders);
    await withApp(
      folders,
      async (driver) => {
        if (language === 'ar') await setPreferences(driver, JSON.stringify({ state: { language: 'ar' }, version: 0 }));
        await signIn(driver, ADMIN.username, ADMIN.password, language);
        await waitForLayout(driver);
        await body(driver, { folders, dialogs, matricules });
      },
      { env: dialogs.env },
    );
  } finally {
    removeFolders(folders);
  }
}

for (const language of ['fr', 'ar']) {
  const name = language === 'fr' ? 'French' : 'Arabic';
  test(`clock import and overtime in ${name}`, async () => {
    await inWindow(language, seedStaff, async (driver, { folders, dialogs, matricules }) => {
      await importFlow(driver, language, folders, dialogs, matricules);
      await overtimeFlow(driver, language, matricules);
    });
  });

  test(`timesheet correction and work schedules in ${name}`, async () => {
    await inWindow(language, seedStaffWithDay, async (driver, { matricules }) => {
      await openFromSidebar(driver, text(language, 'navigation.attendance'));
      await waitForText(driver, text(language, 'attendance.title'));
      await timesheetFlow(driver, language);
      await schedulesFlow(driver, language, matricules);
    });
  });
}
