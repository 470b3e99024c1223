import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useCachedQuery } from '../../hooks/queries';
import { formatDateKey, formatTimestamp } from '../../lib/dateUtils';
import { DurationText } from '../../components/shared/DurationText';
import { localeOf } from '../../lib/hrFormatting';
import { AutoDirectionText, IdentifierText } from '../../components/shared/Isolated';
import {
  LeaveErrorNotice,
  LeaveLoading,
  LeaveModal,
  LeaveStatusBadge,
  getLeaveRequest,
  type LeaveRequestDetail,
  type LeaveStatusChange,
} from './components';
import { LeaveDecisionSection } from './LeaveDecisionSection';

const NONE = '—';

function Fact({ term, children }: { term: string; children: ReactNode }) {
  return (
    <div>
      <dt className="text-[12px] text-muted">{term}</dt>
      <dd className="text-[14px]">{children}</dd>
    </div>
  );
}

function Facts({ request }: { request: LeaveRequestDetail }) {
  const { t, i18n } = useTranslation();
  const locale = localeOf(i18n.language);
  const day = (date: string, period: string) => `${formatDateKey(date, locale)} · ${t(`leave.period.${period}`)}`;
  const stamps: Array<[string, string | null]> = [
    ['leave.createdAt', request.createdAt],
    ['leave.submittedAt', request.submittedAt],
    ['leave.approvedAt', request.approvedAt],
    ['leave.rejectedAt', request.rejectedAt],
    ['leave.cancelledAt', request.cancelledAt],
  ];
  return (
    <dl className="grid grid-cols-1 gap-x-6 gap-y-3 sm:grid-cols-2">
      <Fact term={t('leave.fields.startDate')}>{day(request.startDate, request.startPeriod)}</Fact>
      <Fact term={t('leave.fields.endDate')}>{day(request.endDate, request.endPeriod)}</Fact>
      <Fact term={t('leave.duration')}>
        <DurationText minutes={request.requestedMinutes} />
      </Fact>
      <Fact term={t('leave.fields.reason')}>
        <bdi className="whitespace-pre-line">{request.reason || NONE}</bdi>
      </Fact>
      {stamps
        .filter(([, value]) => value)
        .map(([key, value]) => (
          <Fact key={key} term={t(key)}>
            {formatTimestamp(value, locale)}
          </Fact>
        ))}
    </dl>
  );
}

function HistoryEntry({ change }: { change: LeaveStatusChange }) {
  const { t, i18n } = useTranslation();
  return (
    <li className="flex flex-col gap-1 border-s-2 border-border ps-3">
      <div className="flex flex-wrap items-center gap-2">
        {change.oldStatus && (
          <>
            <LeaveStatusBadge value={change.oldStatus} size="sm" />
            <span aria-hidden="true" className="inline-block rtl:-scale-x-100">
              ›
            </span>
          </>
        )}
        <LeaveStatusBadge value={change.newStatus} size="sm" />
        <span className="text-[12px] text-muted">{formatTimestamp(change.createdAt, localeOf(i18n.language))}</span>
      </div>
      {change.changedBy && (
        <p className="text-[12px] text-muted">
          {t('leave.actor')}:{' '}
          {change.changedByName ? (
            <AutoDirectionText>{change.changedByName}</AutoDirectionText>
          ) : (
            <IdentifierText value={change.changedBy} />
          )}
        </p>
      )}
      {change.comment && <p className="whitespace-pre-line text-[13px]">{change.comment}</p>}
    </li>
  );
}

function DetailBody({ request }: { request: LeaveRequestDetail }) {
  const { t } = useTranslation();
  return (
    <div className="flex flex-col gap-5">
      <div className="flex flex-wrap items-start justify-between gap-3">
        <div>
          <p className="text-[16px] font-semibold">
            <bdi>{request.employeeName}</bdi>
          </p>
          <p className="text-muted">
            {request.typeName} · <IdentifierText value={request.typeCode} />
          </p>
        </div>
        <LeaveStatusBadge value={request.status} />
      </div>
      <Facts request={request} />
      <LeaveDecisionSection requestId={request.id} status={request.status} />
      <section className="flex flex-col gap-3">
        <h3 className="text-[15px] font-semibold">{t('leave.history')}</h3>
        {request.history.length === 0 ? (
          <p className="text-muted">{t('leave.empty.history')}</p>
        ) : (
          <ol className="flex flex-col gap-3">
            {request.history.map((change) => (
              <HistoryEntry key={change.id} change={change} />
            ))}
          </ol>
        )}
      </section>
    </div>
  );
}

/** One request: its facts, the decisions the user may take and its history. */
export function LeaveRequestDetailDialog({ id, onClose }: { id: string; onClose: () => void }) {
  const { t } = useTranslation();
  const detail = useCachedQuery(`request:${id}`, () => getLeaveRequest(id));
  return (
    <LeaveModal title={t('leave.requestDetail')} onClose={onClose} protect>
      {detail.loading && !detail.data ? (
        <LeaveLoading />
      ) : detail.error !== undefined ? (
        <LeaveErrorNotice error={detail.error} retry={detail.reload} />
      ) : detail.data ? (
        <DetailBody request={detail.data} />
      ) : null}
    </LeaveModal>
  );
}
