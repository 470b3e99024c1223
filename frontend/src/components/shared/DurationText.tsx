import { useTranslation } from 'react-i18next';
import { durationPieces, durationText } from '../../lib/duration';

/**
 * A duration as every screen draws it: "1 h 15" left to right; Arabic "1 س 15 د" right to left,
 * so that the hours stand at the right and the minutes with their unit at the left (a left-to-right
 * isolate around the Arabic text would swap its parts). The signed hours ("−1", "+2") keep their
 * sign on their left. One text, so that it reads and copies as a whole.
 */
export function DurationText({
  minutes,
  plus = false,
  className = '',
}: {
  minutes: number | string | null | undefined;
  /** Shows "+" before a duration above zero (a surplus). */
  plus?: boolean;
  className?: string;
}) {
  const { i18n } = useTranslation();
  const pieces = durationPieces(minutes, i18n.language, { plus });
  return (
    <bdi dir={pieces.direction} data-duration="" className={`whitespace-nowrap tabular-nums ${className}`}>
      {durationText(pieces)}
    </bdi>
  );
}

/** A surplus (lateness, overtime) in a table cell: "+1 h 15" above zero, otherwise a dash. */
export function SurplusDuration({ minutes }: { minutes: number }) {
  return minutes > 0 ? <DurationText minutes={minutes} plus /> : <>-</>;
}
