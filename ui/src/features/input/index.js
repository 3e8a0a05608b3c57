// The input line as menus, tabs and the picker reach it: its field, focus,
// placeholder, reply bar and the CTCP VERSION request.
export { requestCtcpVersion } from './commands.js';
export { focusInputAtEnd, inputField, showInputPlaceholder } from './input-field.js';
export { cancelReply, startReply } from './reply.js';
