// Switching tabs.
export { switchChannel } from './switch-channel.js';
