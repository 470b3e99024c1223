// Work schedules as the schedules screen reads, edits and sends them (snake_case on the wire).

export const WEEKDAYS = ['monday', 'tuesday', 'wednesday', 'thursday', 'friday', 'saturday', 'sunday'] as const;
export type Weekday = (typeof WEEKDAYS)[number];

export const WEEKDAY_LABELS: Record<Weekday, string> = {
  monday: 'polish.monday',
  tuesday: 'polish.tuesday',
  wednesday: 'polish.wednesday',
  thursday: 'polish.thursday',
  friday: 'polish.friday',
  saturday: 'polish.saturdayName',
  sunday: 'polish.sundayName',
};

export const SCHEDULE_TYPES: Array<[string, string]> = [
  ['standard', 'polish.scheduleStandard'],
  ['continuous', 'polish.scheduleContinuous'],
  ['ramadan', 'polish.scheduleRamadan'],
  ['flexible', 'polish.scheduleFlexible'],
];

/** The label key of a schedule type; a type this screen does not know is "other". */
export function scheduleTypeLabel(type: string): string {
  return SCHEDULE_TYPES.find(([value]) => value === type)?.[1] ?? 'polish.other';
}

export interface DayRule {
  start: string;
  end: string;
  /** The break field as typed; its leading whole number is sent. */
  breakText: string;
  isWorkday: boolean;
}

export interface WorkSchedule {
  id: string;
  name: string;
  description: string | null;
  schedule_type: string;
  weekly_hours: number;
  grace_period_late_minutes: number;
  grace_period_early_leave_minutes: number;
  is_active: boolean;
  is_default: boolean;
  created_at?: string;
  updated_at?: string;
  [dayKey: string]: unknown;
}

export interface ScheduleForm {
  id?: string;
  name: string;
  description: string;
  schedule_type: string;
  weekly_hours: number;
  grace_period_late_minutes: number;
  grace_period_early_leave_minutes: number;
  days: Record<Weekday, DayRule>;
  is_active: boolean;
  is_default: boolean;
}

const WEEKDAY_HOURS = { start: '08:30', end: '17:30' };
const SATURDAY_HOURS = { start: '08:30', end: '12:30' };
const SUNDAY_HOURS = { start: '', end: '' };

function defaultHours(day: Weekday) {
  if (day === 'saturday') return SATURDAY_HOURS;
  if (day === 'sunday') return SUNDAY_HOURS;
  return WEEKDAY_HOURS;
}

/** A new schedule: 44 hours, Monday to Friday 08:30–17:30 with an hour's break, Saturday morning. */
export function newScheduleForm(): ScheduleForm {
  const days = {} as Record<Weekday, DayRule>;
  for (const day of WEEKDAYS) {
    const hours = defaultHours(day);
    days[day] = { start: hours.start, end: hours.end, breakText: day === 'saturday' || day === 'sunday' ? '0' : '60', isWorkday: day !== 'sunday' };
  }
  return {
    name: '',
    description: '',
    schedule_type: 'standard',
    weekly_hours: 2640,
    grace_period_late_minutes: 15,
    grace_period_early_leave_minutes: 5,
    days,
    is_active: true,
    is_default: false,
  };
}

const textOr = (value: unknown, fallback: string) => (typeof value === 'string' ? value : fallback);

/** The form of a stored schedule: every field copied, a missing time replaced by the day's usual one. */
export function scheduleFormOf(schedule: WorkSchedule): ScheduleForm {
  const days = {} as Record<Weekday, DayRule>;
  for (const day of WEEKDAYS) {
    const hours = defaultHours(day);
    const breakMinutes = schedule[`${day}_break_minutes`];
    days[day] = {
      start: textOr(schedule[`${day}_start`], hours.start),
      end: textOr(schedule[`${day}_end`], hours.end),
      breakText: String(typeof breakMinutes === 'number' ? breakMinutes : 0),
      isWorkday: Boolean(schedule[`${day}_is_workday`]),
    };
  }
  return {
    id: schedule.id,
    name: schedule.name,
    description: schedule.description ?? '',
    schedule_type: schedule.schedule_type,
    weekly_hours: schedule.weekly_hours,
    grace_period_late_minutes: schedule.grace_period_late_minutes,
    grace_period_early_leave_minutes: schedule.grace_period_early_leave_minutes,
    days,
    is_active: schedule.is_active,
    is_default: schedule.is_default,
  };
}

/** The whole number at the start of a field ("12.5" → 12, "-3" → -3), 0 when there is none. */
export function leadingInteger(text: string): number {
  const value = Number.parseInt(text, 10);
  return Number.isNaN(value) ? 0 : value;
}

/** The save payload: every field of the form, days flattened, `id` only when editing. */
export function schedulePayload(form: ScheduleForm): Record<string, unknown> {
  const payload: Record<string, unknown> = {};
  if (form.id !== undefined) payload.id = form.id;
  Object.assign(payload, {
    name: form.name,
    description: form.description,
    schedule_type: form.schedule_type,
    weekly_hours: form.weekly_hours,
    grace_period_late_minutes: form.grace_period_late_minutes,
    grace_period_early_leave_minutes: form.grace_period_early_leave_minutes,
  });
  for (const day of WEEKDAYS) {
    const rule = form.days[day];
    payload[`${day}_start`] = rule.start;
    payload[`${day}_end`] = rule.end;
    payload[`${day}_break_minutes`] = leadingInteger(rule.breakText);
    payload[`${day}_is_workday`] = rule.isWorkday;
  }
  payload.is_active = form.is_active;
  payload.is_default = form.is_default;
  return payload;
}
