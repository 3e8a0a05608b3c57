// Ending automatic reconnecting (the /quit command).
export { stopAutoReconnect } from './reconnect.js';
