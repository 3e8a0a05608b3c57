// What other features use of the chat view: redrawing the tab on screen, rows as
// the settings preview and own nick colours draw them, and the chat's style.
export { messageOfRow, renderCurrentChannelMessages, scrollToBottom } from './chat-view.js';
export { decorateRow, messageRowHtml, parseRows } from './message-element.js';
export { rowContext } from './row-context.js';
export { applyChatLayout, applyChatStyle } from './chat-style.js';
