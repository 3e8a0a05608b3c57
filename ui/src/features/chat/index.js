// What other features use of the chat view: redrawing the tab on screen, and
// rows as the settings preview and own nick colours draw them.
export { messageOfRow, renderCurrentChannelMessages, scrollToBottom } from './chat-view.js';
export { decorateRow, messageRowHtml, parseRows } from './message-element.js';
