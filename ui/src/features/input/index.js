// The input line: attaching it, and what menus, the picker and the start-up reach
// of it: its field, focus and placeholder, the reply bar and the CTCP VERSION
// request.
export { attachInput } from './attach.js';
export { requestCtcpVersion } from './commands.js';
export { focusInputAtEnd, inputField, showInputPlaceholder } from './input-field.js';
export { cancelReply, startReply } from './reply.js';
