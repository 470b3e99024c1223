import { describe, expect, it } from 'vitest';
import { fc, test } from '@fast-check/vitest';
import { parseBiometricText } from './biometricText';

// Cell texts that survive the parser unchanged: no separator, no line break, no blank at
// either end and no quote at either end (quotes inside stay).
const PLAIN = [...'AZaz09-:/. é"\'ب'];
const cellText = fc
  .string({ unit: fc.constantFrom(...PLAIN), minLength: 1, maxLength: 8 })
  .filter((text) => text.trim() === text && text !== '' && !/^["']|["']$/.test(text));
const separator = fc.constantFrom(';', '\t', ',');
const lineEnd = fc.constantFrom('\n', '\r\n');
const quote = fc.constantFrom('', '"', "'");
const padding = fc.constantFrom('', ' ', '  ');

interface WrittenRow {
  cells: string[];
  expectedType: string;
}

// A row of three or four cells (an empty fourth, or none, reads as an arrival), sometimes
// followed by cells the parser ignores.
const writtenRow = fc
  .record({
    matricule: cellText,
    date: cellText,
    time: cellText,
    type: fc.option(fc.oneof(cellText, fc.constant('')), { nil: undefined }),
    extra: fc.array(cellText, { maxLength: 2 }),
  })
  .map(({ matricule, date, time, type, extra }): WrittenRow => {
    const cells = type === undefined ? [matricule, date, time] : [matricule, date, time, type, ...extra];
    return { cells, expectedType: type ? type : 'CHECK_IN' };
  });

// One cell written with optional blanks and quotes around it (each end on its own).
const writtenCell = (cell: string) =>
  fc.tuple(padding, quote, quote, padding).map(([before, open, close, after]) => `${before}${open}${cell}${close}${after}`);

const writtenLine = (row: WrittenRow) =>
  fc.tuple(separator, fc.tuple(...row.cells.map(writtenCell))).map(([sep, cells]) => cells.join(sep));

const HEADER = 'Matricule;Date;Heure;Type';

describe('parseBiometricText', () => {
  test.prop([fc.array(writtenRow, { minLength: 1, maxLength: 8 }).chain((rows) =>
    fc.tuple(fc.constant(rows), fc.tuple(...rows.map(writtenLine)), lineEnd, fc.array(fc.constantFrom('', '   ', '\t'), { maxLength: 3 })),
  )])('reads back rows written with any separator, blanks, quotes and line ending', ([rows, lines, end, blanks]) => {
    const text = [HEADER, ...blanks, ...lines.flatMap((line, index) => (index % 2 === 0 ? [line] : [line, ...blanks]))].join(end);
    expect(parseBiometricText(text)).toEqual(
      rows.map((row) => ({ matricule: row.cells[0], date: row.cells[1], time: row.cells[2], event_type: row.expectedType })),
    );
  });

  test.prop([fc.constantFrom('matricule', 'ID', 'Badge', 'x-id-7', 'BADGE_NO', 'Matricule employé'), cellText, cellText])(
    'takes only the first kept line for a header when its first cell names one',
    (first, date, time) => {
      const line = `${first},${date},${time}`;
      const kept = { matricule: first, date, time, event_type: 'CHECK_IN' };
      expect(parseBiometricText(`\n  \n${line}\n${line}`)).toEqual([kept]);
      expect(parseBiometricText(`EMP-1,${date},${time}\n${line}`)).toEqual([
        { matricule: 'EMP-1', date, time, event_type: 'CHECK_IN' },
        kept,
      ]);
    },
  );

  test.prop([fc.array(cellText, { minLength: 3, maxLength: 5 })])(
    'splits at ";" over a tab and ",", and at a tab over ","',
    (cells) => {
      const inner = cells.map((cell, index) => (index === 0 ? cell : `${cell},x\ty`));
      const [semicolonRow] = parseBiometricText(`${HEADER}\n${inner.join(';')}`);
      expect([semicolonRow.matricule, semicolonRow.date, semicolonRow.time]).toEqual(inner.slice(0, 3));
      const commas = cells.map((cell, index) => (index === 0 ? cell : `${cell},z`));
      const [tabRow] = parseBiometricText(`${HEADER}\n${commas.join('\t')}`);
      expect([tabRow.matricule, tabRow.date, tabRow.time]).toEqual(commas.slice(0, 3));
    },
  );

  test.prop([
    fc.array(writtenRow, { minLength: 0, maxLength: 5 }),
    fc.array(fc.tuple(cellText, fc.option(cellText, { nil: undefined }), separator), { minLength: 1, maxLength: 5 }),
  ])('drops lines of fewer than three cells without changing the others', (rows, short) => {
    const lines = rows.map((row) => row.cells.join(';'));
    const shortLines = short.map(([a, b, sep]) => (b === undefined ? a : `${a}${sep}${b}`));
    const mixed = lines.flatMap((line, index) => [shortLines[index % shortLines.length], line]);
    expect(parseBiometricText([HEADER, ...mixed, ...shortLines].join('\n'))).toEqual(parseBiometricText([HEADER, ...lines].join('\n')));
  });

  it.each([
    ['three comma cells', 'EMP-1,2025-06-16,08:00', [['EMP-1', '2025-06-16', '08:00', 'CHECK_IN']]],
    ['four semicolon cells ending in 1', 'EMP-1;2025-06-16;17:00;1', [['EMP-1', '2025-06-16', '17:00', '1']]],
    ['two cells', 'EMP-1,2025-06-16', []],
    ['an empty matricule', ',2025-06-16,08:00,0', []],
    ['an empty time', 'EMP-1;2025-06-16; ;0', []],
    ['quoted cells', '"EMP-1",\'2025-06-16\',"08:00",\'1\'', [['EMP-1', '2025-06-16', '08:00', '1']]],
    ['one quote stripped per end', '""EMP"1"",2025-06-16,08:00', [['"EMP"1"', '2025-06-16', '08:00', 'CHECK_IN']]],
    ['only blank lines', '\n \r\n\t\n', []],
    ['a header', 'Matricule,Date,Heure\nEMP-1,2025-06-16,08:00', [['EMP-1', '2025-06-16', '08:00', 'CHECK_IN']]],
    ['values passed as written', 'emp-1;16/06/2025;8h;in', [['emp-1', '16/06/2025', '8h', 'in']]],
  ])('%s', (_name, text, expected) => {
    expect(parseBiometricText(text).map((row) => [row.matricule, row.date, row.time, row.event_type])).toEqual(expected);
  });
});
