// The text of a time clock's export, cut into punch rows. Nothing is checked or normalised here:
// dates, times and types go to the backend as the file writes them.
import type { BiometricImportRow } from './attendanceService';

const LINE_BREAK = /\r?\n/;
const HEADER_WORDS = ['matricule', 'id', 'badge'];
const QUOTES = new Set(['"', "'"]);
const MIN_CELLS = 3;
const DEFAULT_EVENT_TYPE = 'CHECK_IN';

/** Each line picks its own separator: ";" first, then a tab, else ",". */
export function separatorOf(line: string): string {
  if (line.includes(';')) return ';';
  if (line.includes('\t')) return '\t';
  return ',';
}

/** A trimmed cell without one opening and one closing quote (each end on its own). */
export function cleanCell(raw: string): string {
  let cell = raw.trim();
  if (cell.length > 0 && QUOTES.has(cell[0])) cell = cell.slice(1);
  if (cell.length > 0 && QUOTES.has(cell[cell.length - 1])) cell = cell.slice(0, -1);
  return cell;
}

function isHeader(firstCell: string): boolean {
  const lowered = firstCell.toLowerCase();
  return HEADER_WORDS.some((word) => lowered.includes(word));
}

/**
 * The rows of a clock file in the file's order. Blank lines are dropped before counting; only
 * the first kept line may be a header; lines of fewer than three cells are left out silently.
 */
export function parseBiometricText(text: string): BiometricImportRow[] {
  const rows: BiometricImportRow[] = [];
  const lines = text.split(LINE_BREAK).filter((line) => line.trim() !== '');
  lines.forEach((line, index) => {
    const trimmed = line.trim();
    const cells = trimmed.split(separatorOf(trimmed)).map(cleanCell);
    if (index === 0 && isHeader(cells[0])) return;
    if (cells.length < MIN_CELLS) return;
    const [matricule, date, time, type] = cells;
    if (!matricule || !date || !time) return;
    rows.push({ matricule, date, time, event_type: type ? type : DEFAULT_EVENT_TYPE });
  });
  return rows;
}
