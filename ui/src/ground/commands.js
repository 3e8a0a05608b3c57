// The core's commands as functions that name their arguments, so no other
// module spells a command or builds its argument object. Without the program
// each resolves to undefined (see core-bridge.js).
import { getCore, invoke, listen, errorText } from './core-bridge.js';

export { listen, errorText };

// True inside the program; in a plain browser the page draws without a core.
export const hasCore = () => getCore() !== null;

export const appReady = () => invoke('app_ready');
export const loadAppConfig = () => invoke('load_app_config');
export const saveAppConfig = (configContent) => invoke('save_app_config', { configContent });
export const setNickservPasswords = (passwords) => invoke('set_nickserv_passwords', { passwords });

export const connectIrc = (config) => invoke('connect_irc', { config });
export const disconnectIrc = () => invoke('disconnect_irc');
export const sendIrcRaw = (line) => invoke('send_irc_raw', { line });
export const sendIrcMessage = (target, text) => invoke('send_irc_message', { target, text });

export const setConnectionDebug = (enabled) => invoke('set_connection_debug', { enabled });
export const getConnectionDiagnostics = () => invoke('get_connection_diagnostics');
export const clearConnectionDiagnostics = () => invoke('clear_connection_diagnostics');
export const trustConnectionCertificate = (endpoint, fingerprint) =>
  invoke('trust_connection_certificate', { endpoint, fingerprint });
export const forgetConnectionCertificate = (endpoint) => invoke('forget_connection_certificate', { endpoint });

export const showToast = (title, body) => invoke('show_toast', { title, body });
export const flashWindow = () => invoke('flash_window');
export const openUrl = (url) => invoke('open_url', { url });
export const setWindowColors = (colors) => invoke('set_window_colors', { colors });
export const setWindowFullscreen = (on) => invoke('set_window_fullscreen', { on });
export const setUiZoom = (factor) => invoke('set_ui_zoom', { factor });
export const getInstalledFonts = () => invoke('get_installed_fonts');

export const loadEmoteCatalogue = () => invoke('load_emotes');
export const sendGrussbox = (name, text) => invoke('send_grussbox', { name, text });
export const getAppVersion = () => invoke('get_app_version');
export const checkUpdate = (channel) => invoke('check_update', { channel });
export const installUpdate = (channel, version) => invoke('install_update', { channel, version });
export const getStreamDecoders = () => invoke('get_stream_decoders');
export const installStreamDecoders = () => invoke('install_stream_decoders');

export const configureHistory = (limits) => invoke('history_configure', limits);
// A page of a conversation's kept lines: the newest, or those before (or after)
// the line at `place` ({ ts, id }).
export const historyLines = (conversation, limit, place = null, newer = false) =>
  invoke('history_lines', { conversation, ts: place?.ts ?? 0, id: place?.id ?? 0, newer, limit });
export const searchHistory = (words, conversation, nick, limit) =>
  invoke('history_search', { words, conversation, nick, limit });
export const historyAround = (id, count) => invoke('history_around', { id, count });
export const clearHistory = () => invoke('history_clear');
