// The clock file parser over a month's export of a large company (1,000 employees, 25 days,
// four punches a day: 100,000 lines), beside the floor of merely cutting the text into lines.
import { bench, describe } from 'vitest';
import { parseBiometricText } from './biometricText';

const EMPLOYEES = 1_000;
const DAYS = 25;
const PUNCHES: Array<[string, string]> = [
  ['08:02', '0'],
  ['12:31', '1'],
  ['13:29', '0'],
  ['17:34', '1'],
];

function clockExport(): string {
  const lines = ['Matricule;Date;Heure;Type'];
  for (let day = 1; day <= DAYS; day += 1) {
    const date = `2025-06-${String(day).padStart(2, '0')}`;
    for (let employee = 1; employee <= EMPLOYEES; employee += 1) {
      const matricule = `EMP-${String(employee).padStart(5, '0')}`;
      for (const [time, type] of PUNCHES) lines.push(`${matricule};${date};${time};${type}`);
    }
  }
  return lines.join('\r\n');
}

const TEXT = clockExport();

describe('clock export of 100,000 punches', () => {
  bench('floor: cut into lines', () => {
    if (TEXT.split(/\r?\n/).length !== EMPLOYEES * DAYS * PUNCHES.length + 1) throw new Error('lines');
  });
  bench('parseBiometricText', () => {
    if (parseBiometricText(TEXT).length !== EMPLOYEES * DAYS * PUNCHES.length) throw new Error('rows');
  });
});
