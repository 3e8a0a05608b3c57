// What other features and the start-up use of the chat view: attaching it,
// redrawing the tab on screen, rows as the settings preview and own nick colours
// draw them, and the chat's style.
export { attachChat } from './attach.js';
export {
  messageOfRow,
  offerScrollBack,
  refreshRowDecor,
  renderCurrentChannelMessages,
  scrollToBottom,
  setPendingUnreadMarker,
} from './chat-view.js';
export { decorateRow, messageRowHtml, parseRows } from './message-element.js';
export { rowContext } from './row-context.js';
export { applyChatLayout, applyChatStyle, fontMap } from './chat-style.js';
