import { useTranslation } from 'react-i18next';
import { FormField, inputClass } from '../../components/FormField';

export type EventType = 'CHECK_IN' | 'CHECK_OUT';

interface PunchTimeFieldsProps {
  eventType: EventType;
  setEventType: (eventType: EventType) => void;
  date: string;
  setDate: (date: string) => void;
  time: string;
  setTime: (time: string) => void;
  notes: string;
  setNotes: (notes: string) => void;
  disabled: boolean;
}

/** The punch itself: arrival or departure, its day and time, and a note. */
export function PunchTimeFields({ eventType, setEventType, date, setDate, time, setTime, notes, setNotes, disabled }: PunchTimeFieldsProps) {
  const { t } = useTranslation();
  return (
    <>
      <FormField label={t('attendance.eventType')} disabled={disabled}>
        <select className={inputClass} value={eventType} disabled={disabled} onChange={(event) => setEventType(event.target.value as EventType)}>
          <option value="CHECK_IN">{t('attendance.checkIn')}</option>
          <option value="CHECK_OUT">{t('attendance.checkOut')}</option>
        </select>
      </FormField>
      <div className="grid grid-cols-2 gap-3">
        <FormField label={t('attendance.date')} required disabled={disabled}>
          <input
            type="date"
            dir="ltr"
            required
            className={inputClass}
            value={date}
            disabled={disabled}
            onChange={(event) => setDate(event.target.value)}
          />
        </FormField>
        <FormField label={t('attendance.time')} required disabled={disabled}>
          <input
            type="time"
            dir="ltr"
            required
            className={inputClass}
            value={time}
            disabled={disabled}
            onChange={(event) => setTime(event.target.value)}
          />
        </FormField>
      </div>
      <FormField label={t('attendance.notes')} disabled={disabled}>
        <textarea
          rows={2}
          className={`${inputClass} h-auto py-2`}
          value={notes}
          disabled={disabled}
          onChange={(event) => setNotes(event.target.value)}
        />
      </FormField>
    </>
  );
}
