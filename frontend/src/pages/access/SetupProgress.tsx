import { useTranslation } from 'react-i18next';
import { Building2, Check, Globe, ShieldCheck, User } from 'lucide-react';
import { BrandMark } from '../../layout/BrandMark';

export type SetupStep = 1 | 2 | 3 | 4;

export const SETUP_STEPS = [
  { step: 1, label: 'setup.step1', icon: Globe, title: 'setup.title1', subtitle: 'setup.subtitle1' },
  { step: 2, label: 'setup.step2', icon: Building2, title: 'setup.title2', subtitle: 'setup.subtitle2' },
  { step: 3, label: 'setup.step3', icon: User, title: 'setup.title3', subtitle: 'setup.subtitle3' },
  { step: 4, label: 'setup.step4', icon: ShieldCheck, title: 'setup.step4', subtitle: 'setup.subtitle4' },
] as const;

/** The side band: the brand, then the four steps, passed, current or coming. */
export function SetupProgress({ step, success }: { step: SetupStep; success: boolean }) {
  const { t } = useTranslation();
  return (
    <aside className="hidden w-[300px] shrink-0 flex-col gap-10 bg-brand-700 p-8 text-white md:flex">
      <div className="flex items-center gap-3">
        <BrandMark size={40} />
        <div>
          <div dir="ltr" className="text-[16px] tracking-wide">
            TAVREL <strong>ORVANTA</strong>
          </div>
          <div className="text-[12px] text-brand-100">{t('brand.subtitle')}</div>
        </div>
      </div>
      <ol aria-label={t('setup.progressLabel')} className="flex flex-col gap-3">
        {SETUP_STEPS.map((entry) => {
          const passed = entry.step < step || (entry.step === 4 && success);
          const isCurrent = entry.step === step;
          return (
            <li
              key={entry.step}
              aria-current={isCurrent ? 'step' : undefined}
              data-state={passed ? 'passed' : isCurrent ? 'current' : 'coming'}
              className={`flex items-center gap-3 rounded-[var(--radius-control)] px-3 py-2 ${
                isCurrent ? 'bg-white/15 font-semibold' : passed ? 'text-white' : 'text-brand-100'
              }`}
            >
              <span className="flex size-7 items-center justify-center rounded-full border border-white/40 text-[13px]">
                {passed ? <Check aria-hidden="true" className="size-4" /> : entry.step}
              </span>
              {t(entry.label)}
            </li>
          );
        })}
      </ol>
    </aside>
  );
}
