import { AbsencesPanel } from './AbsencesPanel';

/** The absences of every employee. */
export default function AbsencesPage() {
  return <AbsencesPanel />;
}
