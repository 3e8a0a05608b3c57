// What other features use of the chat view: redrawing the tab on screen, the unread
// marker, and rows as the settings preview and own nick colours draw them.
export { messageOfRow, renderCurrentChannelMessages, scrollToBottom, setPendingUnreadMarker } from './chat-view.js';
export { decorateRow, messageRowHtml, parseRows } from './message-element.js';
