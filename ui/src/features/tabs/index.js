// Attaching the tab bar, its redraw, and switching tabs.
export { attachTabs } from './attach.js';
export { updateChannelListUI } from './tab-bar.js';
export { switchChannel } from './switch-channel.js';
