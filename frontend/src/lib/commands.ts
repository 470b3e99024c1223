// Thin wrappers of the session, setup and recovery commands. Each sends one JSON object
// through `invokeCommand` and hands back the answer; the caller maps rejections.
import { invokeCommand } from './ipc';

export interface SessionUser {
  id: string;
  fullName: string;
  username: string;
  role: string;
  isActive: boolean;
  mustChangePassword: boolean;
}

export interface SessionResult {
  user: SessionUser;
  sessionId: string;
}

export interface SetupInput {
  language: string;
  companyName: string;
  city: string;
  phone: string;
  email: string;
  fullName: string;
  username: string;
  password: string;
}

export interface SetupResult {
  status: 'success' | 'already_configured' | string;
  recoveryKey?: string | null;
}

export interface AppInfo {
  name: string;
  version: string;
  environment: string;
}

export const checkAppInitialized = () => invokeCommand<unknown>('check_app_initialized');
export const restoreSession = () => invokeCommand<SessionResult>('restore_session');
export const completeInitialSetup = (input: SetupInput) =>
  invokeCommand<SetupResult>('complete_initial_setup', { input: { ...input } });
export const login = (username: string, password: string, rememberMe: boolean) =>
  invokeCommand<SessionResult>('login', { username, password, rememberMe });
export const logout = (sessionId: string) => invokeCommand<unknown>('logout', { sessionId });
export const getUserPermissions = (userId: string) =>
  invokeCommand<string[]>('get_user_permissions', { userId });
export const getAppInfo = () => invokeCommand<AppInfo>('get_app_info');
export const changeRequiredPassword = (newPassword: string) =>
  invokeCommand<unknown>('change_required_password', { newPassword });
export const prepareAdminRecovery = (key: string, newPassword: string) =>
  invokeCommand<string>('prepare_admin_recovery', { key, newPassword });
export const recoverAdminKey = (key: string, newPassword: string, replacementKey: string) =>
  invokeCommand<unknown>('recover_admin_key', { key, newPassword, replacementKey });
/** A support recovery request: the code to read out, its id, and the document of its file. */
export interface RecoveryRequest {
  code: string;
  requestId: string;
  file: string;
}

export const createRecoveryRequest = (username: string) =>
  invokeCommand<RecoveryRequest>('create_recovery_request', { username });
export const saveRecoveryRequest = (request: string, path: string) =>
  invokeCommand<unknown>('save_recovery_request', { request, path });
export const inspectSupportRecoveryFile = (path: string) =>
  invokeCommand<{ username: string; artifact: string }>('inspect_support_recovery_file', { path });
export const prepareSupportRecovery = (artifact: string, newPassword: string) =>
  invokeCommand<string>('prepare_support_recovery', { artifact, newPassword });
export const completeSupportRecovery = (artifact: string, newPassword: string, replacementKey: string) =>
  invokeCommand<unknown>('use_support_recovery', { artifact, newPassword, replacementKey });
export const provisionRecoveryKey = () => invokeCommand<string>('provision_recovery_key');
export const getInstallationId = () => invokeCommand<{ machineId: string }>('get_installation_id');
