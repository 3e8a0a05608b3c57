// The input line as menus and the picker reach it: its field, focus, the reply
// bar and the CTCP VERSION request.
export { requestCtcpVersion } from './commands.js';
export { focusInputAtEnd, inputField } from './input-field.js';
export { startReply } from './reply.js';
