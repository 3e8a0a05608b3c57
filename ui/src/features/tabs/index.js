// Switching tabs and the channel remembered from the last session.
export { restoreChannelName } from './remember-channel.js';
export { switchChannel } from './switch-channel.js';
