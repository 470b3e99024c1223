import { describe, expect, it } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { App } from '../../app/createApp';
import { installBackend, refuse, sessionUser, type Handler } from '../../test/fakeBackend';
import { settle } from '../../test/settle';

const user = userEvent.setup({ delay: null });
const FIRST_LOAD = { timeout: 15_000 };

interface Stored {
  status: string;
  history: Array<Record<string, unknown>>;
}

function detail(stored: Stored) {
  return {
    id: 'r-1',
    employeeId: 'e-1',
    employeeName: 'Youssef Benali',
    typeId: 'lt-annual',
    typeName: 'Congé annuel',
    typeCode: 'ANNUAL',
    startDate: '2025-06-16',
    endDate: '2025-06-17',
    startPeriod: 'FULL',
    endPeriod: 'FULL',
    requestedMinutes: 960,
    status: stored.status,
    reason: null,
    createdAt: '2025-06-01 09:30:00',
    submittedAt: '2025-06-01 09:30:00',
    approvedAt: stored.status === 'PENDING' ? null : '2025-06-02 10:00:00',
    rejectedAt: null,
    cancelledAt: null,
    history: stored.history,
  };
}

// A backend holding one request whose decisions move it along, as the real one does.
function signedIn(permissions: string[], stored: Stored, handlers: Record<string, Handler> = {}) {
  const change = (next: string) => (args: Record<string, unknown>) => {
    stored.history.push({ id: `h-${stored.history.length}`, oldStatus: stored.status, newStatus: next, comment: args.comment ?? null, changedBy: 'u-1', createdAt: '2025-06-02 10:00:00' });
    stored.status = next;
    return null;
  };
  return installBackend({
    restore_session: () => ({ user: sessionUser(), sessionId: 's-1' }),
    get_user_permissions: () => permissions,
    get_employees_dropdown: () => [],
    list_leave_types: () => [],
    list_leave_requests: () => ({ items: [], total: 0, page: 1, pageSize: 20 }),
    get_leave_request: () => detail(stored),
    approve_leave_request: change('APPROVED'),
    reject_leave_request: change('REJECTED'),
    cancel_leave_request: change('CANCELLED'),
    ...handlers,
  });
}

async function openDetail(withDecisions?: string) {
  const dialog = await screen.findByRole('dialog', { name: 'Détail de la demande' }, FIRST_LOAD);
  await within(dialog).findByText('Historique des décisions');
  // The decisions show once the user's rights have loaded.
  if (withDecisions) await within(dialog).findByRole('button', { name: withDecisions });
  return dialog;
}

describe('leave decisions', () => {
  it('approve without comment, then cancel with one: the history reads Approuvé › Annulé', async () => {
    const stored: Stored = { status: 'PENDING', history: [] };
    const backend = signedIn(['leave.read', 'leave.approve'], stored);
    render(<App initialPath="/leaves?requestId=r-1" />);
    const dialog = await openDetail('Rejeter');
    await user.click(within(dialog).getByRole('button', { name: 'Approuver' }));
    const confirm = within(dialog).getByRole('region', { name: 'Confirmer' });
    expect(confirm).toHaveTextContent('Confirmer — Approuver');
    expect(confirm).toHaveTextContent('Confirmer cette décision ?');
    expect(within(confirm).queryByLabelText('Commentaire de décision')).not.toBeInTheDocument();
    await user.click(within(confirm).getByRole('button', { name: 'Confirmer' }));
    expect(await within(dialog).findByRole('button', { name: 'Annuler le congé' })).toBeInTheDocument();
    expect(backend.calls('approve_leave_request')).toEqual([{ userId: 'u-1', requestId: 'r-1' }]);

    await user.click(within(dialog).getByRole('button', { name: 'Annuler le congé' }));
    const cancel = within(dialog).getByRole('region', { name: 'Confirmer' });
    expect(cancel).toHaveTextContent('Le système rétablira le solde');
    await user.type(within(cancel).getByLabelText('Commentaire de décision'), 'Mission annulée');
    await user.click(within(cancel).getByRole('button', { name: 'Confirmer' }));
    await waitFor(() => expect(within(dialog).queryByRole('region', { name: 'Confirmer' })).not.toBeInTheDocument());
    expect(backend.calls('cancel_leave_request')).toEqual([{ userId: 'u-1', requestId: 'r-1', comment: 'Mission annulée' }]);
    expect(await within(dialog).findByText('Mission annulée')).toBeInTheDocument();
    const entries = within(within(dialog).getByRole('list')).getAllByRole('listitem');
    expect(entries.map((entry) => entry.textContent)).toEqual([
      expect.stringMatching(/^En attente›Approuvé/),
      expect.stringMatching(/^Approuvé›Annulé.*Mission annulée$/),
    ]);
    expect(entries[0]).not.toHaveTextContent('Mission');
    // A cancelled request offers no decision.
    expect(within(dialog).queryByRole('button', { name: /Approuver|Rejeter|Annuler le congé/ })).not.toBeInTheDocument();
  });

  it('a rejection leaves an empty comment unset; "Retour" closes the section without a call', async () => {
    const backend = signedIn(['leave.read', 'leave.approve'], { status: 'PENDING', history: [] });
    render(<App initialPath="/leaves?requestId=r-1" />);
    const dialog = await openDetail('Rejeter');
    await user.click(within(dialog).getByRole('button', { name: 'Rejeter' }));
    await user.click(within(dialog).getByRole('button', { name: 'Retour' }));
    expect(within(dialog).queryByRole('region', { name: 'Confirmer' })).not.toBeInTheDocument();
    await user.click(within(dialog).getByRole('button', { name: 'Rejeter' }));
    await user.click(within(within(dialog).getByRole('region', { name: 'Confirmer' })).getByRole('button', { name: 'Confirmer' }));
    await waitFor(() => expect(backend.calls('reject_leave_request')).toEqual([{ userId: 'u-1', requestId: 'r-1' }]));
  });

  it.each([
    { code: 'LEAVE_INSUFFICIENT_BALANCE', message: 'Le solde disponible est insuffisant pour approuver cette demande.' },
    { code: 'LEAVE_OVERLAP', message: 'Cette demande chevauche un congé déjà approuvé.' },
    { code: 'LEAVE_INVALID_TRANSITION', message: 'Le statut a changé ou cette décision n’est plus possible. Actualisez la demande.' },
  ])('a refusal $code is shown in the section, which stays open', async ({ code, message }) => {
    signedIn(['leave.read', 'leave.approve'], { status: 'PENDING', history: [] }, { approve_leave_request: refuse(code) });
    render(<App initialPath="/leaves?requestId=r-1" />);
    const dialog = await openDetail('Approuver');
    await user.click(within(dialog).getByRole('button', { name: 'Approuver' }));
    const confirm = within(dialog).getByRole('region', { name: 'Confirmer' });
    await user.click(within(confirm).getByRole('button', { name: 'Confirmer' }));
    expect(await within(confirm).findByText(message)).toBeInTheDocument();
  });

  it('the history names the deciding user, and shows the identifier only when no name came with it', async () => {
    const history = [
      { id: 'h-0', oldStatus: 'PENDING', newStatus: 'APPROVED', comment: null, changedBy: '4508748b-5c1e-4b0e-9f3a-2d7c1e0a9b11', changedByName: 'Salma Idrissi', createdAt: '2025-06-02 10:00:00' },
      { id: 'h-1', oldStatus: 'APPROVED', newStatus: 'CANCELLED', comment: null, changedBy: 'u-gone', changedByName: null, createdAt: '2025-06-03 10:00:00' },
    ];
    signedIn(['leave.read'], { status: 'CANCELLED', history });
    render(<App initialPath="/leaves?requestId=r-1" />);
    const dialog = await openDetail();
    const entries = within(within(dialog).getByRole('list')).getAllByRole('listitem');
    expect(entries[0]).toHaveTextContent('Auteur: Salma Idrissi');
    expect(entries[0]).not.toHaveTextContent('4508748b');
    expect(entries[1]).toHaveTextContent('Auteur: u-gone');
  });

  it('with the keyboard, each step keeps the focus in the modal and Escape still closes it', async () => {
    signedIn(['leave.read', 'leave.approve'], { status: 'PENDING', history: [] });
    render(<App initialPath="/leaves?requestId=r-1" />);
    const dialog = await openDetail('Rejeter');
    within(dialog).getByRole('button', { name: 'Rejeter' }).focus();
    await user.keyboard('{Enter}');
    // A rejection asks for a comment: the focus is on it.
    expect(within(dialog).getByLabelText('Commentaire de décision')).toHaveFocus();
    within(dialog).getByRole('button', { name: 'Retour' }).focus();
    await user.keyboard('{Enter}');
    expect(within(dialog).getByRole('button', { name: 'Rejeter' })).toHaveFocus();

    within(dialog).getByRole('button', { name: 'Approuver' }).focus();
    await user.keyboard('{Enter}');
    const confirm = within(dialog).getByRole('region', { name: 'Confirmer' });
    expect(within(confirm).getByRole('button', { name: 'Confirmer' })).toHaveFocus();
    await user.keyboard('{Enter}');
    await within(dialog).findByRole('button', { name: 'Annuler le congé' });
    await waitFor(() => expect(within(dialog).getByRole('button', { name: 'Fermer' })).toHaveFocus());
    await user.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Détail de la demande' })).not.toBeInTheDocument());
  });

  it('without "leave.approve" no decision is offered', async () => {
    signedIn(['leave.read'], { status: 'PENDING', history: [] });
    render(<App initialPath="/leaves?requestId=r-1" />);
    const dialog = await openDetail();
    // The rights are loaded once the list behind the dialog offers what a reader may do.
    await screen.findByRole('button', { name: 'Actualiser' });
    await settle();
    expect(within(dialog).queryByRole('button', { name: 'Approuver' })).not.toBeInTheDocument();
  });
});
